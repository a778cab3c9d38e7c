#include "progression/progression.h"

namespace vexil {

void registerHighScores(App&) {}

}  // namespace vexil
