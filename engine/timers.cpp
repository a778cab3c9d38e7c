/*
 * Keeps timers in a map by rising id and fires the due ones from update, picking the earliest anew
 * after each callback, so timers started or cancelled by a callback count in the same round. While
 * firing_ is set, a cancelled timer is just marked, and the outermost update sweeps the marked
 * ones at its end. TimerGroup turns delays into due times counted from now_, which update moves to
 * each timer's due time before calling it.
 */
#include "engine/timers.h"

#include "engine/group.h"

#include <algorithm>
#include <limits>

namespace plat {

// Ids start at 1 and are not reused, so 0 can mean no timer and a stale handle finds nothing.
TimerId Timers::add(std::uint64_t group, Timer t) {
  t.group = group;
  const std::uint64_t id = nextId_++;
  timers_.emplace(id, std::move(t));
  return TimerId{id};
}

void Timers::drop(std::map<std::uint64_t, Timer>::iterator it) {
  // A callback may be running further up the stack: only mark it there.
  if (firing_) {
    it->second.cancelled = true;
  } else {
    timers_.erase(it);
  }
}

void Timers::cancel(TimerId id) {
  auto it = timers_.find(id.value);
  if (it != timers_.end()) drop(it);
}

// A timer due at 500 and paused at 300 keeps 200; resumed at 1000, it is due at 1200. One already
// overdue keeps 0 and is due as soon as it resumes.
void Timers::pause(TimerId id) {
  auto it = timers_.find(id.value);
  if (it == timers_.end() || it->second.cancelled || it->second.paused) return;
  it->second.paused = true;
  it->second.remaining = std::max(0.0, it->second.due - now_);
}

void Timers::resume(TimerId id) {
  auto it = timers_.find(id.value);
  if (it == timers_.end() || it->second.cancelled || !it->second.paused) return;
  it->second.paused = false;
  it->second.due = now_ + it->second.remaining;
}

bool Timers::alive(TimerId id) const {
  auto it = timers_.find(id.value);
  return it != timers_.end() && !it->second.cancelled;
}

bool Timers::paused(TimerId id) const {
  auto it = timers_.find(id.value);
  return it != timers_.end() && !it->second.cancelled && it->second.paused;
}

std::size_t Timers::pendingCount() const {
  return size_t(std::count_if(timers_.begin(), timers_.end(),
                              [](const auto& kv) { return !kv.second.cancelled; }));
}

std::size_t Timers::groupCount(std::uint64_t group) const {
  return size_t(std::count_if(timers_.begin(), timers_.end(), [group](const auto& kv) {
    return kv.second.group == group && !kv.second.cancelled;
  }));
}

void Timers::cancelGroup(std::uint64_t group) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    // The successor is taken first because drop may erase the element that it points to.
    auto next = std::next(it);
    if (it->second.group == group) drop(it);
    it = next;
  }
}

void Timers::pauseGroup(std::uint64_t group) {
  for (auto& [id, t] : timers_)
    if (t.group == group) pause(TimerId{id});
}

void Timers::resumeGroup(std::uint64_t group) {
  for (auto& [id, t] : timers_)
    if (t.group == group) resume(TimerId{id});
}

// Called from a callback, this marks the timers instead of erasing them, and the running update
// then passes them over.
void Timers::cancelEverythingForAppEnd() {
  for (auto it = timers_.begin(); it != timers_.end();) {
    auto next = std::next(it);
    drop(it);
    it = next;
  }
}

void Timers::sweep() {
  std::erase_if(timers_, [](const auto& kv) { return kv.second.cancelled; });
}

void Timers::update(TimeMs now) {
  // Frame times are sums of fractions of a millisecond; a due time a hair past the frame is
  // still due in it.
  const TimeMs horizon = now + 1e-6;
  // An update called from inside a callback must leave firing_ set and the sweep undone, since the
  // outer one is still at work.
  const bool outer = !firing_;
  firing_ = true;
  for (;;) {
    // Earliest due first; ties go to the older timer, which has the smaller id.
    std::uint64_t bestId = 0;
    TimeMs bestDue = std::numeric_limits<TimeMs>::infinity();
    for (const auto& [id, t] : timers_) {
      if (!t.cancelled && !t.paused && t.due <= horizon && t.due < bestDue) {
        bestDue = t.due;
        bestId = id;
      }
    }
    if (bestId == 0) break;
    // The clock does not step back for an overdue timer, and min keeps it from passing the frame
    // when a due time lies within the tolerance.
    if (bestDue > now_) now_ = std::min(bestDue, now);
    auto it = timers_.find(bestId);
    // Keep the callback alive even if it cancels its own timer.
    std::function<void()> fn = it->second.fn;
    // The next due time is counted from the last one, not from the frame: with an interval of 100,
    // an update to 350 fires at 100, 200 and 300 and leaves 400. This comes before the call, so
    // the callback can cancel or pause the timer in its new state.
    if (it->second.repeating) {
      it->second.due += it->second.interval;
      // A count of 3 falls to 0 on the third firing, which is the last; a count that starts at 0
      // is skipped here and runs on.
      if (it->second.iterationsLeft > 0 && --it->second.iterationsLeft == 0)
        it->second.cancelled = true;
    } else {
      it->second.cancelled = true;
    }
    fn();
  }
  // Brings the clock up to the frame time, even when nothing was due.
  now_ = now;
  if (outer) {
    firing_ = false;
    sweep();
  }
}

// A negative delay counts as 0. Started inside a callback, such a timer fires within the same
// update.
TimerId TimerGroup::after(TimeMs delayMs, std::function<void()> fn) {
  Timers::Timer t;
  t.due = timers_.now() + std::max(0.0, delayMs);
  t.fn = std::move(fn);
  return timers_.add(id_, std::move(t));
}

// The first firing comes one full interval from now, not at once. A negative iteration count means
// endless, like 0.
TimerId TimerGroup::every(TimeMs intervalMs, std::function<void()> fn, int iterations) {
  Timers::Timer t;
  // A zero interval would fire forever within one update.
  t.interval = intervalMs < 1 ? 1 : intervalMs;
  t.due = timers_.now() + t.interval;
  t.repeating = true;
  t.iterationsLeft = iterations < 0 ? 0 : iterations;
  t.fn = std::move(fn);
  return timers_.add(id_, std::move(t));
}

}  // namespace plat
