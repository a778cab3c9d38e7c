#include "frame/screens.h"
#include "screens/screens.h"

namespace vexil {

void registerAllScenes(App& app) {
  registerLaunchCheck(app);
  registerRelayScenes(app);
  // Stand-ins first: a screen built for real replaces its stand-in.
  registerMinimalScenes(app);
  registerMenu(app);
  registerGame(app);
}

}  // namespace vexil
