#include "progression/progression.h"

namespace vexil {

void registerAchievementNotice(App&) {}

}  // namespace vexil
