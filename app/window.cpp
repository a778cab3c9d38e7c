// The game in a window.
#include "platform/sdl/window.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/host.h"
#include "app/online.h"
#include "app/options.h"
#include "app/runs.h"
#include "app/watch.h"
#include "frame/settings.h"
#include "platform/lock.h"
#include "platform/media/system.h"
#include "platform/replay.h"
#include "screens/start/boot.h"

namespace vexil {

namespace {

constexpr const char* kNoDisplay = "no display found; try --headless";

bool given(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// With no display server SDL quietly picks its offscreen driver, and the game would run on
// where nobody sees it. A driver asked for by name is the player's choice.
bool noDisplay() {
#if defined(_WIN32) || defined(__APPLE__) || defined(__ANDROID__) || defined(__EMSCRIPTEN__)
  return false;
#else
  return !given("SDL_VIDEODRIVER") && !given("DISPLAY") && !given("WAYLAND_DISPLAY");
#endif
}

}  // namespace

int runWindow(const Options& o, WindowReplay replay) {
  if (noDisplay()) {
    std::cerr << kNoDisplay << "\n";
    return 1;
  }
  const BuildSettings settings;
  plat::WindowHost::Config c{hostLook(o)};
  c.prefOrg = settings.makerName;
  c.prefApp = settings.appName;
  c.documents = o.dataDir;
  c.assets = o.assets;
  c.traceFile = o.trace;
  c.exitAfterFirstFrame = o.exitAfterFirstFrame;
  // Before any record is read or any window opens: a second copy on the folder changes nothing.
  std::string why;
  const auto lock = plat::FolderLock::take(plat::WindowHost::documentsFor(c), nullptr, &why);
  if (!lock) {
    plat::WindowHost::refuse(settings.appName, why);
    return 1;
  }
  plat::WindowHost host(c);
  if (!host.ok()) {
    // The host has said what failed; SDL or its window failing means no display to use.
    std::cerr << kNoDisplay << "\n";
    return 1;
  }
  const std::uint64_t seed = runSeed(o);
  // A replay played back in the window watches nothing itself.
  const bool replaying = !replay.inputs.empty();
  // Online, the run's replay is what the server plays: a replay played back sends nothing.
  const auto online =
      o.record && replay.inputs.empty() ? startOnline(o, host.documents()) : nullptr;
  plat::ReplayHeader header;
  if (o.record) {
    // Taken before the app reads a record: a replay starts from the same saves.
    header = {.version = version(),
              .seed = seed,
              .date = plat::SdlSystem::wallSeconds(),
              .device = host.device(),
              .ads = adsName(o.ads),
              .files = plat::folderFiles(host.documents(), replaySaves()),
              .tooLarge = plat::tooLargeFiles(host.documents(), replaySaves())};
    const auto file = !o.recordFile.empty()
                          ? o.recordFile
                          : plat::newReplayFile(plat::replayFolder(host.documents()), header.date,
                                                plat::kReplaysKept);
    std::string error;
    if (!host.record(file, header, error)) {
      std::cerr << "vexil: cannot record the run in " << file.string() << ": " << error << "\n";
      if (!o.recordFile.empty()) return 2;
    }
  }
  auto bootOn = [&](std::uint64_t s, std::optional<StartIn> start) {
    BootInput in = bootInput(host, o, s);
    in.trace = host.trace();
    in.services = onlineServices(online.get());
    in.start = std::move(start);
    return boot(in);
  };
  plat::ReplayHeader played;
  played.start = replay.start;
  Booted booted = bootOn(seed, startOf(played));
  std::optional<Runs> runs;
  // A replay the player watches, and one asked for, started before the next step.
  std::unique_ptr<Watch> watch;
  std::optional<std::string> toWatch;
  // What watches the app: made again for each app of the session.
  std::unique_ptr<LastNetScope> net;
  plat::Subscription polling, suspends;
  auto attach = [&] {
    net.reset();
    net = lastNet(*booted.platform);
    polling = online ? pollOnline(*booted.platform, *online) : plat::Subscription{};
    suspends = booted.platform->systemEvents.listen([&runs](plat::SystemEvent e) {
      if (e == plat::SystemEvent::Suspend && runs) runs->suspended();
    });
    if (!replaying)
      booted.platform->watch = [&toWatch](const std::string& text) { toWatch = text; };
  };
  attach();
  host.setAppState([&] { return booted.app->stateJson(); });
  if (!replay.inputs.empty()) host.replay(std::move(replay.inputs), replay.date);
  if (online && o.record) {
    runs.emplace(
        Runs::Config{.outbox = runsOutbox(*online),
                     .documents = host.documents(),
                     .seedGiven = o.seed.has_value()},
        Runs::Host{.state = [&] { return host.stateNow(); },
                   .close = [&](const nlohmann::json& state) { return host.closeRecording(state); },
                   .sofar = [&](const nlohmann::json& state) { return host.recordingSoFar(state); },
                   .open =
                       [&](const plat::ReplayHeader& next) {
                         // Each run's replay is a file of its own, as each session's is offline;
                         // one named on the command line holds the last.
                         const auto file =
                             !o.recordFile.empty()
                                 ? o.recordFile
                                 : plat::newReplayFile(plat::replayFolder(host.documents()),
                                                       next.date, plat::kReplaysKept);
                         std::string error;
                         if (!host.record(file, next, error))
                           std::cerr << "vexil: cannot record the run in " << file.string() << ": "
                                     << error << "\n";
                       },
                   .reboot = [&](const StartIn& start, std::uint64_t s) -> plat::FileWriter& {
                     plat::SceneManager& scenes = booted.platform->scenes();
                     std::shared_ptr<plat::Group> leaving = scenes.view(scenes.current());
                     polling = {};
                     suspends = {};
                     net.reset();
                     booted = Booted{};
                     booted = bootOn(s, start);
                     // Out of the last app's stage once that is gone, into the next one's.
                     if (leaving) leaving->removeSelf();
                     host.drive(*booted.platform, leaving);
                     attach();
                     booted.app->start();
                     return booted.platform->writer();
                   },
                   .date = [] { return plat::SdlSystem::wallSeconds(); }},
        header);
    runs->start(booted.platform->writer());
  }
  host.setBeforeStep([&] {
    if (toWatch) {
      std::string error;
      watch = Watch::start(*toWatch, o.assets, error);
      toWatch.reset();
      if (!watch) {
        booted.platform->console("watch: " + error);
      } else {
        host.showOver({.platform = &watch->platform(),
                       .step = [&] { watch->step(); },
                       .back = [&] { watch->leave(); },
                       .done = [&] { watch.reset(); },
                       .over = [&] { return watch->over(); }});
        return true;
      }
    }
    return runs && runs->beforeStep(*booted.app, booted.platform->writer());
  });
  booted.app->start();
  host.setEnding([&](int status) {
    if (const auto lost = booted.app->flushAtExit()) {
      std::cerr << "vexil: " << *lost << std::endl;
      host.showPendingAlerts();
      if (status == 0) status = 1;
    }
    return status;
  });
  int status = host.run(*booted.platform);
  if (replay.endState) *replay.endState = host.endState();
  if (replay.error) *replay.error = host.replayError();
  if (runs) {
    runs->end(host.recordingText(), booted.platform->writer());
    // What the worker has not sent in a few seconds waits in the outbox for the next launch.
    settleOnline(*online, booted.platform->writer(), std::chrono::seconds(3));
  }
  // A replay asked for by name that could not be written is a failed run.
  if (status == 0 && !o.recordFile.empty() && !host.recorded()) status = 1;
  return status;
}

}  // namespace vexil
