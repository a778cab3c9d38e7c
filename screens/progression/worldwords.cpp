/*
 * Adds the online views' texts, and the leaderboard's id, to the words a game service view is
 * opened with. When the platform is not online it returns at once and args stays as the caller
 * made it. Otherwise it writes into args in place, beside the caller's own entries such as the
 * high scores screen's heading, and a key already there under one of these names is replaced.
 */
#include <nlohmann/json.hpp>

#include "game/achievements.h"
#include "screens/progression/progression.h"

namespace vexil {

void addWorldWords(const App& app, nlohmann::json& args) {
  if (!app.p.online) return;
  const auto& l = app.adt.l;
  // The world board is of the one leaderboard the game submits to.
  args["leaderboard"] = onlineLeaderboardId(app);
  // Left the name the view looks up, right the key of its text in the game's table.
  const std::pair<const char*, const char*> words[] = {{"loading", "olld"},
                                                       {"offline", "oloff"},
                                                       {"offlineNone", "olofn"},
                                                       {"rank", "olrk"},
                                                       {"unranked", "olnv"},
                                                       {"checking", "olck"},
                                                       {"rejected", "olrj"},
                                                       {"unverified", "olun"},
                                                       {"watch", "olw"},
                                                       {"fetching", "olwl"},
                                                       {"watchError", "olwe"},
                                                       {"anonymous", "olan"},
                                                       {"offlineAchievements", "olao"}};
  for (const auto& [word, key] : words) args[word] = l.at(key);
}

}  // namespace vexil
