#include "screens/screens.h"

namespace vexil {

void registerFreeTokens(App&) {}

}  // namespace vexil
