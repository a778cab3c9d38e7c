/*
 * Hands the platform's stage and images to renderToPng with the host's own fonts, the ones
 * services() gives out for measuring.
 */
#include "platform/headless/host.h"

#include "platform/media/offscreen.h"

namespace plat {

bool HeadlessHost::screenshot(Platform& platform, const std::string& file,
                              std::string* error) const {
  return renderToPng(platform.stage(), platform.images(), fonts, platform.device().screenW,
                     platform.device().screenH, file, error);
}

}  // namespace plat
