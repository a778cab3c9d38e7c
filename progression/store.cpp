#include "progression/progression.h"

namespace vexil {

void registerStore(App&) {}

}  // namespace vexil
