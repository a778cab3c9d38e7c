// Fixed steps of the platform clock out of real time that passes unevenly.
#pragma once

#include <cmath>
#include <limits>

#include "engine/timers.h"

namespace plat {

// Step k falls at k * 1000 / fps ms, in every host, so the same inputs at the same step times
// make the same game. Real time is handed in as it passes; after a stall (a modal alert, a
// dragged window) at most maxCatchUpMs of it is caught up in steps and the rest is dropped,
// so the game pauses through the stall instead of racing through it.
class Stepper {
 public:
  static constexpr TimeMs kNoCap = std::numeric_limits<TimeMs>::infinity();
  // What a window catches up at once at most.
  static constexpr TimeMs kWindowCatchUpMs = 250;

  explicit Stepper(int fps, TimeMs maxCatchUpMs = kNoCap) : fps_(fps), cap_(maxCatchUpMs) {}

  // ms more of real time have passed.
  void elapse(TimeMs ms) {
    reached_ += ms;
    keepWithinCap();
  }
  // Real time has reached t, counted from the start (less what was dropped).
  void elapseTo(TimeMs t) {
    reached_ = t;
    keepWithinCap();
  }
  // Whether the next step's time has been reached.
  bool due() const { return stepTime(steps_ + 1) <= reached_ + 1e-9; }
  // Takes the next step; gives its time.
  TimeMs step() { return stepTime(++steps_); }

  TimeMs stepTime(long long k) const { return static_cast<double>(k) * 1000.0 / fps_; }
  long long steps() const { return steps_; }
  // The time of the last step taken: the platform clock.
  TimeMs now() const { return stepTime(steps_); }
  // The time reached so far; steps are taken up to it.
  TimeMs reached() const { return reached_; }
  // Real time dropped after stalls, all told.
  TimeMs dropped() const { return dropped_; }
  // Real time left until the next step is due; 0 when it already is.
  TimeMs untilNext() const { return due() ? 0 : stepTime(steps_ + 1) - reached_; }
  // The same in whole milliseconds, rounded up, for a wait of millisecond grain: steps fall
  // between whole milliseconds (60 fps is 16.67 ms), and a loop that waited only the whole
  // part would go round again and again through the rest, polling until the step is due.
  int wholeMsUntilNext() const { return static_cast<int>(std::ceil(untilNext() - 1e-9)); }

 private:
  void keepWithinCap() {
    const TimeMs limit = now() + cap_;
    if (reached_ > limit) {
      dropped_ += reached_ - limit;
      reached_ = limit;
    }
  }

  int fps_;
  TimeMs cap_;
  long long steps_ = 0;
  TimeMs reached_ = 0;
  TimeMs dropped_ = 0;
};

}  // namespace plat
