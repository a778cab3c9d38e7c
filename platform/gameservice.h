#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/group.h"
#include "platform/platform.h"
#include "platform/services.h"

namespace plat {

// How a local game service is set up beyond what the platform hands every service.
struct LocalGameServiceOptions {
  // Every request answers with an error and keeps nothing, and no view opens: a player
  // who is offline or not logged in.
  bool failing = false;
  // The record's file in the documents folder.
  std::string file = "gameservice.json";
};

// The desktop's own online game service. Every call is reported and every request answered
// on the platform clock, as a phone's service answers. The best score of each leaderboard and
// the unlocked achievements are kept, with their dates, in one record in the documents folder,
// and its two views open over the app in the platform's overlay.
class LocalGameService : public GameService {
 public:
  explicit LocalGameService(const ServiceContext& context, LocalGameServiceOptions options = {});
  void init(const std::string& provider, Listener listener) override;
  void request(const std::string& call, const nlohmann::json& args, Listener listener) override;
  void show(const std::string& view, const nlohmann::json& args) override;

  // By leaderboard: {"score": best, "date": Unix seconds of its submission}.
  const nlohmann::json& scores() const { return record_.at("scores"); }
  // In order of first unlock: {"identifier": ..., "date": Unix seconds of the first unlock}.
  const nlohmann::json& unlocked() const { return record_.at("achievements"); }
  // The exact text the record is saved as.
  std::string encode() const {
    return record_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

 private:
  void answer(Listener listener, nlohmann::json a);
  void load();
  void save();
  bool keepScore(const nlohmann::json& args);
  bool keepUnlock(const nlohmann::json& args);
  std::string dateText(std::int64_t unixSeconds) const;

  TimerGroup timers_;  // the answers still to come
  std::function<void(const nlohmann::json&)> report_;
  FileWriter& files_;
  std::function<std::int64_t()> unixSeconds_;
  std::function<CalendarDay(std::int64_t)> localDay_;
  std::function<void(const std::string&)> console_;
  Overlay& overlay_;
  LocalGameServiceOptions options_;
  nlohmann::json record_ = {{"scores", nlohmann::json::object()},
                            {"achievements", nlohmann::json::array()}};
  std::shared_ptr<AsideCopy> unreadable_;  // the text of a record that did not read
  bool blocked_ = false;  // an unreadable file that could not be moved is in the way
};

}  // namespace plat
