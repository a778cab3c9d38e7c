#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace plat {

// Milliseconds on the platform clock: real in the window, virtual headless.
using TimeMs = double;

// A timer handle; a handle to a finished or cancelled timer is a checked no-op.
struct TimerId {
  std::uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const TimerId&) const = default;
};

// One-shot and repeating timers on the platform clock. Callbacks run inside update(),
// one at a time in order of their due times; inside a callback now() is that timer's
// due time, so a chain of timers keeps its exact schedule whatever the frame rate.
class Timers {
 public:
  // Runs fn once, delayMs from now.
  TimerId after(TimeMs delayMs, std::function<void()> fn);
  // Runs fn every intervalMs; iterations 0 means forever.
  TimerId every(TimeMs intervalMs, std::function<void()> fn, int iterations = 0);

  void cancel(TimerId id);
  // Freezes the time left; resume() starts it again from the current time.
  void pause(TimerId id);
  void resume(TimerId id);
  bool alive(TimerId id) const;
  bool paused(TimerId id) const;

  // Cancels every pending timer, paused ones included.
  void cancelAll();

  // Fires everything due at or before now.
  void update(TimeMs now);

  TimeMs now() const { return now_; }
  std::size_t pendingCount() const { return timers_.size(); }

 private:
  struct Timer {
    TimeMs due = 0;
    TimeMs interval = 0;
    TimeMs remaining = 0;    // while paused
    int iterationsLeft = 0;  // 0 = endless
    bool repeating = false;
    bool paused = false;
    std::function<void()> fn;
  };

  std::map<std::uint64_t, Timer> timers_;
  std::uint64_t nextId_ = 1;
  TimeMs now_ = 0;
};

}  // namespace plat
