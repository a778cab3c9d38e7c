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

class TimerGroup;

// One-shot and repeating timers on the platform clock. Timers are started through a
// TimerGroup, so each has an owner that cancels it. Callbacks run inside update(), one at a
// time in order of their due times; inside a callback now() is that timer's due time, so a
// chain of timers keeps its exact schedule whatever the frame rate.
class Timers {
 public:
  Timers() = default;
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  void cancel(TimerId id);
  // Freezes the time left; resume() starts it again from the current time.
  void pause(TimerId id);
  void resume(TimerId id);
  bool alive(TimerId id) const;
  bool paused(TimerId id) const;

  // Fires everything due at or before now.
  void update(TimeMs now);

  // The app is ending: every pending timer of every owner goes.
  void cancelEverythingForAppEnd();

  TimeMs now() const { return now_; }
  std::size_t pendingCount() const;

 private:
  friend class TimerGroup;
  struct Timer {
    std::uint64_t group = 0;
    TimeMs due = 0;
    TimeMs interval = 0;
    TimeMs remaining = 0;    // while paused
    int iterationsLeft = 0;  // 0 = endless
    bool repeating = false;
    bool paused = false;
    bool cancelled = false;  // marked while callbacks run, swept after the tick
    std::function<void()> fn;
  };

  TimerId add(std::uint64_t group, Timer t);
  std::uint64_t newGroup() { return nextGroup_++; }
  void cancelGroup(std::uint64_t group);
  void pauseGroup(std::uint64_t group);
  void resumeGroup(std::uint64_t group);
  std::size_t groupCount(std::uint64_t group) const;
  void drop(std::map<std::uint64_t, Timer>::iterator it);
  void sweep();

  std::map<std::uint64_t, Timer> timers_;
  std::uint64_t nextId_ = 1;
  std::uint64_t nextGroup_ = 1;
  TimeMs now_ = 0;
  bool firing_ = false;
};

}  // namespace plat
