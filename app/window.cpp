// The game in a window: SDL events in, frames out.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "app/options.h"
#include "frame/app.h"
#include "frame/theme/theme.h"
#include "platform/platform.h"
#include "platform/sdl/draw.h"
#include "platform/sdl/host.h"
#include "screens/screens.h"

namespace vexil {

namespace {

// The documents folder of the desktop: the platform's own place for an app's data.
std::filesystem::path prefPath() {
  char* p = SDL_GetPrefPath("Tavrilon", "Vexil");
  if (!p) return std::filesystem::temp_directory_path() / "vexil";
  std::filesystem::path out = p;
  SDL_free(p);
  return out;
}

// A portrait window that fits the desktop, as tall as comfortable.
void windowSize(const plat::DeviceInfo& device, bool profile, int& w, int& h) {
  SDL_Rect usable{0, 0, 1280, 800};
  SDL_GetDisplayUsableBounds(0, &usable);
  const double aspect = profile ? double(device.screenW) / device.screenH : 320.0 / 568.0;
  h = std::max(480, static_cast<int>(usable.h * 0.9));
  w = static_cast<int>(std::lround(h * aspect));
  if (w > usable.w * 0.9) {
    w = static_cast<int>(usable.w * 0.9);
    h = static_cast<int>(std::lround(w / aspect));
  }
}

bool isBackKey(SDL_Keycode k) {
  return k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK;
}

}  // namespace

int runWindow(const Options& o) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "vexil: cannot start SDL: " << SDL_GetError() << "\n";
    return 1;
  }
  IMG_Init(IMG_INIT_PNG);

  std::FILE* traceFile = nullptr;
  if (!o.trace.empty()) traceFile = std::fopen(o.trace.c_str(), "w");
  plat::Trace trace(traceFile);

  plat::DeviceInfo device = plat::desktopDevice();
  if (o.deviceGiven) {
    device.platform = o.device.platform;
    device.model = o.device.model;
    device.screenW = o.device.screenW;
    device.screenH = o.device.screenH;
  }
  if (o.localeGiven) device.locale = o.device.locale;
  if (o.langGiven) device.language = o.device.language;

  int winW, winH;
  windowSize(device, o.deviceGiven, winW, winH);
  SDL_Window* window =
      SDL_CreateWindow("Vexil", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  if (!window) {
    std::cerr << "vexil: cannot open a window: " << SDL_GetError() << "\n";
    SDL_Quit();
    return 1;
  }
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::cerr << "vexil: cannot draw: " << SDL_GetError() << "\n";
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  int pixW, pixH;
  SDL_GetRendererOutputSize(renderer, &pixW, &pixH);
  if (!o.deviceGiven) {
    // The desktop is a device whose screen is the window, in its real pixels.
    device.screenW = pixW;
    device.screenH = pixH;
  }

  plat::SdlSystem system(traceFile ? &trace : nullptr);
  plat::MixerAudio audio(traceFile ? &trace : nullptr);
  audio.root = o.assets.string();
  plat::Platform::Config config;
  config.device = device;
  config.documents = o.dataDir.empty() ? prefPath() : o.dataDir;
  config.assets = o.assets;
  config.seed = o.seed ? *o.seed : static_cast<std::uint64_t>(std::time(nullptr));
  plat::Platform platform(config, system, audio);
  trace.setClock(&platform.timers());
  if (traceFile) {
    platform.observer = [&](const std::string& event, const nlohmann::json& j) {
      trace.emit(event, j);
    };
  }
  registerFonts(platform.fonts(), o.assets);
  plat::StageRenderer stageRenderer(renderer, platform.images(), platform.fonts());

  App app(platform);
  registerAllScenes(app);
  app.start();

  // The emulated phones run at their own frame rate; the desktop at the display's.
  const bool capped = o.deviceGiven && platform.area().fps < 60;
  const Uint64 frameMs = capped ? 1000 / platform.area().fps : 0;
  const Uint64 t0 = SDL_GetTicks64();
  bool mouseDown = false;
  bool running = true;
  while (running && !system.exitRequested()) {
    const Uint64 frameStart = SDL_GetTicks64();
    SDL_GetRendererOutputSize(renderer, &pixW, &pixH);
    const plat::Viewport vp = plat::letterbox(platform.area().W, platform.area().H, pixW, pixH);
    int winLogicalW, winLogicalH;
    SDL_GetWindowSize(window, &winLogicalW, &winLogicalH);
    const double dpi = winLogicalW > 0 ? double(pixW) / winLogicalW : 1;
    auto toContent = [&](int x, int y, double& cx, double& cy) {
      cx = (x * dpi - vp.offsetX) / vp.scale;
      cy = (y * dpi - vp.offsetY) / vp.scale;
    };
    const double now = static_cast<double>(SDL_GetTicks64() - t0);

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      double cx, cy;
      switch (e.type) {
        case SDL_QUIT:
          running = false;
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.button != SDL_BUTTON_LEFT) break;
          mouseDown = true;
          toContent(e.button.x, e.button.y, cx, cy);
          platform.input().touch(plat::TouchPhase::Began, cx, cy, now);
          break;
        case SDL_MOUSEMOTION:
          if (!mouseDown) break;
          toContent(e.motion.x, e.motion.y, cx, cy);
          platform.input().touch(plat::TouchPhase::Moved, cx, cy, now);
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.button != SDL_BUTTON_LEFT || !mouseDown) break;
          mouseDown = false;
          toContent(e.button.x, e.button.y, cx, cy);
          platform.input().touch(plat::TouchPhase::Ended, cx, cy, now);
          break;
        case SDL_KEYDOWN:
          if (isBackKey(e.key.keysym.sym) && !e.key.repeat) platform.key({"back", true});
          break;
        case SDL_KEYUP:
          if (isBackKey(e.key.keysym.sym)) platform.key({"back", false});
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
            platform.systemEvent(plat::SystemEvent::Suspend);
          else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
            platform.systemEvent(plat::SystemEvent::Resume);
          break;
        default:
          break;
      }
    }
    if (!running || system.exitRequested()) break;
    platform.frame(now);
    system.showPendingAlerts(window);

    const auto bg = platform.stage().background();
    SDL_SetRenderDrawColor(renderer, Uint8(bg.r * 255), Uint8(bg.g * 255), Uint8(bg.b * 255), 255);
    SDL_RenderClear(renderer);
    stageRenderer.draw(platform.stage(), vp);
    SDL_RenderPresent(renderer);
    if (o.exitAfterFirstFrame) {
      std::printf("first frame\n");
      std::fflush(stdout);
      break;
    }

    if (capped) {
      const Uint64 spent = SDL_GetTicks64() - frameStart;
      if (spent < frameMs) SDL_Delay(static_cast<Uint32>(frameMs - spent));
    }
  }

  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  IMG_Quit();
  SDL_Quit();
  if (traceFile) std::fclose(traceFile);
  return 0;
}

}  // namespace vexil
