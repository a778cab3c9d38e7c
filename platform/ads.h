#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/group.h"
#include "platform/services.h"

namespace plat {

// The least local stand-in for a video ad network: an ad takes lengthMs on the platform
// clock; while `available` is false it fails to start, as with no connection.
class LocalAdService : public AdService {
 public:
  LocalAdService(Timers& timers, Transitions& transitions,
                 std::function<void(const nlohmann::json&)> report)
      : timers_(timers, transitions), report_(std::move(report)) {}
  void init(const std::string& provider, const std::string& appId,
            std::function<void(const AdEvent&)> listener) override;
  void show(const std::string& kind) override;

  bool available = true;
  TimeMs lengthMs = 5000;

 private:
  void deliver(AdEvent e);
  TimerGroup timers_;  // the answers still to come
  std::function<void(const nlohmann::json&)> report_;
  std::function<void(const AdEvent&)> listener_;
};

}  // namespace plat
