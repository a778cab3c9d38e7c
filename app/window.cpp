// The game in a window.
#include "platform/sdl/window.h"
#include "app/options.h"
#include "frame/settings.h"
#include "screens/boot.h"

namespace vexil {

int runWindow(const Options& o) {
  const BuildSettings settings;
  plat::WindowHost::Config c;
  if (o.deviceGiven) c.device = o.device;
  if (o.localeGiven) c.locale = o.device.locale;
  if (o.langGiven) c.language = o.device.language;
  c.title = settings.appName;
  c.prefOrg = settings.makerName;
  c.prefApp = settings.appName;
  c.documents = o.dataDir;
  c.assets = o.assets;
  c.traceFile = o.trace;
  c.exitAfterFirstFrame = o.exitAfterFirstFrame;
  plat::WindowHost host(c);
  if (!host.ok()) return 1;
  Booted booted = boot({.host = host.services(),
                        .trace = host.trace(),
                        .device = host.device(),
                        .documents = host.documents(),
                        .assets = o.assets,
                        .seed = runSeed(o),
                        .ads = o.ads,
                        .connect = o.connect});
  booted.app->start();
  return host.run(*booted.platform);
}

}  // namespace vexil
