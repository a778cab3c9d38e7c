#pragma once

#include "frame/app.h"

namespace vexil {

// The launch check.
void registerLaunchCheck(App& app);
// The scenes through which a screen is rebuilt.
void registerRelayScenes(App& app);

}  // namespace vexil
