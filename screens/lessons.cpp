#include "screens/screens.h"

namespace vexil {

void registerLessons(App&) {}

}  // namespace vexil
