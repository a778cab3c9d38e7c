#pragma once

#include <map>
#include <string>

#include "frame/app.h"
#include "platform/scene.h"

namespace vexil {

// What every screen shares: the app context and a stash of pending timers by name.
class Screen : public plat::Scene {
 public:
  Screen(App& app, std::string name) : app(app), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  // The screen's own part of the headless state line, when it has one.
  virtual nlohmann::json stateJson() { return nullptr; }

 protected:
  // Starts a one-shot timer kept in the stash under key (replacing the reference only).
  void stashAfter(const std::string& key, double ms, std::function<void()> fn);
  // Cancels every stashed timer and empties the stash.
  void cancelStash();
  // The usual enter step: purge the previous scene, a console line, the back-key target.
  void standardEnter(const std::string& consoleLine, const std::string& returnTo);

  App& app;
  std::map<std::string, plat::TimerId> stash;

 private:
  std::string name_;
};

}  // namespace vexil
