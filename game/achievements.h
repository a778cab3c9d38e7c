// The nine achievements, their rewards and their online identifiers.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "frame/app.h"
#include "game/currency.h"

namespace vexil {

struct Achievement {
  int number;
  const char* title;  // text-table keys
  const char* description;
  int reward;
  Currency currency;
  const char* suffix;  // after the application identifier, on iOS
};

const std::array<Achievement, 9>& achievementTable();
// Achievement n, from 1.
const Achievement& achievement(int n);

// The identifier of achievement n on the online service of this platform.
std::string onlineAchievementId(const App& app, int n);
// The identifier of the one leaderboard.
std::string onlineLeaderboardId(const App& app);

// Where achievement n stands for the player.
enum class RewardState { Locked, Waiting, Taken };
RewardState rewardState(const App& app, int n);

// Pays the reward of achievement n, once: the tokens and the mark that they were paid go to
// disk in one write of the progress record, then the achievement record takes its flag.
// A crash between the two leaves a mark that settleRewards() turns into the flag. False
// when nothing was paid (already taken, not won, or the progress record could not be written,
// in which case the reward can still be taken).
bool takeReward(App& app, int n);

// Gives the achievement record the flags of rewards that the progress record says were paid.
// Screens that show rewards call it after loading both records.
void settleRewards(App& app);

// Logs in to the online service as this platform's service wants it; `answered` runs at each
// answer of the login (none: nothing waits for them).
void logInOnline(App& app, std::function<void()> answered = nullptr);

// Asks the online service to unlock achievement n, 100 percent complete.
void unlockOnline(App& app, int n, bool banner);

// Sends the leaderboard the best local score, by the rule of the two screens that send it.
void submitBestScore(App& app);

}  // namespace vexil
