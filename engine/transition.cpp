/*
 * Moves display objects towards target positions, rotations and alphas along easing curves, or
 * makes them blink. The list holds each change as a shared entry while handles refer to it weakly,
 * so a handle that outlives its entry does nothing. Cancelling marks an entry done, and resuming
 * shifts its start. The objects themselves are changed in update, which walks a copy of the list
 * and then erases the entries that are done.
 */
#include "engine/transition.h"

#include <algorithm>
#include <cmath>

#include "engine/exactmath.h"

namespace plat {

namespace {

double outBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

}  // namespace

double ease(Easing e, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (e) {
    case Easing::Linear:
      return t;
    case Easing::InExpo:
      // The formula alone would give 2^-10, about 0.001, at t = 0, so the end is pinned to keep
      // the start exact. OutExpo does the same at t = 1.
      return t == 0 ? 0 : exact::pow(2, 10 * (t - 1));
    case Easing::OutExpo:
      return t == 1 ? 1 : 1 - exact::pow(2, -10 * t);
    case Easing::InOutExpo:
      if (t == 0 || t == 1) return t;
      // Both halves give 0.5 at t = 0.5, so the curve has no jump in the middle.
      return t < 0.5 ? exact::pow(2, 20 * t - 10) / 2 : 1 - exact::pow(2, -20 * t + 10) / 2;
    case Easing::OutBounce:
      return outBounce(t);
    case Easing::InBounce:
      return 1 - outBounce(1 - t);
    case Easing::InOutBounce:
      // Each half runs a whole bounce at double speed and half height: t = 0.25 gives (1 -
      // outBounce(0.5)) / 2 = (1 - 0.765625) / 2, about 0.117.
      return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
  }
  return t;
}

struct TransitionHandle::Entry {
  Transitions* owner = nullptr;
  std::uint64_t group = 0;
  // Weak, so a running transition does not keep its object alive.
  std::weak_ptr<DisplayObject> obj;
  TweenDef def;
  bool blink = false;
  TimeMs start = 0;  // when the change begins, after any delay; moved on by pauses
  std::optional<TimeMs> pausedAt;
  // Set on the first step after any delay, when the starting values below are read from the
  // object.
  bool captured = false;
  double x0 = 0, y0 = 0, alpha0 = 0, rot0 = 0;
  bool done = false;
};

// The object stays where it has got to, and onComplete is not called.
void TransitionHandle::cancel() {
  if (auto e = entry_.lock()) e->done = true;
}

void TransitionHandle::pause() {
  auto e = entry_.lock();
  if (e && !e->done && !e->pausedAt) e->pausedAt = e->owner->now();
}

void TransitionHandle::resume() {
  auto e = entry_.lock();
  if (!e || e->done || !e->pausedAt) return;
  // Moves the start by the length of the pause: a start of 1000, paused at 1200 and resumed at
  // 1500, becomes 1300, so 200 ms have still elapsed. A pause during the delay keeps the rest of
  // the delay in the same way.
  e->start += e->owner->now() - *e->pausedAt;
  e->pausedAt.reset();
}

bool TransitionHandle::active() const {
  auto e = entry_.lock();
  return e && !e->done;
}

bool TransitionHandle::paused() const {
  auto e = entry_.lock();
  return e && !e->done && e->pausedAt;
}

Transitions::Transitions(std::function<TimeMs()> clock) : clock_(std::move(clock)) {
  if (clock_) last_ = clock_();
}

Transitions::~Transitions() {
  for (auto& e : entries_) e->done = true;
}

// Without a clock, time stands at the last update, so a change started between updates counts from
// there.
TimeMs Transitions::now() const {
  return clock_ ? clock_() : last_;
}

std::shared_ptr<TransitionHandle::Entry> Transitions::add(std::uint64_t group,
                                                          const DisplayPtr& obj) {
  auto e = std::make_shared<TransitionHandle::Entry>();
  e->owner = this;
  e->group = group;
  e->obj = obj;
  entries_.push_back(e);
  return e;
}

TransitionHandle Transitions::to(std::uint64_t group, const DisplayPtr& obj, TweenDef def) {
  auto e = add(group, obj);
  // The delay has to be read before def is moved from on the next line. A negative one counts as
  // 0.
  e->start = now() + std::max(0.0, def.delay);
  e->def = std::move(def);
  return TransitionHandle(e);
}

// Runs until it is cancelled or its object goes, and leaves alpha at its last value.
TransitionHandle Transitions::blink(std::uint64_t group, const DisplayPtr& obj, TimeMs periodMs) {
  auto e = add(group, obj);
  e->blink = true;
  e->start = now();
  e->def.time = periodMs;
  return TransitionHandle(e);
}

void Transitions::cancelEverythingForAppEnd() {
  // Clearing the list alone would not stop an update in progress, whose snapshot still holds the
  // entries; the mark makes it skip them.
  for (auto& e : entries_) e->done = true;
  entries_.clear();
}

void Transitions::cancelGroup(std::uint64_t group) {
  // Marked only: update() may be walking the list; the sweep drops them.
  for (auto& e : entries_)
    if (e->group == group) e->done = true;
}

void Transitions::pauseGroup(std::uint64_t group) {
  for (auto& e : entries_)
    if (e->group == group) TransitionHandle(e).pause();
}

void Transitions::resumeGroup(std::uint64_t group) {
  for (auto& e : entries_)
    if (e->group == group) TransitionHandle(e).resume();
}

size_t Transitions::groupCount(std::uint64_t group) const {
  return size_t(std::count_if(entries_.begin(), entries_.end(),
                              [group](auto& e) { return e->group == group && !e->done; }));
}

size_t Transitions::count() const {
  return size_t(std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !e->done; }));
}

// Delayed and paused changes count too. A target equal to the starting value does not, nor does a
// change of alpha or rotation alone.
bool Transitions::moves(const DisplayObject& obj) const {
  return std::any_of(entries_.begin(), entries_.end(), [&obj](const auto& e) {
    if (e->done || e->blink || e->obj.lock().get() != &obj) return false;
    // Before its first step it starts from where the object stands now.
    const double x0 = e->captured ? e->x0 : obj.x(), y0 = e->captured ? e->y0 : obj.y();
    return (e->def.x && *e->def.x != x0) || (e->def.y && *e->def.y != y0);
  });
}

void Transitions::update(TimeMs now) {
  last_ = now;
  // Callbacks may start, pause or cancel transitions; walk a snapshot, sweep afterwards.
  const auto snapshot = entries_;
  for (const auto& e : snapshot) {
    if (e->done || e->pausedAt) continue;
    auto obj = e->obj.lock();
    if (!obj) {
      e->done = true;  // its object is gone: end without a word
      continue;
    }
    if (now < e->start) continue;
    const TimeMs elapsed = now - e->start;
    if (e->blink) {
      const double period = e->def.time;
      // Alpha goes from 1 down to 0 at half the period and back: with a period of 800, 200 ms
      // gives phase 0.25 and alpha 0.5. A period of 0 holds alpha at 1.
      const double phase = period > 0 ? std::fmod(elapsed, period) / period : 0;
      obj->setAlpha(std::abs(1 - 2 * phase));
      continue;
    }
    const TweenDef& d = e->def;
    if (!e->captured) {
      e->captured = true;
      e->x0 = obj->x();
      e->y0 = obj->y();
      e->alpha0 = obj->alpha();
      e->rot0 = obj->rotation();
    }
    // A time of 0 or less jumps to the target on the first step.
    const double t = d.time > 0 ? std::min(1.0, elapsed / d.time) : 1.0;
    const double k = t >= 1 ? 1 : ease(d.easing, t);
    // Returns the target itself at the end, since a + (b - a) can be off by a rounding error.
    auto lerp = [k](double a, double b) { return k == 1 ? b : a + (b - a) * k; };
    // Position goes through one setter call so a body follows in a single move.
    if (d.x || d.y) {
      // A coordinate without a target is passed back as it stands now, so other code may move it
      // meanwhile.
      obj->setPosition(d.x ? lerp(e->x0, *d.x) : obj->x(), d.y ? lerp(e->y0, *d.y) : obj->y());
    }
    if (d.rotation) obj->setRotation(lerp(e->rot0, *d.rotation));
    if (d.alpha) obj->setAlpha(lerp(e->alpha0, *d.alpha));
    if (t >= 1) {
      // Marked before the callback, so active() is already false inside it.
      e->done = true;
      if (d.onComplete) {
        auto done = d.onComplete;
        done();
      }
    }
  }
  std::erase_if(entries_, [](const auto& e) { return e->done; });
}

}  // namespace plat
