#include "engine/stepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plat {
namespace {

// Hands the stepper one real frame time after another, taking the steps due after each, as
// the window's loop does; gives the number of steps each frame took.
std::vector<int> run(Stepper& s, const std::vector<TimeMs>& frames, std::vector<TimeMs>& times) {
  std::vector<int> perFrame;
  for (TimeMs dt : frames) {
    s.elapse(dt);
    int n = 0;
    while (s.due()) {
      times.push_back(s.step());
      ++n;
    }
    perFrame.push_back(n);
  }
  return perFrame;
}

TEST(Stepper, UnevenFramesStillStepOnTheFixedGrid) {
  for (int fps : {30, 60}) {
    SCOPED_TRACE(fps);
    Stepper s(fps, Stepper::kWindowCatchUpMs);
    std::vector<TimeMs> times;
    const std::vector<TimeMs> frames = {16.7, 3, 40, 0, 12.5, 100, 16.6, 16.7, 1, 33.4, 7, 50};
    run(s, frames, times);
    TimeMs real = 0;
    for (TimeMs dt : frames) real += dt;
    const long long expected = static_cast<long long>(std::floor(real * fps / 1000 + 1e-9));
    ASSERT_EQ(s.steps(), expected) << "steps up to the real time reached, " << real << " ms";
    for (size_t k = 0; k < times.size(); ++k)
      EXPECT_DOUBLE_EQ(times[k], double(k + 1) * 1000.0 / fps) << "step " << k + 1;
    EXPECT_EQ(s.dropped(), 0) << "no frame was long enough to drop time";
    EXPECT_LT(s.untilNext(), 1000.0 / fps + 1e-9);
  }
}

TEST(Stepper, AStallCatchesUpAQuarterSecondAndDropsTheRest) {
  Stepper s(60, Stepper::kWindowCatchUpMs);
  std::vector<TimeMs> times;
  const std::vector<int> steps = run(s, {1000.0 / 60, 1000.0 / 60, 7000, 1000.0 / 60, 5}, times);
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 15, 1, 0}))
      << "a 7 s stall is caught up as 250 ms of steps, and the pace goes on after it";
  EXPECT_NEAR(s.dropped(), 7000 - 250, 1e-6);
  EXPECT_DOUBLE_EQ(s.now(), 18 * 1000.0 / 60) << "the clock stays on the grid after the stall";

  Stepper headless(60);
  times.clear();
  EXPECT_EQ(run(headless, {7000}, times), std::vector<int>{420}) << "without a cap nothing drops";
  EXPECT_EQ(headless.dropped(), 0);
}

// A loop that waits whole milliseconds, as the window does, reaches each step in one wait: a
// wait cut down to the whole part fell short of the step's fraction of a millisecond, and
// the loop went round again and again, polling, until the step was due.
TEST(Stepper, WaitingWholeMillisecondsReachesEachStepInOneWait) {
  for (int fps : {30, 60}) {
    SCOPED_TRACE(fps);
    Stepper s(fps, Stepper::kWindowCatchUpMs);
    for (int k = 1; k <= 2 * fps; ++k) {
      const int wait = s.wholeMsUntilNext();
      ASSERT_GE(wait, 1) << "step " << k << " is not due yet";
      EXPECT_LT(wait - s.untilNext(), 1) << "step " << k << ": no longer than a millisecond over";
      s.elapse(wait);
      ASSERT_TRUE(s.due()) << "step " << k << " is due after one wait";
      s.step();
      EXPECT_FALSE(s.due()) << "one step at a time, at " << fps << " fps";
    }
  }
}

}  // namespace
}  // namespace plat
