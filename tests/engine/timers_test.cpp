#include "engine/timers.h"

#include "engine/group.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

TEST(Timers, FireInDueOrderAndChainOnExactTimes) {
  Timers t;
  Transitions tr;
  TimerGroup g(t, tr);
  std::vector<std::string> log;
  g.after(30, [&] { log.push_back("b@" + std::to_string(int(t.now()))); });
  g.after(10, [&] {
    log.push_back("a@" + std::to_string(int(t.now())));
    // A timer started from a callback counts from that callback's due time.
    g.after(5, [&] { log.push_back("c@" + std::to_string(int(t.now()))); });
  });
  t.update(100);
  EXPECT_EQ(log, (std::vector<std::string>{"a@10", "c@15", "b@30"}));
  EXPECT_EQ(t.now(), 100);
}

TEST(Timers, RepeatingPauseResumeCancel) {
  Timers t;
  Transitions tr;
  TimerGroup g(t, tr);
  int n = 0;
  TimerId id = g.every(100, [&] { ++n; });
  t.update(250);
  EXPECT_EQ(n, 2);
  t.pause(id);  // 50 ms left
  t.update(1000);
  EXPECT_EQ(n, 2) << "a paused timer must not fire";
  t.resume(id);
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
  Transitions tr;
  TimerGroup g(t, tr);
  int fired = 0;
  TimerId self;
  self = g.every(10, [&] {
    ++fired;
    t.cancel(self);
  });
  TimerId victim = g.after(20, [&] { fired += 100; });
  g.after(15, [&] { t.cancel(victim); });
  t.update(100);
  EXPECT_EQ(fired, 1);

  int later = 0;
  g.after(10, [&] {
    g.cancelAll();
    g.after(1, [&] { ++later; });  // started after the clean-up: still runs
  });
  g.after(10, [&] { later += 100; });
  t.update(200);
  EXPECT_EQ(later, 1);
  EXPECT_EQ(t.pendingCount(), 0u);
}

// Each owner's group pauses, resumes and cancels only its own timers and transitions; the
// app's end takes every group's.
TEST(Timers, GroupsActOnTheirOwnOnly) {
  Timers t;
  Transitions tr([&t] { return t.now(); });
  TimerGroup screen(t, tr), service(t, tr);
  int fired = 0, answered = 0;
  screen.every(10, [&] { ++fired; });
  service.after(25, [&] { ++answered; });
  auto obj = newRect({.width = 1, .height = 1});
  TransitionHandle slide = screen.to(obj, {.x = 100, .time = 100});
  t.update(15);
  screen.pauseAll();
  EXPECT_TRUE(slide.paused());
  t.update(40);
  EXPECT_EQ(fired, 1) << "a paused group's timers must not fire";
  EXPECT_EQ(answered, 1) << "another group's timer fires as due";
  screen.resumeAll();
  t.update(44);
  EXPECT_EQ(fired, 1) << "the time left (5 ms) runs again from the resume";
  t.update(45);
  EXPECT_EQ(fired, 2);
  screen.cancelAll();
  EXPECT_FALSE(slide.active());
  EXPECT_EQ(screen.pendingTimers(), 0u);

  service.every(10, [&] { ++answered; });
  {
    TimerGroup gone(t, tr);
    gone.every(10, [&] { fired += 100; });
  }  // an owner's end takes its timers with it
  t.update(100);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(answered, 6);
  t.cancelEverythingForAppEnd();
  EXPECT_EQ(t.pendingCount(), 0u);
}

// A timer cancelled while another fires in the same tick is marked, skipped and swept after.
TEST(Timers, CancelledDuringATickIsSweptAfterIt) {
  Timers t;
  Transitions tr;
  TimerGroup a(t, tr), b(t, tr);
  int bFired = 0;
  a.after(10, [&] {
    b.cancelAll();
    EXPECT_EQ(b.pendingTimers(), 0u) << "a cancelled timer no longer counts";
  });
  b.after(10, [&] { ++bFired; });
  b.every(5, [&] { ++bFired; });
  t.update(8);
  EXPECT_EQ(bFired, 1);
  t.update(20);
  EXPECT_EQ(bFired, 1) << "timers cancelled during the tick must not fire in it";
  EXPECT_EQ(t.pendingCount(), 0u);
}

TEST(Timers, LimitedIterations) {
  Timers t;
  Transitions tr;
  TimerGroup g(t, tr);
  int n = 0;
  g.every(
      10, [&] { ++n; }, 3);
  t.update(1000);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(t.pendingCount(), 0u);
}

}  // namespace
}  // namespace plat
