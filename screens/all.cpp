/*
 * Runs the registration functions in turn on one App; registerGame(), for one, adds a factory
 * under a scene name, so no screen is made yet.
 */
#include "screens/screens.h"

#include "screens/progression/progression.h"

namespace vexil {

void registerAllScenes(App& app) {
  registerLaunchCheck(app);
  registerRelayScenes(app);
  registerMenu(app);
  registerGame(app);
  registerGameOver(app);
  registerStore(app);
  registerAchievementNotice(app);
  registerAchievements(app);
  registerHighScores(app);
  registerInfo(app);
  registerCompensation(app);
  registerTutorialPages(app);
  registerLessons(app);
  registerFreeTokens(app);
}

}  // namespace vexil
