#pragma once

#include "frame/app.h"

namespace vexil {

// The main menu and the quit confirmation.
void registerMenu(App& app);

// The game screen.
void registerGame(App& app);

// Every scene of the game, by name.
void registerAllScenes(App& app);

}  // namespace vexil
