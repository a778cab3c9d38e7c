#pragma once

#include "frame/app.h"

namespace vexil {

// The launch check.
void registerLaunchCheck(App& app);
// The scenes through which a screen is rebuilt.
void registerRelayScenes(App& app);

// The main menu and the quit confirmation.
void registerMenu(App& app);

// The game screen.
void registerGame(App& app);

// Settings and credits.
void registerInfo(App& app);
// The compensation notice.
void registerCompensation(App& app);
// The tutorial's explanation pages.
void registerTutorialPages(App& app);
// The tutorial's drag and teleport lessons.
void registerLessons(App& app);
// The free tokens screen.
void registerFreeTokens(App& app);

// Every scene of the game, by name.
void registerAllScenes(App& app);

}  // namespace vexil
