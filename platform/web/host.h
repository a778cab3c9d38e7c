// The browser backend: SDL on the page's canvas, a loop at the page's animation frames, the
// page's dialog for alerts, its requests for connectivity checks and its storage for the saves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/display.h"

#include "platform/device.h"
#include "platform/over.h"
#include "platform/platform.h"

namespace plat {

class PageHost {
 public:
  // The look: the browser's own screen where no phone is emulated.
  struct Config : HostLook {
    std::filesystem::path assets = "/assets";  // packed beside the page
  };

  explicit PageHost(Config config);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // False, with a message on the console, when SDL has no canvas to draw on.
  bool ok() const;
  const DeviceInfo& device() const;
  const std::filesystem::path& assets() const;
  // The folder the page keeps in the browser's storage (web/pre.js mounts it and stores it).
  static std::filesystem::path documents() { return "/saves"; }
  // What a Platform is made with; the host keeps them until it goes.
  Platform::Host services();
  // Runs a round at each of the page's animation frames from now on; the page goes on after
  // main, and says so when the app ends.
  void run(Platform& platform);
  // Once the loop runs, every input that reaches the game goes to `recorder` too, as a replay's
  // line at the step it came, and the calendar is held at `date`, moving once a round with a
  // "date" line: what a replay of the run is made of.
  using Recorder = std::function<void(long long steps, const std::string& line)>;
  void record(Recorder recorder, std::int64_t date);
  // Steps taken so far by the app being run.
  long long steps() const;
  // Called before each step; true holds the step (the screen stays).
  void setBeforeStep(std::function<bool()> hook);
  // Told once the app has taken a suspend, before the page's store of the saves: a hidden
  // page may run no other round before it goes.
  void setSuspended(std::function<void()> hook);
  // From within the run: goes on with `platform`, a fresh app that replaces the one run so
  // far, from its first step. `leaving`, what the last one showed, fades out under it.
  void drive(Platform& platform, std::shared_ptr<Group> leaving);
  // A platform shown and stepped in the app's place: a watched replay.
  using Over = plat::Over;
  // From within the run (before a step): shows `over` from the next round on.
  void showOver(Over over);
  // Runs the loop ahead by ms of steps at once, each() before every step: how the page's
  // benchmark reaches a game late in its rounds. Nothing before run().
  void fastForward(double ms, const std::function<void()>& each);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
