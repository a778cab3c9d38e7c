// A screen's (or a part of a screen's) timers and transitions, some of them under a name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/group.h"
#include "platform/platform.h"

namespace vexil {

// One owner's group on the clock. Named entries are what the headless state line lists;
// a new entry under a taken name only replaces the reference, the old one runs on.
class Stash {
 public:
  explicit Stash(plat::Platform& p) : group_(p.timers(), p.transitions()) {}

  plat::TimerId after(double ms, std::function<void()> fn) {
    return group_.after(ms, std::move(fn));
  }
  plat::TimerId every(double ms, std::function<void()> fn, int iterations = 0) {
    return group_.every(ms, std::move(fn), iterations);
  }
  plat::TimerId after(const std::string& name, double ms, std::function<void()> fn) {
    return timers_[name] = group_.after(ms, std::move(fn));
  }
  plat::TimerId every(const std::string& name, double ms, std::function<void()> fn) {
    return timers_[name] = group_.every(ms, std::move(fn));
  }
  // Keeps a timer started elsewhere in the group under a name.
  void keep(const std::string& name, plat::TimerId id) { timers_[name] = id; }

  plat::TransitionHandle to(const plat::DisplayPtr& obj, plat::TweenDef def) {
    return group_.to(obj, std::move(def));
  }
  plat::TransitionHandle blink(const std::string& name, const plat::DisplayPtr& obj, double ms) {
    return transitions_[name] = group_.blink(obj, ms);
  }

  // The named timer, while it is pending.
  std::optional<plat::TimerId> find(const std::string& name) const {
    auto it = timers_.find(name);
    if (it == timers_.end() || !group_.alive(it->second)) return std::nullopt;
    return it->second;
  }
  void cancel(const std::string& name) {
    if (auto it = timers_.find(name); it != timers_.end()) {
      group_.cancel(it->second);
      timers_.erase(it);
    }
  }
  void pause(const std::string& name) {
    if (auto id = find(name)) group_.pause(*id);
  }
  void resume(const std::string& name) {
    if (auto id = find(name)) group_.resume(*id);
  }
  // The named transition; a stale handle when there is none.
  plat::TransitionHandle transition(const std::string& name) const {
    auto it = transitions_.find(name);
    return it == transitions_.end() ? plat::TransitionHandle() : it->second;
  }

  // Names of the pending timers and running transitions, in name order.
  std::vector<std::string> pendingNames() const {
    std::vector<std::string> out;
    for (const auto& [name, id] : timers_)
      if (group_.alive(id)) out.push_back(name);
    return out;
  }
  std::vector<std::string> runningNames() const {
    std::vector<std::string> out;
    for (const auto& [name, t] : transitions_)
      if (t.active()) out.push_back(name);
    return out;
  }

  // Everything of the group goes, and the names with it.
  void cancelAll() {
    group_.cancelAll();
    timers_.clear();
    transitions_.clear();
  }
  void pauseAll() { group_.pauseAll(); }
  void resumeAll() { group_.resumeAll(); }

  plat::TimerGroup& group() { return group_; }

 private:
  plat::TimerGroup group_;
  std::map<std::string, plat::TimerId> timers_;
  std::map<std::string, plat::TransitionHandle> transitions_;
};

}  // namespace vexil
