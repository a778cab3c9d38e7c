#pragma once

#include "frame/app.h"

namespace vexil {

// The launch check.
void registerLaunchCheck(App& app);
// The scenes through which a screen is rebuilt.
void registerRelayScenes(App& app);
// Registers the minimal stand-ins of the screens that are not built yet.
void registerMinimalScenes(App& app);

}  // namespace vexil
