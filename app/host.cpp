/*
 * Renders the platform's stage to a PNG file at the device's pixel size; on failure it writes the
 * reason to standard error and returns false.
 */
#include <filesystem>
#include <iostream>

#include "app/options.h"
#include "platform/headless/offscreen.h"

namespace vexil {

bool screenshot(plat::Platform& platform, const std::string& file) {
  std::string error;
  const bool ok =
      plat::renderToPng(platform.stage(), platform.images(), platform.fonts(),
                        platform.device().screenW, platform.device().screenH, file, &error);
  if (!ok) std::cerr << "vexil: screenshot " << file << ": " << error << "\n";
  return ok;
}

}  // namespace vexil
