#pragma once

#include <nlohmann/json.hpp>

#include "frame/app.h"

namespace vexil {

// The game over screen.
void registerGameOver(App& app);
// The upgrades store.
void registerStore(App& app);
// Where a tap on a token bar's half `option` leads: the store, or on the first visit its
// tutorial pages, that visit then saved as made.
const char* storeEntrance(App& app, int option);
// The unlock notice of an achievement.
void registerAchievementNotice(App& app);
// The achievements screen.
void registerAchievements(App& app);
// The high scores screen.
void registerHighScores(App& app);
// Adds to a game service view's words those of Vexil Online's views, when the game plays
// online; offline the local views are asked as they always were.
void addWorldWords(const App& app, nlohmann::json& args);

}  // namespace vexil
