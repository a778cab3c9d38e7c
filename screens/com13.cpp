#include "screens/screens.h"

namespace vexil {

void registerCompensation(App&) {}

}  // namespace vexil
