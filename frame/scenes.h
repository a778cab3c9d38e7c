// The names of the game's scenes, as the scene manager, the traces and the saves know them.
#pragma once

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

// The relays through which a screen is built again.
inline constexpr const char* kRestartGame = "restartgame";
inline constexpr const char* kRestartInfo = "restartinfo";
inline constexpr const char* kRestartDragLesson = "restartinitial3";

}  // namespace vexil::scene
