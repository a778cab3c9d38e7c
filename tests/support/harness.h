#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/app.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "screens/start/boot.h"

namespace vexil::testing {

// A fresh temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const;
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The whole app booted headless in this process, on the virtual clock.
class Harness {
 public:
  struct Setup {
    plat::DeviceInfo device;
    std::uint64_t seed = 1;
    // A documents folder to reuse (a second launch); none: a fresh one.
    const TempDir* documents = nullptr;
    // The ad and online game services; an empty maker gives the local one.
    plat::Platform::Services services = {};
    // On, as the game runs: saves go to the writer's thread, and each wait() lets them catch
    // up, as a report does. Off, for tests of the inline path: every save is on disk when the
    // call returns, and a simulated crash in the disk layer reaches the caller.
    bool writeBehind = true;
    // The art, sound and fonts; empty: the build's own.
    std::filesystem::path assets;
  };

  Harness() : Harness(Setup{}) {}
  explicit Harness(Setup setup);

  // Runs start-up; no frame has run yet.
  void start();
  // Starts and runs until the launch check has routed to its next screen.
  void launch();
  void wait(double ms) {
    runner->advance(ms);
    platform->writer().flush(std::chrono::milliseconds(0));
  }
  // Runs script lines; gives the runner's status (errors go to scriptErrors).
  int script(const std::string& text);
  bool key(const std::string& key, bool down) { return platform->key({key, down}); }
  // Down and up.
  void back() {
    key("back", true);
    key("back", false);
  }

  // Traced lines of one kind, in order.
  std::vector<nlohmann::json> events(const std::string& kind) const;
  std::vector<std::string> console() const;
  // Scene names in the order they were entered.
  std::vector<std::string> entered() const;
  bool exited() const { return system->exitRequested(); }
  std::string scene() { return platform->scenes().current(); }
  void clearTrace() { trace.clearKept(); }

  const TempDir& docs() const { return *docs_; }

  std::unique_ptr<TempDir> ownDocs;
  plat::HeadlessHost host;
  plat::Trace& trace = host.trace;
  plat::RecordedSystem* system = &host.system;
  plat::RecordedAudio* audio = &host.audio;
  Booted booted;
  plat::Platform* platform = nullptr;
  App* app = nullptr;
  std::unique_ptr<plat::HeadlessRunner> runner;
  std::string scriptErrors;

 private:
  const TempDir* docs_;
};

}  // namespace vexil::testing
