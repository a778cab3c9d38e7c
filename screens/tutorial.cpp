#include "screens/screens.h"

namespace vexil {

void registerTutorialPages(App&) {}

}  // namespace vexil
