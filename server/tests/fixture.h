// What the server's tests stand on: a throwaway PostgreSQL cluster, server processes, an
// HTTP client, and runs made by playing input with the game's own code.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "server/play.h"

namespace vexil::server::testing {

using Files = std::vector<std::pair<std::string, std::string>>;

// A cluster in a temporary folder, started on a free port, stopped and removed at the end.
class Cluster {
 public:
  Cluster();
  ~Cluster();
  const std::string& url() const { return url_; }
  const std::string& passFile() const { return passFile_; }
  void restart();

 private:
  std::filesystem::path dir_;
  std::string url_, passFile_;
};

// The test program's one cluster: started before its first test, stopped after its last.
extern Cluster* cluster;

// A vexil-server process on a free port of 127.0.0.1.
class ServerProcess {
 public:
  ServerProcess(const Cluster& db, std::vector<std::string> args = {});
  ~ServerProcess();
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  void kill9();
  // The lines it wrote to stderr so far.
  std::string log() const;
  // Waits up to `seconds` for the `times`th `text` in its log.
  bool waitFor(const std::string& text, double seconds, int times = 1) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path logFile_, tmp_;
};

// A run of the game headless from saves, recorded: its replay and where it ended.
struct MadeRun {
  std::string replay;
  Files endFiles;
  std::vector<Claim> submits;
  std::vector<std::string> unlocks;
};
// `script` is a headless script, played on the android profile.
MadeRun makeRun(const Files& start, std::uint64_t seed, const std::string& script);

std::string gzip(const std::string& text);

// A game from the menu, as a headless script: Start Game, no move, so the ball is hit; the
// achievement notice's reward taken; the game over screen.
extern const char* const kGameInput;

// The runs the tests and benchmarks play, made once: a first launch from a fresh install, a
// game from where it ended, a first launch again from the game's end, and the same game with
// nearly two hours on the game over screen after it (a run that takes a while to check).
struct Runs {
  MadeRun fresh, game, after, longGame;
  std::uint64_t gameSeed = 0;
};
const Runs& runs();

}  // namespace vexil::server::testing
