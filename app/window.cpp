// The game in a window.
#include <ctime>

#include "app/options.h"
#include "frame/app.h"
#include "frame/theme/theme.h"
#include "platform/sdl/window.h"
#include "screens/screens.h"

namespace vexil {

int runWindow(const Options& o) {
  plat::WindowHost::Config c;
  if (o.deviceGiven) c.device = o.device;
  if (o.localeGiven) c.locale = o.device.locale;
  if (o.langGiven) c.language = o.device.language;
  c.documents = o.dataDir;
  c.assets = o.assets;
  c.seed = o.seed ? *o.seed : static_cast<std::uint64_t>(std::time(nullptr));
  c.traceFile = o.trace;
  c.exitAfterFirstFrame = o.exitAfterFirstFrame;
  plat::WindowHost host(c);
  if (!host.ok()) return 1;
  registerFonts(host.platform().fonts(), o.assets);
  int status = 0;
  {
    App app(host.platform());
    registerAllScenes(app);
    app.start();
    status = host.run();
  }
  return status;
}

}  // namespace vexil
