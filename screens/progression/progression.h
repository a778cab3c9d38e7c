#pragma once

#include "frame/app.h"

namespace vexil {

// The game over screen.
void registerGameOver(App& app);
// The upgrades store.
void registerStore(App& app);
// The unlock notice of an achievement.
void registerAchievementNotice(App& app);
// The achievements screen.
void registerAchievements(App& app);
// The high scores screen.
void registerHighScores(App& app);

}  // namespace vexil
