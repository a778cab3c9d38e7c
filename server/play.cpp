/*
 * Replays a recorded run through the game itself and gathers what it reached. playReplay() sets
 * the recorded saves out in a temporary folder, boots the game headless there, plays the commands
 * and then reads scores and achievements back from the trace the game wrote. The end state is
 * compared with the recorded one, and the saves left behind are hashed. verifyChildMain() wraps
 * this for a child process, with toJson() writing the result that reachedFrom() reads back.
 */
#include "server/play.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/hex.h"
#include "platform/replay.h"
#include "screens/start/boot.h"
#include "server/auth.h"

namespace vexil::server {

// The digest is raw bytes, which JSON text cannot carry, so it travels as hexadecimal.
nlohmann::json toJson(const Reached& r) {
  return {{"played", r.played},   {"endMatches", r.endMatches},
          {"reason", r.reason},   {"submits", claimsJson(r.submits)},
          {"unlocks", r.unlocks}, {"endDigest", plat::toHex(r.endDigest)},
          {"steps", r.steps}};
}

// A missing or mistyped field throws. The submits go through readClaims(), so they meet the same
// limits as a client's claims, and a bad list throws as well.
Reached reachedFrom(const nlohmann::json& j) {
  Reached r;
  r.played = j.at("played").get<bool>();
  r.endMatches = j.at("endMatches").get<bool>();
  r.reason = j.at("reason").get<std::string>();
  std::string error;
  if (!readClaims(j.at("submits").dump(), r.submits, error)) throw std::runtime_error(error);
  r.unlocks = j.at("unlocks").get<std::vector<std::string>>();
  r.endDigest = plat::fromHex(j.at("endDigest").get<std::string>()).value_or("");
  r.steps = j.at("steps").get<long long>();
  return r;
}

Reached playReplay(const std::string& text, const std::filesystem::path& assets) {
  Reached r;
  plat::Replay replay;
  // The reader puts its error straight into r.reason, and played is still false, so r can be
  // returned as it is.
  if (!plat::readReplayText(text, VEXIL_VERSION, replay, r.reason)) return r;
  if (replay.cutAt) {
    r.reason = "the recording was cut: the server checks a run that goes on to its end";
    return r;
  }
  // mkdtemp writes the real name over the X's in place, so tmpl must be a writable string and is
  // the folder's path afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-verify-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    r.reason = "the server could not make a data folder";
    return r;
  }
  const std::filesystem::path dataDir = tmpl;
  // Removes the folder on each way out from here on, exceptions included. The error_code form
  // keeps the destructor from throwing.
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{dataDir};
  if (std::string error; !plat::setOutFiles(replay.header, saveNames(), dataDir, error)) {
    r.reason = "the server could not set out the run's saves";  // the folder is the server's own
    return r;
  }
  // A temporary file with no name to clean up: fclose() is enough to remove it.
  std::FILE* trace = std::tmpfile();
  if (!trace) {
    r.reason = "the server could not keep the run's trace";
    return r;
  }
  std::ostringstream err;
  int status = 0;
  nlohmann::json last;
  {
    // The host, runner and game live in this block only, so they are gone before the trace is
    // rewound and read.
    plat::HeadlessHost host(trace);
    host.system.date = replay.header.date;
    vexil::BootInput in = vexil::replayBoot(replay.header, host.services(), dataDir, assets);
    in.trace = &host.trace;
    vexil::Booted booted = vexil::boot(in);
    // The folder goes with the child: its saves need no trip to the disk.
    booted.platform->files().setDurable(false);
    plat::HeadlessRunner::Hooks hooks;
    hooks.state = [&] { return booted.app->stateJson(); };
    hooks.screenshot = [](const std::string&) { return false; };
    plat::HeadlessRunner runner(*booted.platform, host.system, host.trace, hooks);
    booted.app->start();
    status = runner.play(replay.commands, "replay", err);
    if (status == 0 && host.system.exitRequested()) runner.reportState();
    last = runner.lastState();
    r.steps = runner.frames();
    // Pending writes are flushed while the platform still exists, because the saves are read from
    // the folder further down. The app goes before the platform it runs on.
    booted.platform->writer().flush();
    booted.app.reset();
    booted.platform.reset();
  }
  std::fflush(trace);
  std::rewind(trace);
  char* line = nullptr;
  std::size_t cap = 0;
  // getline grows one buffer and uses it again for each line, so a single free after the loop is
  // enough.
  while (getline(&line, &cap, trace) > 0) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || j.value("event", "") != "gameservice") continue;
    const std::string call = j.value("call", "");
    const auto& args = j.contains("args") ? j["args"] : nlohmann::json::object();
    // Calls without the right fields are passed over. The rest keep the trace's order, which
    // matters because claims are compared with them one by one.
    if (call == "setHighScore" && args.is_object() && args.contains("leaderboard") &&
        args["leaderboard"].is_string() && args.contains("score") &&
        args["score"].is_number_integer())
      r.submits.push_back({args["leaderboard"].get<std::string>(), args["score"].get<long long>()});
    if (call == "unlockAchievement" && args.is_object() && args.contains("identifier") &&
        args["identifier"].is_string())
      r.unlocks.push_back(args["identifier"].get<std::string>());
  }
  std::free(line);
  std::fclose(trace);
  if (status != 0) {
    std::string why = err.str();
    while (!why.empty() && why.back() == '\n') why.pop_back();
    r.reason = "the replay cannot be played: " + why;
    return r;
  }
  r.played = true;
  // A different end does not undo played: the saves are still gathered and hashed below.
  r.endMatches = plat::sameEnd(last, replay.endState);
  if (!r.endMatches) r.reason = "the replay ended in another state than the run it recorded";
  r.endState = last;
  r.endFiles = plat::folderFiles(dataDir, saveNames());
  r.endDigest = savesDigest(r.endFiles);
  return r;
}

// Gives 2 for input that is too long, with nothing printed, and 1 when the result could not be
// written. A replay that cannot be played still gives 0, with the reason in the JSON.
int verifyChildMain(const std::filesystem::path& assets) {
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, std::size_t(n));
    // Checked after each read, so text never grows more than one 64 KiB buffer past the limit.
    if (text.size() > kMaxReplayBytes) return 2;
  }
  const Reached r = playReplay(text, assets);
  std::cout << toJson(r).dump() << "\n" << std::flush;
  return std::cout ? 0 : 1;
}

}  // namespace vexil::server
