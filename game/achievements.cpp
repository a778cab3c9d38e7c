/*
 * Holds the table of nine achievements, pays their token rewards once each, and talks to the
 * platform's game service about them. Achievement numbers start at 1, so they become index n - 1
 * in the tables and bit n - 1 in the paid mask. A payment is recorded twice: as that bit in the
 * progress record, saved together with the tokens, and as a flag in the achievement record. When
 * only the bit reached disk, settleRewards restores the flag.
 */
#include "game/achievements.h"

namespace vexil {

const std::array<Achievement, 9>& achievementTable() {
  static const std::array<Achievement, 9> table = {{
      {1, "ac1", "ac1d", 5, Currency::Time, ".firstupgrade"},
      {2, "ac2", "ac2d", 1000, Currency::Obstacle, ".perfect100"},
      {3, "ac3", "ac3d", 2000, Currency::Obstacle, ".perfect200"},
      {4, "ac4", "ac4d", 5, Currency::Time, ".superbreflex"},
      {5, "ac5", "ac5d", 10, Currency::Time, ".lucky"},
      {6, "ac6", "ac6d", 15, Currency::Time, ".skilled"},
      {7, "ac7", "ac7d", 1000, Currency::Obstacle, ".slowassnail"},
      {8, "ac8", "ac8d", 1000, Currency::Obstacle, ".frenzycrazy"},
      {9, "ac9", "ac9d", 500, Currency::Time, ".impossible"},
  }};
  return table;
}

// Numbers outside 1 to 9 throw: 0 wraps round to a huge index, which at() rejects.
const Achievement& achievement(int n) {
  return achievementTable().at(std::size_t(n - 1));
}

namespace {

bool android(const App& app) {
  return app.p.device().platform == "android";
}

// Achievement 4 gives 1 << 3 = 8; the nine bits together make 511.
int bit(int n) {
  return 1 << (n - 1);
}

}  // namespace

std::string onlineAchievementId(const App& app, int n) {
  if (android(app)) return app.settings.androidAchievements.at(std::size_t(n - 1));
  return app.settings.appId + achievement(n).suffix;
}

std::string onlineLeaderboardId(const App& app) {
  return android(app) ? app.settings.androidLeaderboard : app.settings.appId + ".global";
}

RewardState rewardState(const App& app, int n) {
  const std::size_t i = std::size_t(n - 1);
  if (!app.ac.a.at(i)) return RewardState::Locked;
  // Either mark is enough, so a reward whose flag was never saved still counts as taken.
  const bool paid = app.ac.g[i] || (app.data.acpaid.value_or(0) & bit(n));
  return paid ? RewardState::Taken : RewardState::Waiting;
}

bool takeReward(App& app, int n) {
  if (rewardState(app, n) != RewardState::Waiting) return false;
  const Achievement& row = achievement(n);
  // This copy lets a failed save undo the tokens and the paid bit together.
  const ProgressRecord before = app.data;
  addCount(row.currency == Currency::Time ? app.data.timetokens : app.data.obtokens, row.reward);
  // The other bits are kept: with 1 and 3 paid the mask is 5, and paying 2 makes it 5 | 2 = 7.
  app.data.acpaid = app.data.acpaid.value_or(0) | bit(n);
  if (!app.saveData()) {
    // Not on disk, so not paid: the reward stays to be taken.
    app.data = before;
    return false;
  }
  // The flag follows only a successful save, since a flag without saved tokens would lose the
  // reward.
  app.ac.g[std::size_t(n - 1)] = true;
  app.saveAc();
  return true;
}

void settleRewards(App& app) {
  bool changed = false;
  for (int n = 1; n <= 9; ++n) {
    const std::size_t i = std::size_t(n - 1);
    if (!app.ac.g[i] && (app.data.acpaid.value_or(0) & bit(n))) {
      app.ac.g[i] = true;
      changed = true;
    }
  }
  if (changed) app.saveAc();
}

// On Android the steps are nested because each request waits for the answer before it, so
// `answered` can run up to three times; elsewhere it runs once, after init. It must therefore bear
// repeated calls.
void logInOnline(App& app, std::function<void()> answered) {
  auto& gs = app.p.gameService();
  auto said = [answered = std::move(answered)] {
    if (answered) answered();
  };
  if (android(app)) {
    gs.init("google", [&gs, said](const nlohmann::json&) {
      gs.request("login", {{"userInitiated", true}}, [&gs, said](const nlohmann::json&) {
        gs.request("loadLocalPlayer", nlohmann::json::object(),
                   [said](const nlohmann::json&) { said(); });
        said();
      });
      said();
    });
  } else {
    gs.init("gamecenter", [&gs, said](const nlohmann::json&) {
      gs.request("loadLocalPlayer", nlohmann::json::object(), nullptr);
      said();
    });
  }
}

void unlockOnline(App& app, int n, bool banner) {
  app.p.gameService().request("unlockAchievement",
                              {{"identifier", onlineAchievementId(app, n)},
                               {"percentComplete", 100},
                               {"showsCompletionBanner", banner}},
                              [&app](const nlohmann::json&) { app.console("Achievement synced"); });
}

void submitBestScore(App& app) {
  const auto best = static_cast<long long>(leaderboardBest(app.data.gameplayed, app.best()));
  app.p.gameService().request(
      "setHighScore", {{"leaderboard", onlineLeaderboardId(app)}, {"score", best}}, nullptr);
}

}  // namespace vexil
