#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/device.h"
#include "platform/platform.h"

namespace plat {

// The real backend: a window with its renderer, SDL_mixer channels, message boxes and the
// desktop's preferences, driving a Platform frame by frame.
class WindowHost {
 public:
  struct Config {
    std::optional<DeviceInfo> device;  // an emulated phone; none: the desktop itself
    std::optional<std::string> locale, language;
    std::filesystem::path documents;  // empty: the platform's own place for the app
    std::filesystem::path assets;
    std::uint64_t seed = 1;
    std::string traceFile;  // empty: no trace
    bool exitAfterFirstFrame = false;
  };

  explicit WindowHost(Config config);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // False, with a message on stderr, when there is no window to be had.
  bool ok() const;
  Platform& platform();

  // Runs frames until the app or the player ends it; gives the process's exit status.
  int run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
