#include "platform/timers.h"

#include <algorithm>
#include <limits>

namespace plat {

TimerId Timers::after(TimeMs delayMs, std::function<void()> fn) {
  Timer t;
  t.due = now_ + (delayMs < 0 ? 0 : delayMs);
  t.fn = std::move(fn);
  const std::uint64_t id = nextId_++;
  timers_.emplace(id, std::move(t));
  return TimerId{id};
}

TimerId Timers::every(TimeMs intervalMs, std::function<void()> fn, int iterations) {
  Timer t;
  // A zero interval would fire forever within one update.
  t.interval = intervalMs < 1 ? 1 : intervalMs;
  t.due = now_ + t.interval;
  t.repeating = true;
  t.iterationsLeft = iterations < 0 ? 0 : iterations;
  t.fn = std::move(fn);
  const std::uint64_t id = nextId_++;
  timers_.emplace(id, std::move(t));
  return TimerId{id};
}

void Timers::cancel(TimerId id) {
  timers_.erase(id.value);
}

void Timers::pause(TimerId id) {
  auto it = timers_.find(id.value);
  if (it == timers_.end() || it->second.paused) return;
  it->second.paused = true;
  it->second.remaining = it->second.due - now_;
  if (it->second.remaining < 0) it->second.remaining = 0;
}

void Timers::resume(TimerId id) {
  auto it = timers_.find(id.value);
  if (it == timers_.end() || !it->second.paused) return;
  it->second.paused = false;
  it->second.due = now_ + it->second.remaining;
}

bool Timers::alive(TimerId id) const {
  return timers_.count(id.value) != 0;
}

bool Timers::paused(TimerId id) const {
  auto it = timers_.find(id.value);
  return it != timers_.end() && it->second.paused;
}

void Timers::cancelAll() {
  timers_.clear();
}

void Timers::update(TimeMs now) {
  // Frame times are sums of fractions of a millisecond; a due time a hair past the frame is
  // still due in it.
  const TimeMs horizon = now + 1e-6;
  for (;;) {
    // Earliest due first; ties go to the older timer, which has the smaller id.
    std::uint64_t bestId = 0;
    TimeMs bestDue = std::numeric_limits<TimeMs>::infinity();
    for (const auto& [id, t] : timers_) {
      if (!t.paused && t.due <= horizon && t.due < bestDue) {
        bestDue = t.due;
        bestId = id;
      }
    }
    if (bestId == 0) break;
    if (bestDue > now_) now_ = std::min(bestDue, now);
    auto it = timers_.find(bestId);
    // Keep the callback alive even if it cancels its own timer.
    std::function<void()> fn = it->second.fn;
    if (it->second.repeating) {
      it->second.due += it->second.interval;
      if (it->second.iterationsLeft > 0 && --it->second.iterationsLeft == 0) timers_.erase(it);
    } else {
      timers_.erase(it);
    }
    fn();
  }
  now_ = now;
}

}  // namespace plat
