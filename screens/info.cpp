#include "screens/screens.h"

namespace vexil {

void registerInfo(App&) {}

}  // namespace vexil
