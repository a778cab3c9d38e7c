/*
 * Provides host services through SDL and the C library, describes the machine, and opens the
 * window with its renderer. Device facts start from what SDL reports, and a profile or a requested
 * locale is laid over them. The screen then either takes its window's shape from the profile or
 * writes its own pixel size back into the device.
 */
#include "platform/media/system.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace plat {

std::int64_t SdlSystem::wallSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

void SdlSystem::setFullscreen(bool on) {
  if (window) SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

CalendarDay SdlSystem::localDay(std::int64_t unixSeconds) const {
  return calendarDay(unixSeconds, true);
}

void SdlSystem::console(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Flushed per line so that output sent to a pipe or file shows up at once.
  std::fflush(stdout);
  if (trace_) trace_->emit("console", {{"text", line}});
}

bool SdlSystem::openable(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 ||
         url.rfind("market://", 0) == 0 || url.rfind("itms-apps://", 0) == 0;
}

void SdlSystem::openUrl(const std::string& url) {
  // Traced before the check, so a refused address is recorded too.
  if (trace_) trace_->emit("url", {{"url", url}});
  if (!openable(url) || SDL_OpenURL(url.c_str()) != 0)
    std::fprintf(stderr, "url: cannot open %s\n", url.c_str());
}

void SdlSystem::requestExit() {
  // Repeated requests leave a single exit in the trace.
  if (exit_) return;
  exit_ = true;
  if (trace_) trace_->emit("exit");
}

DeviceInfo desktopDevice() {
  DeviceInfo d;
  const std::string p = SDL_GetPlatform();
  if (p == "Windows")
    d.platform = "windows";
  else if (p == "Mac OS X")
    d.platform = "macos";
  else if (p == "iOS")
    d.platform = "ios";
  else if (p == "Android")
    d.platform = "android";
  else {
    d.platform = p;
    // The unsigned char parameter matters: tolower is undefined for negative values.
    std::transform(d.platform.begin(), d.platform.end(), d.platform.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  d.model = "Desktop";
  // These stand when SDL reports no preferred locale.
  d.locale = "en_US";
  d.language = "en";
  if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
    if (locales[0].language) {
      d.language = locales[0].language;
      // "pt" with country "BR" gives "pt_BR"; without a country the locale is just "pt".
      d.locale = d.language;
      if (locales[0].country) d.locale += std::string("_") + locales[0].country;
    }
    SDL_free(locales);
  }
  return d;
}

namespace {

// A portrait window that fits the desktop, as tall as comfortable.
void windowSize(const DeviceInfo& device, bool profile, int& w, int& h) {
  // The preset size serves when SDL cannot give the display's bounds.
  SDL_Rect usable{0, 0, 1280, 800};
  SDL_GetDisplayUsableBounds(0, &usable);
  const double aspect = profile ? double(device.screenW) / device.screenH : 320.0 / 568.0;
  // With 1280 x 800 usable and no profile, h is 720 and w 406. A profile twice as wide as tall
  // would need 1440, over the 1152 allowed, so it becomes 1152 x 576. The 480 minimum is applied
  // before that width limit, so the final height can be lower.
  h = std::max(480, static_cast<int>(usable.h * 0.9));
  w = static_cast<int>(std::lround(h * aspect));
  if (w > usable.w * 0.9) {
    w = static_cast<int>(usable.w * 0.9);
    h = static_cast<int>(std::lround(w / aspect));
  }
}

}  // namespace

SdlScreen::SdlScreen(const std::string& title, DeviceInfo& device, bool profile) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "window: cannot start SDL: " << SDL_GetError() << "\n";
    return;
  }
  // Set only once SDL is up, so the destructor knows whether to shut it down; a later failure
  // returns with renderer_ null, which makes ok() false.
  started_ = true;
  IMG_Init(IMG_INIT_PNG);
  int winW, winH;
  windowSize(device, profile, winW, winH);
  window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  if (!window_) {
    std::cerr << "window: cannot open one: " << SDL_GetError() << "\n";
    return;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::cerr << "window: cannot draw: " << SDL_GetError() << "\n";
    return;
  }
  if (!profile) {
    int pixW, pixH;
    // Asked of the renderer, since on a high-density display the window's size in points is
    // smaller.
    SDL_GetRendererOutputSize(renderer_, &pixW, &pixH);
    device.screenW = pixW;
    device.screenH = pixH;
  }
}

SdlScreen::~SdlScreen() {
  // The renderer goes before the window it draws to, and both before SDL itself.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (!started_) return;
  IMG_Quit();
  SDL_Quit();
}

DeviceInfo deviceFor(const std::optional<DeviceInfo>& profile,
                     const std::optional<std::string>& locale,
                     const std::optional<std::string>& language) {
  DeviceInfo device = desktopDevice();
  // Locale and language are not taken from the profile: they stay the machine's unless given
  // below.
  if (profile) {
    device.platform = profile->platform;
    device.model = profile->model;
    device.screenW = profile->screenW;
    device.screenH = profile->screenH;
  }
  if (locale) device.locale = *locale;
  if (language) device.language = *language;
  return device;
}

}  // namespace plat
