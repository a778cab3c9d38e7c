/*
 * Drives timers with a clock fed by hand: update takes the time to reach, not a span, and runs
 * what falls due on the way in the order of due times. Inside a callback now is that timer's due
 * time, and callbacks may start or cancel timers while update is running.
 */
#include "platform/timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

TEST(Timers, FireInDueOrderAndChainOnExactTimes) {
  Timers t;
  std::vector<std::string> log;
  t.after(30, [&] { log.push_back("b@" + std::to_string(int(t.now()))); });
  t.after(10, [&] {
    log.push_back("a@" + std::to_string(int(t.now())));
    // A timer started from a callback counts from that callback's due time.
    t.after(5, [&] { log.push_back("c@" + std::to_string(int(t.now()))); });
  });
  t.update(100);
  EXPECT_EQ(log, (std::vector<std::string>{"a@10", "c@15", "b@30"}));
  EXPECT_EQ(t.now(), 100);
}

TEST(Timers, RepeatingPauseResumeCancel) {
  Timers t;
  int n = 0;
  TimerId id = t.every(100, [&] { ++n; });
  t.update(250);
  EXPECT_EQ(n, 2);
  t.pause(id);  // 50 ms left
  t.update(1000);
  EXPECT_EQ(n, 2) << "a paused timer must not fire";
  t.resume(id);
  // Resumed at 1000 with 50 left, the timer is due at 1050; the time spent paused does not count.
  t.update(1049);
  EXPECT_EQ(n, 2);
  t.update(1050);
  EXPECT_EQ(n, 3);
  t.cancel(id);
  t.cancel(id);  // stale handle: no-op
  t.update(5000);
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(t.alive(id));
}

TEST(Timers, CallbacksMayCancelThemselvesOthersAndAll) {
  Timers t;
  int fired = 0;
  // Declared apart because the callback captures it by reference; it is filled in before update
  // can run the callback.
  TimerId self;
  self = t.every(10, [&] {
    ++fired;
    t.cancel(self);
  });
  TimerId victim = t.after(20, [&] { fired += 100; });
  t.after(15, [&] { t.cancel(victim); });
  t.update(100);
  EXPECT_EQ(fired, 1);

  int later = 0;
  t.after(10, [&] {
    t.cancelAll();
    t.after(1, [&] { ++later; });  // started after the clean-up: still runs
  });
  // Both are due at 110 and the one started first runs first, so its cancelAll stops this one;
  // otherwise later would pass 100.
  t.after(10, [&] { later += 100; });
  t.update(200);
  EXPECT_EQ(later, 1);
  EXPECT_EQ(t.pendingCount(), 0u);
}

TEST(Timers, LimitedIterations) {
  Timers t;
  int n = 0;
  t.every(
      10, [&] { ++n; }, 3);
  t.update(1000);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(t.pendingCount(), 0u);
}

}  // namespace
}  // namespace plat
