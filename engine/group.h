// Timers and transitions that belong to one owner: a screen, or a part of one.
#pragma once

#include <functional>

#include "engine/timers.h"
#include "engine/transition.h"

namespace plat {

// Everything an owner starts on the clock. Cancelling, pausing or resuming the group acts on
// all of it at once; the group's end cancels whatever is still pending, so no timer outlives
// its owner.
class TimerGroup {
 public:
  TimerGroup(Timers& timers, Transitions& transitions)
      : timers_(timers), transitions_(transitions), id_(timers.newGroup()) {}
  ~TimerGroup() { cancelAll(); }
  TimerGroup(const TimerGroup&) = delete;
  TimerGroup& operator=(const TimerGroup&) = delete;

  // Runs fn once, delayMs from now.
  TimerId after(TimeMs delayMs, std::function<void()> fn);
  // Runs fn every intervalMs; iterations 0 means forever.
  TimerId every(TimeMs intervalMs, std::function<void()> fn, int iterations = 0);
  // Moves the given properties of `obj` to their targets.
  TransitionHandle to(const DisplayPtr& obj, TweenDef def) {
    return transitions_.to(id_, obj, std::move(def));
  }
  // Fades `obj` 1 -> 0 -> 1 over every period, endlessly.
  TransitionHandle blink(const DisplayPtr& obj, TimeMs periodMs) {
    return transitions_.blink(id_, obj, periodMs);
  }

  void cancel(TimerId id) { timers_.cancel(id); }
  void pause(TimerId id) { timers_.pause(id); }
  void resume(TimerId id) { timers_.resume(id); }
  bool alive(TimerId id) const { return timers_.alive(id); }
  bool paused(TimerId id) const { return timers_.paused(id); }

  // Every timer and transition of the group; no onComplete runs.
  void cancelAll() {
    timers_.cancelGroup(id_);
    transitions_.cancelGroup(id_);
  }
  void pauseAll() {
    timers_.pauseGroup(id_);
    transitions_.pauseGroup(id_);
  }
  void resumeAll() {
    timers_.resumeGroup(id_);
    transitions_.resumeGroup(id_);
  }

  std::size_t pendingTimers() const { return timers_.groupCount(id_); }
  std::size_t runningTransitions() const { return transitions_.groupCount(id_); }
  TimeMs now() const { return timers_.now(); }

 private:
  Timers& timers_;
  Transitions& transitions_;
  std::uint64_t id_;
};

}  // namespace plat
