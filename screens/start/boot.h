// Builds the app the one way every host does: the window, the headless runner, the tests and
// the benchmarks. A new service is wired here, once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "frame/app.h"
#include "platform/ads.h"
#include "platform/platform.h"
#include "platform/replay.h"
#include "platform/trace.h"

namespace vexil {

// What the backend supplies, and what the run is.
struct BootInput {
  plat::Platform::Host host;     // system, audio and fonts, owned by the backend
  plat::Trace* trace = nullptr;  // where the run is recorded; none: nowhere
  plat::DeviceInfo device;
  std::filesystem::path documents;
  std::filesystem::path assets;
  std::uint64_t seed = 1;
  // The ad and online game services; an empty maker gives the local one.
  plat::Platform::Services services = {};
  // How the local ad service behaves, when it is the one made (--ads).
  plat::AdMode ads = plat::AdMode::Ok;
  // Where the connectivity check connects instead of the build's own host (--connect).
  std::optional<plat::Endpoint> connect;
  // Saves behind the game on a thread of their own; off, each is on disk when handed over.
  bool writeBehind = true;
  // A run that goes on from the player's last one starts here; none: the launch's own route.
  std::optional<StartIn> start;
};

// What boot built; the app goes before the platform it runs on, when it ends and when it is
// replaced.
struct Booted {
  Booted() = default;
  Booted(Booted&&) = default;
  Booted& operator=(Booted&& other) noexcept {
    app.reset();
    platform = std::move(other.platform);
    app = std::move(other.app);
    return *this;
  }

  std::unique_ptr<plat::Platform> platform;
  std::unique_ptr<App> app;
};

// Records the seed as the run's first line, makes the platform with the game's content area
// for the device, registers the fonts, builds the app and registers every scene. The app is
// not started yet.
Booted boot(const BootInput& in);

// The boot of the run a replay's header describes, as the server plays it: its device, seed,
// ads and start, on the local services.
BootInput replayBoot(const plat::ReplayHeader& header, plat::Platform::Host host,
                     std::filesystem::path documents, std::filesystem::path assets);

// Where a replay's run starts, as a boot takes it.
std::optional<StartIn> startOf(const plat::ReplayHeader& header);

}  // namespace vexil
