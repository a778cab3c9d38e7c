// The headless runner's --replay built for Node, from the page's compiler and libraries: what
// the tests play a run with to see that the page's build and the window's end a run alike.
//   node vexil-replay.js --assets DIR --data-dir EMPTY-DIR [--every STEPS] REPLAY
// It prints the run's lines as the headless runner does (and a state line every STEPS frame
// steps, to see where two builds part) and ends with status 1 when the last state differs from
// the one the run recorded, 2 when the replay cannot be played.
#include <charconv>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "app/options.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/replay.h"
#include "screens/start/boot.h"

int main(int argc, char** argv) {
  std::string assets, dataDir, file;
  long long every = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (a == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--every" && i + 1 < argc) {
      const std::string_view n = argv[++i];
      if (std::from_chars(n.data(), n.data() + n.size(), every).ptr != n.data() + n.size() ||
          every <= 0) {
        file.clear();
        break;
      }
    } else if (file.empty() && !a.starts_with("--")) {
      file = a;
    } else {
      file.clear();
      break;
    }
  }
  if (assets.empty() || dataDir.empty() || file.empty()) {
    std::cerr << "usage: vexil-replay --assets DIR --data-dir EMPTY-DIR [--every STEPS] REPLAY\n";
    return 2;
  }
  std::string text, error;
  plat::Replay replay;
  if (!plat::readScriptFile(file, "the replay " + file, text, error) ||
      !plat::readReplayText(text, vexil::version(), replay, error)) {
    std::cerr << "vexil-replay: " << error << "\n";
    return 2;
  }
  if (!plat::setOutFiles(replay.header, vexil::replaySaves(), dataDir, error)) {
    std::cerr << "vexil-replay: " << error << "\n";
    return 2;
  }

  plat::HeadlessHost host(stdout);
  host.system.date = replay.header.date;
  vexil::BootInput in = vexil::replayBoot(replay.header, host.services(), dataDir, assets);
  in.trace = &host.trace;
  in.writeBehind = false;
  vexil::Booted booted = vexil::boot(in);
  plat::HeadlessRunner::Hooks hooks;
  hooks.state = [&] { return booted.app->stateJson(); };
  hooks.screenshot = [](const std::string&) { return false; };
  plat::HeadlessRunner runner(*booted.platform, host.system, host.trace, hooks);
  booted.app->start();
  std::vector<plat::ScriptCommand> commands;
  long long next = every;
  auto stateUpTo = [&](double step) {
    for (; every && next < step; next += every) {
      commands.push_back({.verb = "at", .numbers = {static_cast<double>(next)}});
      commands.push_back({.verb = "state"});
    }
  };
  for (const plat::ScriptCommand& c : replay.commands) {
    if (c.verb == "at") stateUpTo(c.numbers[0]);
    commands.push_back(c);
  }
  if (replay.cutAt) {
    stateUpTo(static_cast<double>(*replay.cutAt));
    commands.push_back({.verb = "at", .numbers = {static_cast<double>(*replay.cutAt)}});
  }
  int status = runner.play(commands, file, std::cerr);
  if (status == 0 && !replay.cutAt) {
    if (host.system.exitRequested()) runner.reportState();
    if (!plat::sameEnd(runner.lastState(), replay.endState)) {
      std::cerr << "vexil-replay: " << file << ": the replay ended in another state than the run"
                << " it recorded\n";
      status = 1;
    }
  }
  booted.app->flushAtExit();
  return status;
}
