#include "progression/progression.h"

namespace vexil {

void registerGameOver(App&) {}

}  // namespace vexil
