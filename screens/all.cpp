#include "frame/screens.h"
#include "screens/screens.h"

namespace vexil {

void registerAllScenes(App& app) {
  registerLaunchCheck(app);
  registerRelayScenes(app);
  registerMenu(app);
  registerGame(app);
  // Last: only the screens not built yet.
  registerMinimalScenes(app);
}

}  // namespace vexil
