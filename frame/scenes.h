// The names of the game's scenes, as the scene manager, the traces and the saves know them.
#pragma once

#include <string_view>

namespace vexil::scene {

inline constexpr const char* kLaunchCheck = "chkftl";
inline constexpr const char* kCompensation = "com13";
inline constexpr const char* kMenu = "menu";
inline constexpr const char* kQuitConfirmation = "menud";
inline constexpr const char* kGame = "maingame";
inline constexpr const char* kGameOver = "gameover";
inline constexpr const char* kStore = "buystuff";
inline constexpr const char* kAchievementNotice = "achievementget";
inline constexpr const char* kAchievements = "achievements";
inline constexpr const char* kHighScores = "highscores";
inline constexpr const char* kInfo = "info";
inline constexpr const char* kFreeTokens = "freetokens";

// The tutorial's pages in their order; the third and the eighth are the lessons.
inline constexpr const char* kTutorialBall = "initial1";
inline constexpr const char* kTutorialCrate = "initial2";
inline constexpr const char* kDragLesson = "initial3";
inline constexpr const char* kTutorialObstacleTokens = "initial4";
inline constexpr const char* kTutorialTimeTokens = "initial5";
inline constexpr const char* kTutorialSpending = "initial6";
inline constexpr const char* kTutorialGift = "initial7";
inline constexpr const char* kTeleportLesson = "initial8";
inline constexpr const char* kTutorialPages[] = {
    kTutorialBall,       kTutorialCrate,    kDragLesson,   kTutorialObstacleTokens,
    kTutorialTimeTokens, kTutorialSpending, kTutorialGift, kTeleportLesson};

// Where a game over leads, and so where a run cut there may start: nowhere else, so that a
// replay from outside cannot open a screen on what only the game before it would have set.
inline constexpr const char* kRunStarts[] = {
    kMenu, kGame, kTutorialGift, kHighScores, kFreeTokens, kStore, kTutorialObstacleTokens};
inline bool isRunStart(std::string_view name) {
  for (const char* start : kRunStarts)
    if (name == start) return true;
  return false;
}

// The relays through which a screen is built again.
inline constexpr const char* kRestartGame = "restartgame";
inline constexpr const char* kRestartInfo = "restartinfo";
inline constexpr const char* kRestartDragLesson = "restartinitial3";

}  // namespace vexil::scene
