#include <iostream>

#include "app/options.h"

namespace vexil {

int runWindow(const Options&) {
  std::cerr << "vexil: the window is not built yet; run with --headless --script FILE\n";
  return 1;
}

}  // namespace vexil
