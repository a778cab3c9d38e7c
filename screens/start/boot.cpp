/*
 * Turns a BootInput into a platform and an app built on it, and derives such an input from a
 * replay header. Data runs one way: header to BootInput, then to the platform, then to the app
 * that refers to it. The order inside boot matters, since the trace's clock and the app both need
 * the platform to exist.
 */
#include "screens/start/boot.h"

#include "content/devices.h"
#include "content/themes.h"
#include "frame/theme/theme.h"
#include "platform/ads.h"
#include "platform/gameservice.h"
#include "screens/screens.h"

namespace vexil {

Booted boot(const BootInput& in) {
  // First, so that a trace names its seed whatever comes after; the clock reads 0 here.
  // An app booted in another's place starts its own clock: the last one's is gone.
  if (in.trace) {
    in.trace->setClock(nullptr);
    in.trace->emit("seed", {{"seed", in.seed}});
  }
  // A copy, because `in` is const: the local makers fill only the gaps the caller left.
  plat::Platform::Services services = in.services;
  if (!services.ads) {
    services.ads = [mode = in.ads](const plat::ServiceContext& c) {
      return std::make_unique<plat::LocalAdService>(c, plat::LocalAdOptions{.mode = mode});
    };
  }
  if (!services.gameService) {
    services.gameService = [](const plat::ServiceContext& c) {
      return std::make_unique<plat::LocalGameService>(c);
    };
  }
  const plat::Platform::Config config{.device = in.device,
                                      .area = contentAreaFor(in.device),
                                      .documents = in.documents,
                                      .assets = in.assets,
                                      .seed = in.seed,
                                      .writeBehind = in.writeBehind};
  Booted b;
  b.platform = std::make_unique<plat::Platform>(config, in.host, services);
  if (in.trace) {
    // The trace now points into the platform. Returning `b` moves only the unique_ptr, so this
    // address and the app's reference stay good.
    in.trace->setClock(&b.platform->timers());
    b.platform->observer = [trace = in.trace](const std::string& event, const nlohmann::json& j) {
      trace->emit(event, j);
    };
  }
  registerFonts(in.host.fonts, in.assets);
  BuildSettings settings;
  if (in.connect) {
    settings.connectivityHost = in.connect->host;
    settings.connectivityPort = in.connect->port;
  }
  b.app = std::make_unique<App>(*b.platform, std::move(settings));
  // Set before any scene is built: the launch check reads it to skip the logo and its 700 ms wait.
  b.app->startIn = in.start;
  for (const ThemeRow& row : themeRows()) b.app->themes.add(row);
  registerAllScenes(*b.app);
  return b;
}

BootInput replayBoot(const plat::ReplayHeader& header, plat::Platform::Host host,
                     std::filesystem::path documents, std::filesystem::path assets) {
  // Trace, services and connect keep their defaults, and an ad mode name that isn't recognised
  // becomes Ok.
  return {.host = host,
          .device = header.device,
          .documents = std::move(documents),
          .assets = std::move(assets),
          .seed = header.seed,
          .ads = plat::adModeNamed(header.ads).value_or(plat::AdMode::Ok),
          .start = startOf(header)};
}

std::optional<StartIn> startOf(const plat::ReplayHeader& header) {
  if (!header.start) return std::nullopt;
  return StartIn{header.start->scene, header.start->option, header.start->music};
}

}  // namespace vexil
