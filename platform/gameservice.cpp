#include "platform/gameservice.h"

namespace plat {

void LocalGameService::answer(Listener listener, nlohmann::json a) {
  if (!listener) return;
  // Answers arrive as events of their own, never inside the caller's call.
  timers_.after(0, [listener = std::move(listener), a = std::move(a)] { listener(a); });
}

void LocalGameService::init(const std::string& provider, Listener listener) {
  if (report_) report_({{"call", "init"}, {"args", {{"provider", provider}}}});
  answer(std::move(listener), {{"type", "init"}, {"data", true}, {"isError", false}});
}

void LocalGameService::request(const std::string& call, const nlohmann::json& args,
                               Listener listener) {
  if (report_) report_({{"call", call}, {"args", args}});
  nlohmann::json a = {{"type", call}, {"isError", false}};
  if (call == "setHighScore" && args.contains("leaderboard") && args.contains("score")) {
    const std::string board =
        args["leaderboard"].is_string() ? args["leaderboard"].get<std::string>() : "";
    if (!scores_.contains(board) || scores_[board] < args["score"]) scores_[board] = args["score"];
  } else if (call == "unlockAchievement" && args.contains("identifier")) {
    unlocked_.push_back(args["identifier"]);
  } else if (call == "loadLocalPlayer") {
    a["data"] = {{"playerID", "local"}, {"alias", "Player"}};
  }
  answer(std::move(listener), std::move(a));
}

void LocalGameService::show(const std::string& view, const nlohmann::json& args) {
  if (report_) report_({{"call", "show"}, {"args", {{"view", view}, {"options", args}}}});
}

}  // namespace plat
