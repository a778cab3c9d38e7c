/*
 * Checks the transition engine by moving time by hand: the easing curves first as plain functions
 * of a fraction, then whole transitions on a rectangle. The fixture's clock feeds the engine, and
 * runTo sets that clock before it updates, so the expected values follow from the times a test
 * names. Transitions start through a timer group, whose handles pause, resume and cancel them. The
 * tests read the object's properties and count completion callbacks, which must run at a natural
 * end but not after a cancel or the object's death.
 */
#include "engine/transition.h"

#include "engine/group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plat {
namespace {

TEST(Easing, EndsAndKnownMidpoints) {
  struct Case {
    Easing e;
    const char* name;
    double t, expected;
  };
  // The mirrored curves follow from the out form: OutBounce(0.5) is 0.765625, so InBounce(0.5) is
  // 1 - 0.765625 = 0.234375, and the in-out form halves each side, giving 0.234375 / 2 = 0.1171875
  // at 0.25 and 0.5 + 0.765625 / 2 = 0.8828125 at 0.75.
  const Case cases[] = {
      {Easing::Linear, "Linear", 0.25, 0.25},
      {Easing::InExpo, "InExpo", 0.5, 1.0 / 32},
      {Easing::OutExpo, "OutExpo", 0.5, 1 - 1.0 / 32},
      {Easing::InOutExpo, "InOutExpo", 0.5, 0.5},
      {Easing::InOutExpo, "InOutExpo", 0.25, 1.0 / 64},
      {Easing::OutBounce, "OutBounce", 0.5, 0.765625},
      {Easing::InBounce, "InBounce", 0.5, 0.234375},
      {Easing::InOutBounce, "InOutBounce", 0.25, 0.1171875},
      {Easing::InOutBounce, "InOutBounce", 0.75, 0.8828125},
  };
  for (const auto& c : cases) {
    // The bare power 2^(10(t-1)) is about 0.001 at 0, so this tolerance demands that the ends be
    // exact.
    EXPECT_NEAR(ease(c.e, 0), 0, 1e-12) << c.name << " at 0";
    EXPECT_NEAR(ease(c.e, 1), 1, 1e-12) << c.name << " at 1";
    EXPECT_NEAR(ease(c.e, c.t), c.expected, 1e-9) << c.name << " at " << c.t;
  }
}

class TransitionFixture : public ::testing::Test {
 protected:
  TimeMs clock = 0;
  Transitions tr{[this] { return clock; }};
  Timers timers;
  // Built from the two members above it, so it must stay declared after them; it is then also
  // destroyed before them.
  TimerGroup g{timers, tr};
  std::shared_ptr<Rect> obj = newRect({.width = 10, .height = 10, .x = 0, .y = 0});

  void runTo(TimeMs t) {
    clock = t;
    tr.update(t);
  }
};

TEST_F(TransitionFixture, ReachesTargetsExactlyAndCompletesOnce) {
  int done = 0;
  int moves = 0;
  obj->setMoveHook([&](DisplayObject&) { ++moves; });
  obj->setRotation(10);
  moves = 0;
  clock = 100;  // asked for between updates: starts now, not at the last update
  g.to(obj, {.x = 200,
             .y = -700,
             .alpha = 0.3,
             .time = 400,
             .easing = Easing::InOutExpo,
             .onComplete = [&] { ++done; }});
  // 200 of 400 ms since the start at 100, so the eased fraction is 0.5: x is 200 * 0.5 and y is
  // -700 * 0.5.
  runTo(300);
  EXPECT_NEAR(obj->x(), 100, 1e-9) << "half way through an in-out curve";
  EXPECT_NEAR(obj->y(), -350, 1e-9);
  runTo(450);
  runTo(517);  // past the end in an uneven step
  EXPECT_EQ(obj->x(), 200);
  EXPECT_EQ(obj->y(), -700);
  EXPECT_EQ(obj->alpha(), 0.3);
  EXPECT_EQ(obj->rotation(), 10) << "an unset property is left alone";
  EXPECT_EQ(done, 1);
  EXPECT_EQ(moves, 3) << "each step moves through the setters once, so a body follows";
  runTo(1000);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(tr.count(), 0u);
}

TEST_F(TransitionFixture, DelayHoldsTheStartValuesUntilItBegins) {
  obj->setPosition(0, 0);
  g.to(obj, {.x = 100, .time = 100, .delay = 200});
  runTo(150);
  obj->setX(50);  // moved during the delay: the transition starts from here
  runTo(200);
  EXPECT_DOUBLE_EQ(obj->x(), 50);
  // 50 of 100 ms past the delay, counted from x = 50: 50 + (100 - 50) * 0.5 = 75.
  runTo(250);
  EXPECT_DOUBLE_EQ(obj->x(), 75);
  runTo(400);
  EXPECT_DOUBLE_EQ(obj->x(), 100);
}

TEST_F(TransitionFixture, CancelPauseAndResume) {
  int done = 0;
  auto h = g.to(obj, {.x = 100, .time = 100, .onComplete = [&] { ++done; }});
  runTo(50);
  h.pause();
  runTo(500);
  EXPECT_DOUBLE_EQ(obj->x(), 50) << "a paused transition holds still";
  EXPECT_TRUE(h.paused());
  h.resume();
  runTo(525);
  EXPECT_DOUBLE_EQ(obj->x(), 75) << "resuming continues where it stopped";
  h.cancel();
  runTo(1000);
  EXPECT_DOUBLE_EQ(obj->x(), 75) << "a cancelled transition stops where it was";
  EXPECT_EQ(done, 0) << "cancelling does not complete";
  EXPECT_FALSE(h.active());
  h.pause();
  h.resume();
  h.cancel();  // stale handle: no effect

  auto other = newRect({});
  g.to(obj, {.y = 100, .time = 100, .onComplete = [&] { ++done; }});
  g.to(other, {.y = 100, .time = 100, .onComplete = [&] { ++done; }});
  g.cancelAll();
  runTo(2000);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(other->y(), 0);
}

TEST_F(TransitionFixture, BlinkCyclesEndlesslyAndCanBeCreatedPaused) {
  auto h = g.blink(obj, 750);
  h.pause();
  runTo(1000);
  EXPECT_EQ(obj->alpha(), 1) << "a paused blink leaves the object alone";
  h.resume();
  // The phase counts from the resume at 1000: 187.5 ms is a quarter of the cycle and gives 0.5,
  // 375 ms is half of it and gives 0. The last point passes many whole cycles in one update.
  const struct {
    TimeMs at;
    double alpha;
  } points[] = {{1000, 1},     {1187.5, 0.5}, {1375, 0},
                {1562.5, 0.5}, {1750, 1},     {1000 + 750 * 40 + 375, 0}};
  for (const auto& p : points) {
    runTo(p.at);
    EXPECT_NEAR(obj->alpha(), p.alpha, 1e-9) << "at " << p.at;
  }
  EXPECT_TRUE(h.active()) << "a blink never ends by itself";
}

TEST_F(TransitionFixture, DestroyedObjectEndsSilently) {
  int done = 0;
  auto h = g.to(obj, {.x = 100, .time = 100, .onComplete = [&] { ++done; }});
  runTo(50);
  obj.reset();
  runTo(200);
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(h.active());
}

TEST_F(TransitionFixture, CallbacksMayStartAndCancelTransitions) {
  auto other = newRect({});
  std::vector<std::string> order;
  TransitionHandle victim = g.to(other, {.x = 100, .time = 100});
  g.to(obj, {.x = 10, .time = 50, .onComplete = [&] {
               order.push_back("first");
               victim.cancel();
               g.to(obj, {.x = 20, .time = 50, .onComplete = [&] { order.push_back("second"); }});
             }});
  runTo(50);
  EXPECT_EQ(obj->x(), 10);
  // Read after the update rather than assumed, so the test does not depend on which of the two
  // transitions moved first at 50.
  const double otherAt = other->x();
  runTo(100);
  EXPECT_EQ(other->x(), otherAt) << "the transition cancelled from a callback stopped";
  EXPECT_EQ(obj->x(), 20) << "the chained transition began when the first ended";
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[1], "second");
}

}  // namespace
}  // namespace plat
