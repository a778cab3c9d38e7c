/*
 * Maps parsed options to a host's look, overriding only what was given, and ties the last net to a
 * platform that must outlive the returned scope.
 */
#include "app/host.h"

#include "frame/settings.h"

namespace vexil {

plat::HostLook hostLook(const Options& o) {
  plat::HostLook look{.title = BuildSettings{}.appName};
  if (o.deviceGiven) look.device = o.device;
  if (o.localeGiven) look.locale = o.device.locale;
  if (o.langGiven) look.language = o.device.language;
  return look;
}

std::unique_ptr<LastNetScope> lastNet(plat::Platform& p) {
  return std::make_unique<LastNetScope>(
      LastNet{.writer = &p.writer(), .say = [&p](const std::string& line) { p.console(line); }});
}

}  // namespace vexil
