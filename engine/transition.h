// Value transitions (tweens) and blinking, stepped by the platform clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/display.h"

namespace plat {

/// Easing curves over normalised time 0..1.
enum class Easing { Linear, InOutExpo, InExpo, OutExpo, OutBounce, InBounce, InOutBounce };

/// Eased progress for normalised time t in 0..1.
double ease(Easing e, double t);

/// What a transition changes and how; unset properties are left alone.
struct TweenDef {
  std::optional<double> x{}, y{}, alpha{}, rotation{};
  TimeMs time = 500;
  TimeMs delay = 0;
  Easing easing = Easing::Linear;
  std::function<void()> onComplete{};
};

class Transitions;
class TimerGroup;

/// Handle to a running transition; every call on a finished or cancelled one is a no-op.
class TransitionHandle {
 public:
  TransitionHandle() = default;
  void cancel();
  void pause();
  void resume();
  /// True until the transition completes or is cancelled.
  bool active() const;
  bool paused() const;

 private:
  friend class Transitions;
  class TimerGroup;
  struct Entry;
  explicit TransitionHandle(std::weak_ptr<Entry> e) : entry_(std::move(e)) {}
  std::weak_ptr<Entry> entry_;
};

/// Runs every transition of the app; update(now) applies them through the objects' setters.
/// Transitions are started through a TimerGroup, which owns and cancels them.
class Transitions {
 public:
  /// `clock`, when given, reports the current platform time, so transitions started between
  /// updates begin exactly when they were asked for; otherwise they begin at the last update.
  explicit Transitions(std::function<TimeMs()> clock = nullptr);
  ~Transitions();
  Transitions(const Transitions&) = delete;
  Transitions& operator=(const Transitions&) = delete;

  /// The app is ending: every transition of every owner goes; no onComplete runs.
  void cancelEverythingForAppEnd();
  /// Advances everything to `now`; onComplete callbacks run from here.
  void update(TimeMs now);
  /// Number of transitions still running or paused.
  size_t count() const;
  /// Whether a transition running or paused moves `obj` to somewhere it did not stand.
  bool moves(const DisplayObject& obj) const;

 private:
  friend class TransitionHandle;
  friend class TimerGroup;
  TimeMs now() const;
  std::shared_ptr<TransitionHandle::Entry> add(std::uint64_t group, const DisplayPtr& obj);
  TransitionHandle to(std::uint64_t group, const DisplayPtr& obj, TweenDef def);
  TransitionHandle blink(std::uint64_t group, const DisplayPtr& obj, TimeMs periodMs);
  void cancelGroup(std::uint64_t group);
  void pauseGroup(std::uint64_t group);
  void resumeGroup(std::uint64_t group);
  size_t groupCount(std::uint64_t group) const;

  std::function<TimeMs()> clock_;
  TimeMs last_ = 0;
  std::vector<std::shared_ptr<TransitionHandle::Entry>> entries_;
};

}  // namespace plat
