#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/group.h"
#include "platform/services.h"

namespace plat {

// The least local stand-in for an online game service: every call is reported, and
// every request is answered on the next frame without an error. Scores and unlocked
// achievements are kept for the run, so a view shows what was sent.
class LocalGameService : public GameService {
 public:
  LocalGameService(Timers& timers, Transitions& transitions,
                   std::function<void(const nlohmann::json&)> report)
      : timers_(timers, transitions), report_(std::move(report)) {}
  void init(const std::string& provider, Listener listener) override;
  void request(const std::string& call, const nlohmann::json& args, Listener listener) override;
  void show(const std::string& view, const nlohmann::json& args) override;

  const nlohmann::json& scores() const { return scores_; }
  const nlohmann::json& unlocked() const { return unlocked_; }

 private:
  void answer(Listener listener, nlohmann::json a);
  TimerGroup timers_;  // the answers still to come
  std::function<void(const nlohmann::json&)> report_;
  nlohmann::json scores_ = nlohmann::json::object();
  nlohmann::json unlocked_ = nlohmann::json::array();
};

}  // namespace plat
