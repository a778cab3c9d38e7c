/*
 * Gives registerAllScenes() its achievements call, which adds no scene here.
 */
#include "progression/progression.h"

namespace vexil {

void registerAchievements(App&) {}

}  // namespace vexil
