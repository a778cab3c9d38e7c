// Vexil: reads the command line, picks a backend and runs the loop.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/lastnet.h"
#include "app/online.h"
#include "app/options.h"
#include "app/runs.h"
#include "app/watch.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/lock.h"
#include "platform/replay.h"
#include "screens/start/boot.h"

namespace {

// The game's art, sound and fonts: named on the command line or by VEXIL_DATA_DIR, else found
// from the binary's own place, installed (share/vexil beside bin/) or in the build tree
// (assets/ beside it). Empty when there are none.
std::filesystem::path findAssets(const std::filesystem::path& given, const char* argv0) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("VEXIL_DATA_DIR"); env && *env) return env;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  const std::filesystem::path dir = self.parent_path();
  for (const auto& root : {dir / ".." / "share" / "vexil", dir / "assets"}) {
    if (std::filesystem::exists(root / "fonts" / "JosefinSans-Regular.ttf", ec))
      return root.lexically_normal();
  }
  return {};
}

// Reads the replay o names and sets out the run it recorded: its seed, device and calendar in
// o. Gives 0, or the exit status of a replay that cannot be played, with its message.
int loadReplay(vexil::Options& o, plat::Replay& replay) {
  std::string text, error;
  if (!plat::readScriptFile(o.replay, "the replay " + o.replay, text, error)) {
    std::cerr << "vexil: " << error << "\n";
    return 2;
  }
  if (!plat::readReplayText(text, vexil::version(), replay, error)) {
    std::cerr << "vexil: " << o.replay << ": " << error << "\n";
    return 2;
  }
  o.seed = replay.header.seed;
  o.device = replay.header.device;
  o.deviceGiven = o.localeGiven = o.langGiven = true;
  o.date = replay.header.date;
  o.ads = plat::adModeNamed(replay.header.ads).value_or(plat::AdMode::Ok);
  o.script = o.replay;
  return 0;
}

// The replay's saves in the run's fresh data folder: the game's own, nothing else it names.
bool setOutSaves(const plat::Replay& replay, const std::filesystem::path& dataDir) {
  std::string error;
  if (plat::setOutFiles(replay.header, vexil::replaySaves(), dataDir, error)) return true;
  std::cerr << "vexil: " << error << "\n";
  return false;
}

// What a replay that was cut says once it has been played up to its cut.
void sayCut(const vexil::Options& o, const plat::Replay& replay) {
  std::cerr << "vexil: " << o.replay << ": the replay was cut at step " << *replay.cutAt
            << (replay.cutWhy.empty() ? "" : " (" + replay.cutWhy + ")")
            << "; played up to there, with no end state to check\n";
}

// A data folder of a run's own, made when the run has none and removed at its end; a run
// that failed keeps it, and says where, for a look at what it left.
class RunFolder {
 public:
  bool make() {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "vexil-XXXXXX").string();
    if (ec || !mkdtemp(tmpl.data())) {
      std::cerr << "vexil: cannot make a temporary data folder\n";
      return false;
    }
    dir_ = tmpl;
    return true;
  }
  const std::filesystem::path& dir() const { return dir_; }
  // Gives the status back.
  int end(int status) {
    if (dir_.empty()) return status;
    std::error_code ec;
    if (status != 0) {
      std::cerr << "vexil: the run's data folder is kept in " << dir_.string() << "\n";
    } else if (std::filesystem::remove_all(dir_, ec) == static_cast<std::uintmax_t>(-1) || ec) {
      std::cerr << "vexil: cannot remove the run's data folder " << dir_.string() << "\n";
    }
    dir_.clear();
    return status;
  }

 private:
  std::filesystem::path dir_;
};

// A replay in the window, at its own speed.
int replayInWindow(vexil::Options o) {
  plat::Replay replay;
  if (const int status = loadReplay(o, replay)) return status;
  RunFolder folder;
  if (!folder.make()) return 1;
  if (!setOutSaves(replay, folder.dir())) return folder.end(1);
  o.dataDir = folder.dir();
  o.record = false;
  nlohmann::json end;
  std::string error;
  int status = vexil::runWindow(
      o, {plat::replayInputs(replay), replay.header.date, &end, &error, replay.header.start});
  if (!error.empty()) std::cerr << "vexil: " << o.replay << ": " << error << "\n";
  if (status == 0 && replay.cutAt) {
    sayCut(o, replay);
  } else if (status == 0 && !plat::sameEnd(end, replay.endState)) {
    std::cerr << "vexil: " << o.replay << ": the replay ended in another state than the run"
              << " it recorded\n";
    status = 1;
  }
  return folder.end(status);
}

// For the tests of the last net: a headless run given VEXIL_TEST_FAULT_AT=SCENE throws, as a
// fault of the game would, at the first frame once that scene is the current one.
[[nodiscard]] plat::Subscription faultAt(vexil::Booted& booted) {
  const char* scene = std::getenv("VEXIL_TEST_FAULT_AT");
  if (!scene || !*scene) return {};
  plat::Platform& p = *booted.platform;
  return p.frames.listen([&p, at = std::string(scene)](const plat::FrameEvent&) {
    if (p.scenes().current() == at) throw std::logic_error("test fault at " + at);
  });
}

// For the tests of watching: a headless run given VEXIL_TEST_WATCH=FILE watches that replay
// once, at the first frame on the menu, as the world board's Watch does.
[[nodiscard]] plat::Subscription watchAt(vexil::Booted& booted) {
  const char* file = std::getenv("VEXIL_TEST_WATCH");
  if (!file || !*file) return {};
  std::string text, error;
  if (!plat::readScriptFile(file, "VEXIL_TEST_WATCH", text, error)) {
    std::cerr << "vexil: " << error << "\n";
    return {};
  }
  plat::Platform& p = *booted.platform;
  // Listeners are called through copies: the mark is shared.
  auto asked = std::make_shared<bool>(false);
  return p.frames.listen([&p, text, asked](const plat::FrameEvent&) {
    if (*asked || p.scenes().current() != "menu" || p.scenes().changing() || !p.watch) return;
    *asked = true;
    p.watch(text);
  });
}

// The header a headless run is recorded with, from its start.
plat::ReplayHeader headerOf(const vexil::Options& o, const plat::HeadlessHost& host,
                            const std::filesystem::path& dataDir) {
  return {.version = vexil::version(),
          .seed = vexil::runSeed(o),
          .date = host.system.date,
          .device = o.device,
          .ads = vexil::adsName(o.ads),
          .files = plat::folderFiles(dataDir, vexil::replaySaves()),
          .tooLarge = plat::tooLargeFiles(dataDir, vexil::replaySaves())};
}

// `temporary`: the data folder is the run's own, to be named if a fault ends the process.
int runIn(vexil::Options o, const std::filesystem::path& dataDir, bool temporary,
          const plat::Replay* replay, const std::string& scriptText) {
  // Before any record is read: two copies on one folder would each take the other's saves
  // for edits.
  std::string why;
  const auto lock = plat::FolderLock::take(dataDir, nullptr, &why);
  if (!lock) {
    std::cerr << "vexil: " << why << "\n";
    return 1;
  }
  if (replay && !setOutSaves(*replay, dataDir)) return 1;
  std::FILE* out = stdout;
  if (!o.trace.empty()) {
    out = std::fopen(o.trace.c_str(), "w");
    if (!out) {
      std::cerr << "vexil: cannot write the trace to " << o.trace << "\n";
      return 1;
    }
  }
  plat::HeadlessHost host(out);
  if (o.date) host.system.date = *o.date;
  // A headless run has no network unless it names a place to connect to.
  if (o.connect) host.system.networkUp.reset();
  // A replay played back is the owner's run, sent once already.
  std::unique_ptr<plat::OnlineClient> online;
  if (!replay) online = vexil::startOnline(o, dataDir);
  plat::ReplayWriter recording;
  plat::ReplayHeader header;
  // Online, the run is recorded for the server; its text is kept from memory.
  const std::filesystem::path recordTo =
      o.recordFile.empty() ? plat::outboxFolder(dataDir) / "recording" : o.recordFile;
  if (!o.recordFile.empty() || online) {
    // Taken before the app reads a record: a replay starts from the same saves.
    std::string error;
    header = headerOf(o, host, dataDir);
    if (!recording.open(recordTo, header, error)) {
      std::cerr << "vexil: cannot record the run in " << recordTo.string() << ": " << error << "\n";
      if (out != stdout) std::fclose(out);
      return 2;
    }
  }
  auto bootOn = [&](std::uint64_t seed, std::optional<vexil::StartIn> start) {
    return vexil::boot({.host = host.services(),
                        .trace = &host.trace,
                        .device = o.device,
                        .documents = dataDir,
                        .assets = o.assets,
                        .seed = seed,
                        .services = vexil::onlineServices(online.get()),
                        .ads = o.ads,
                        .connect = o.connect,
                        .start = std::move(start)});
  };
  vexil::Booted booted =
      bootOn(vexil::runSeed(o), replay ? vexil::startOf(replay->header) : std::nullopt);
  std::optional<vexil::Runs> runs;
  // A replay the player watches, and one asked for, started before the next step.
  std::unique_ptr<vexil::Watch> watch;
  std::optional<std::string> toWatch;
  // What watches the app: made again for each app of the session.
  plat::Subscription polling, fault, suspends;
  std::unique_ptr<vexil::LastNetScope> net;
  auto attach = [&] {
    polling = online ? vexil::pollOnline(*booted.platform, *online) : plat::Subscription{};
    net.reset();
    net = std::make_unique<vexil::LastNetScope>(vexil::LastNet{
        .writer = &booted.platform->writer(),
        .say = [&p = *booted.platform, &dataDir, temporary](const std::string& line) {
          p.console(line);
          if (temporary)
            std::cerr << "vexil: the run's data folder is kept in " << dataDir.string() << "\n";
        }});
    fault = faultAt(booted);
    suspends = booted.platform->systemEvents.listen([&runs](plat::SystemEvent e) {
      if (e == plat::SystemEvent::Suspend && runs) runs->suspended();
    });
    booted.platform->watch = [&toWatch](const std::string& text) { toWatch = text; };
  };
  attach();
  const plat::Subscription testWatch = watchAt(booted);
  plat::HeadlessRunner::Hooks hooks;
  hooks.state = [&] {
    nlohmann::json state = booted.app->stateJson();
    if (watch) state["watching"] = watch->state();
    return state;
  };
  hooks.screenshot = [&](const std::string& file) {
    std::string error;
    const bool ok = host.screenshot(*booted.platform, file, &error);
    if (!ok) std::cerr << "vexil: screenshot " << file << ": " << error << "\n";
    return ok;
  };
  hooks.beforeStep = [&] {
    if (toWatch) {
      std::string error;
      watch = vexil::Watch::start(*toWatch, o.assets, error);
      if (!watch) booted.platform->console("watch: " + error);
      toWatch.reset();
    }
    // The player's app waits as it was while the watched one takes its steps.
    if (watch && watch->over()) watch.reset();
    if (watch) {
      watch->step();
      return true;
    }
    return runs && runs->beforeStep(*booted.app, booted.platform->writer());
  };
  // Nothing the player does reaches a watched run; the back key leaves it.
  hooks.divert = [&](const plat::ScriptCommand& c) {
    // The app's comings and goings are still its own.
    if (!watch || c.verb == "suspend" || c.verb == "resume" || c.verb == "focus") return false;
    if (c.verb == "key" && c.words[0] == "back" && c.words[1] == "down") watch->leave();
    return true;
  };
  plat::HeadlessRunner runner(*booted.platform, host.system, host.trace, hooks);
  if (online) {
    runs.emplace(
        vexil::Runs::Config{.outbox = vexil::runsOutbox(*online),
                            .documents = dataDir,
                            .seedGiven = o.seed.has_value(),
                            .catchUpAtOnce = true},
        vexil::Runs::Host{
            .state = [&] { return runner.currentState(); },
            .close =
                [&](const nlohmann::json& state) {
                  recording.close(runner.frames(), state);
                  return recording.text();
                },
            .sofar =
                [&](const nlohmann::json& state) {
                  plat::ReplayWriter copy = recording;
                  copy.close(runner.frames(), state);
                  return copy.text();
                },
            .open =
                [&](const plat::ReplayHeader& next) {
                  std::string error;
                  if (!recording.open(recordTo, next, error))
                    std::cerr << "vexil: cannot record the run: " << error << "\n";
                },
            .reboot = [&](const vexil::StartIn& start, std::uint64_t seed) -> plat::FileWriter& {
              polling = {};
              fault = {};
              suspends = {};
              net.reset();
              booted = vexil::Booted{};
              booted = bootOn(seed, start);
              runner.drive(*booted.platform);
              attach();
              booted.app->start();
              return booted.platform->writer();
            },
            .date = [&] { return host.system.date; }},
        header);
    runs->start(booted.platform->writer());
  }
  if (recording.isOpen()) runner.record(&recording);
  booted.app->start();
  int status = 0;
  if (replay) {
    std::vector<plat::ScriptCommand> commands = replay->commands;
    // A cut replay is played up to its cut.
    if (replay->cutAt)
      commands.push_back({.verb = "at", .numbers = {static_cast<double>(*replay->cutAt)}});
    status = runner.play(commands, o.replay, std::cerr);
  } else {
    std::istringstream script(scriptText);
    status = runner.run(script, o.script, std::cerr);
  }
  if (replay && status == 0 && replay->cutAt) {
    sayCut(o, *replay);
  } else if (replay && status == 0) {
    // A run the app ended stops before the script's last state line.
    if (host.system.exitRequested()) runner.reportState();
    if (!plat::sameEnd(runner.lastState(), replay->endState)) {
      std::cerr << "vexil: " << o.replay << ": the replay ended in another state than the run"
                << " it recorded\n";
      status = 1;
    }
  }
  // A save that fails first here has no frame left to tell it.
  if (const auto lost = booted.app->flushAtExit()) {
    std::cerr << "vexil: " << *lost << "\n";
    if (status == 0) status = 1;
  }
  if (recording.isOpen()) {
    runner.record(nullptr);
    std::string message;
    // A cut recording keeps no end state, which over a long table is a costly one to make.
    const nlohmann::json end = recording.cut() ? nlohmann::json() : runner.currentState();
    if (o.recordFile.empty()) {
      recording.close(runner.frames(), end);
    } else if (!recording.finish(runner.frames(), end, message)) {
      booted.platform->console(message);
      std::cerr << "vexil: " << message << "\n";
      if (status == 0) status = 1;
    }
  }
  if (online) {
    runs->end(recording.text(), booted.platform->writer());
    vexil::settleOnline(*online, booted.platform->writer(), std::chrono::seconds(30));
  }
  if (out != stdout && std::fclose(out) != 0) host.trace.setFailed();
  if (host.trace.failed()) {
    std::cerr << "vexil: cannot write the trace to "
              << (o.trace.empty() ? std::string("standard output") : o.trace) << "\n";
    status = 1;
  }
  return status;
}

int runHeadless(vexil::Options o) {
  std::optional<plat::Replay> replay;
  std::string scriptText, error;
  if (!o.replay.empty()) {
    replay.emplace();
    if (const int status = loadReplay(o, *replay)) return status;
  } else if (!plat::readScriptFile(o.script, "--script " + o.script, scriptText, error)) {
    std::cerr << "vexil: " << error << "\n";
    return 2;
  }
  RunFolder folder;
  if (o.dataDir.empty() && !folder.make()) return 1;
  const std::filesystem::path dataDir = o.dataDir.empty() ? folder.dir() : o.dataDir;
  return folder.end(runIn(o, dataDir, o.dataDir.empty(), replay ? &*replay : nullptr, scriptText));
}

}  // namespace

int main(int argc, char** argv) {
  vexil::Options o;
  std::string error;
  if (!vexil::parseOptions(argc, argv, o, error)) {
    std::cerr << "vexil: " << error << "\n" << vexil::usage();
    return 2;
  }
  if (o.help) {
    std::cout << vexil::usage();
    return 0;
  }
  if (o.version) {
    std::cout << vexil::versionText();
    return 0;
  }
  o.assets = findAssets(o.assets, argv[0]);
  if (o.assets.empty()) {
    std::cerr << "vexil: cannot find the game's data (share/vexil beside the binary's folder); "
                 "name it with VEXIL_DATA_DIR\n";
    return 1;
  }
  if (!vexil::checkPlaces(o, error)) {
    std::cerr << "vexil: " << error << "\n";
    return 2;
  }
  if (!o.replay.empty() && o.window) return replayInWindow(o);
  if (o.headless) return runHeadless(o);
  return vexil::runWindow(o);
}
