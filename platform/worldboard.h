// Vexil Online's views of the leaderboard and the achievements: what the server holds, opened
// in the overlay in place of the local service's while the game plays online.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/gameservice.h"
#include "platform/online.h"
#include "platform/platform.h"

namespace plat {

class WorldViews {
 public:
  // `local` holds what this device keeps, shown while the server cannot be reached.
  WorldViews(const ServiceContext& context, const LocalGameService& local);
  ~WorldViews();
  WorldViews(const WorldViews&) = delete;
  WorldViews& operator=(const WorldViews&) = delete;

  // Opens `view` ("leaderboards" or "achievements") in the words of `args`, as the local
  // service's show() takes them, with the world's own beside them. False when the game plays
  // offline or the view is none of these: the local service's is the one to show.
  bool show(const std::string& view, const nlohmann::json& args);

 private:
  struct Session;
  void render(Session& s);
  void watch(const std::shared_ptr<Session>& s, const BoardRow& row);

  ServiceContext context_;
  const LocalGameService& local_;
  std::shared_ptr<Session> session_;  // of the view opened last
};

}  // namespace plat
