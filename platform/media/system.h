// What the window and the page ask of SDL alike: console lines, addresses opened, full screen,
// the calendar and the machine's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/device.h"
#include "platform/services.h"
#include "platform/trace.h"

struct SDL_Renderer;
struct SDL_Window;

namespace plat {

// The host services both SDL backends share; each backend adds its own alerts and connects.
class SdlSystem : public System {
 public:
  explicit SdlSystem(Trace* trace) : trace_(trace) {}
  void console(const std::string& line) override;
  void openUrl(const std::string& url) override;
  void requestExit() override;
  bool exitRequested() const override { return exit_; }
  std::int64_t unixSeconds() const override { return wallSeconds(); }
  // The wall clock, whatever the game is shown.
  static std::int64_t wallSeconds();
  void setFullscreen(bool on) override;
  CalendarDay localDay(std::int64_t unixSeconds) const override;

  // The window that goes full screen.
  SDL_Window* window = nullptr;

 protected:
  Trace* trace() const { return trace_; }
  // Only web and store addresses are opened: anything else could start a program.
  static bool openable(const std::string& url);

 private:
  Trace* trace_;
  bool exit_ = false;
};

// What SDL knows of the machine, as the game asks it: platform, locale and language.
DeviceInfo desktopDevice();

// The device a backend runs as: the machine as SDL knows it, or the phone `profile` names,
// with the locale and language asked for.
DeviceInfo deviceFor(const std::optional<DeviceInfo>& profile,
                     const std::optional<std::string>& locale,
                     const std::optional<std::string>& language);

// SDL as a backend with a window starts it: video, audio, events and PNG loading, and a
// portrait window with its renderer, as tall as the display allows comfortably (the profile's
// shape when there is one). All of it ends with this, so it goes after what draws or plays.
class SdlScreen {
 public:
  // Not ok(), with the reason on stderr, when SDL, the window or its renderer cannot be had.
  // Without a profile the device's screen becomes the window's, in its real pixels.
  SdlScreen(const std::string& title, DeviceInfo& device, bool profile);
  ~SdlScreen();
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;

  bool ok() const { return renderer_ != nullptr; }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  bool started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace plat
