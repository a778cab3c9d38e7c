// The window backend: SDL events in, fixed steps and frames out.
#include "platform/sdl/window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "platform/sdl/draw.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/host.h"
#include "platform/stepper.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/web/page.h"
#endif

namespace plat {

namespace {

// The documents folder of the desktop: the platform's own place for an app's data.
std::filesystem::path prefPath(const std::string& org, const std::string& app) {
  char* p = SDL_GetPrefPath(org.c_str(), app.c_str());
  if (!p) return std::filesystem::temp_directory_path() / app;
  std::filesystem::path out = p;
  SDL_free(p);
  return out;
}

// A portrait window that fits the desktop, as tall as comfortable.
void windowSize(const DeviceInfo& device, bool profile, int& w, int& h) {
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

// One round of the loop at a time: the window runs them back to back, a browser at each of its
// animation frames.
class Loop {
 public:
  Loop(SDL_Window* window, SDL_Renderer* renderer, SdlSystem& system, TtfFontLibrary& fonts,
       bool exitAfterFirstFrame, Platform& platform)
      : window_(window),
        renderer_(renderer),
        system_(system),
        exitAfterFirstFrame_(exitAfterFirstFrame),
        platform_(platform),
        stageRenderer_(renderer, platform.images(), fonts),
        stepper_(platform.area().fps, Stepper::kWindowCatchUpMs) {
    // The first step is due at once, so the window shows the game as soon as it opens; the
    // grid of step times stays the headless one.
    stepper_.elapse(stepper_.stepTime(1));
    last_ = SDL_GetTicks64();
#ifdef __EMSCRIPTEN__
    // A hidden page gets no more animation frames: the app hears of it at once, not when
    // the page comes back.
    SDL_AddEventWatch(&Loop::watch, this);
#endif
  }
  ~Loop() {
#ifdef __EMSCRIPTEN__
    SDL_DelEventWatch(&Loop::watch, this);
#endif
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Events, the steps that are due, alerts and a frame; false when the run is over.
  bool round();
  // Real time left until the next step is due.
  TimeMs untilNext() const {
    return stepper_.untilNext() - static_cast<TimeMs>(SDL_GetTicks64() - last_);
  }

 private:
#ifdef __EMSCRIPTEN__
  static int watch(void* self, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT) return 0;
    Platform& platform = static_cast<Loop*>(self)->platform_;
    if (e->window.event == SDL_WINDOWEVENT_HIDDEN)
      platform.systemEvent(SystemEvent::Suspend);
    else if (e->window.event == SDL_WINDOWEVENT_SHOWN)
      platform.systemEvent(SystemEvent::Resume);
    return 0;
  }
#endif

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SdlSystem& system_;
  bool exitAfterFirstFrame_;
  Platform& platform_;
  // The renderer's textures must go before the renderer does, at the end of the run.
  StageRenderer stageRenderer_;
  // The headless runner's steps: the same inputs at the same step times make the same game.
  Stepper stepper_;
  Uint64 last_ = 0;
  bool mouseDown_ = false;
  bool shown_ = false;  // the window shows the last frame drawn
};

bool Loop::round() {
  Platform& platform = platform_;
  if (system_.exitRequested()) return false;
  int pixW, pixH;
  SDL_GetRendererOutputSize(renderer_, &pixW, &pixH);
  const Viewport vp = letterbox(platform.area().W, platform.area().H, pixW, pixH);
  int winLogicalW, winLogicalH;
  SDL_GetWindowSize(window_, &winLogicalW, &winLogicalH);
  const double dpi = winLogicalW > 0 ? double(pixW) / winLogicalW : 1;
  auto toContent = [&](int x, int y, double& cx, double& cy) {
    cx = (x * dpi - vp.offsetX) / vp.scale;
    cy = (y * dpi - vp.offsetY) / vp.scale;
  };

  // Input is stamped with the platform clock: the time of the last step, as headless.
  bool running = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    double cx, cy;
    switch (e.type) {
      case SDL_QUIT:
        running = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        mouseDown_ = true;
        toContent(e.button.x, e.button.y, cx, cy);
        platform.input().touch(TouchPhase::Began, cx, cy, platform.now());
        break;
      case SDL_MOUSEMOTION:
        if (!mouseDown_) break;
        toContent(e.motion.x, e.motion.y, cx, cy);
        platform.input().touch(TouchPhase::Moved, cx, cy, platform.now());
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        toContent(e.button.x, e.button.y, cx, cy);
        platform.input().touch(TouchPhase::Ended, cx, cy, platform.now());
        break;
      case SDL_KEYDOWN:
        if (isBackKey(e.key.keysym.sym) && !e.key.repeat) platform.key({"back", true});
        break;
      case SDL_KEYUP:
        if (isBackKey(e.key.keysym.sym)) platform.key({"back", false});
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
          platform.systemEvent(SystemEvent::Suspend);
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
          platform.systemEvent(SystemEvent::Resume);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          shown_ = false;
        break;
      default:
        break;
    }
  }
  if (!running || system_.exitRequested()) return false;

  const Uint64 t = SDL_GetTicks64();
#ifdef __EMSCRIPTEN__
  // The page's dialog stands for the desktop's message box, which holds the loop: no time
  // passes for the game while one is open.
  if (!system_.alertOpen()) stepper_.elapse(static_cast<TimeMs>(t - last_));
#else
  stepper_.elapse(static_cast<TimeMs>(t - last_));
#endif
  last_ = t;
  while (stepper_.due() && !system_.exitRequested()) platform.frame(stepper_.step());
  // A message box holds the loop; the time it takes is capped at the next round.
  system_.showPendingAlerts(window_);

  // A still screen is neither drawn nor presented again: the window keeps its last frame.
  if (stageRenderer_.changed(platform.stage(), vp) || !shown_) {
    stageRenderer_.draw(platform.stage(), vp);
    SDL_RenderPresent(renderer_);
    shown_ = true;
  }
  if (exitAfterFirstFrame_ && stepper_.steps() > 0) {
    std::printf("first frame\n");
    std::fflush(stdout);
    return false;
  }
  return true;
}

}  // namespace

struct WindowHost::Impl {
  Config config;
  bool ok = false;
  DeviceInfo device;
  std::FILE* traceFile = nullptr;
  std::unique_ptr<Trace> trace;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlSystem> system;
  std::unique_ptr<MixerAudio> audio;
  std::unique_ptr<TtfFontLibrary> fonts;
  std::unique_ptr<Loop> loop;
};

WindowHost::WindowHost(Config config) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.config = std::move(config);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "window: cannot start SDL: " << SDL_GetError() << "\n";
    return;
  }
  IMG_Init(IMG_INIT_PNG);
  if (!m.config.traceFile.empty()) m.traceFile = std::fopen(m.config.traceFile.c_str(), "w");
  m.trace = std::make_unique<Trace>(m.traceFile);
  Trace* trace = m.traceFile ? m.trace.get() : nullptr;

  DeviceInfo& device = m.device;
  device = desktopDevice();
  const bool profile = m.config.device.has_value();
  if (profile) {
    device.platform = m.config.device->platform;
    device.model = m.config.device->model;
    device.screenW = m.config.device->screenW;
    device.screenH = m.config.device->screenH;
  }
  if (m.config.locale) device.locale = *m.config.locale;
  if (m.config.language) device.language = *m.config.language;

  int winW, winH;
  windowSize(device, profile, winW, winH);
  m.window =
      SDL_CreateWindow(m.config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW,
                       winH, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  if (!m.window) {
    std::cerr << "window: cannot open one: " << SDL_GetError() << "\n";
    return;
  }
  m.renderer =
      SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
  if (!m.renderer) {
    std::cerr << "window: cannot draw: " << SDL_GetError() << "\n";
    return;
  }
  int pixW, pixH;
  SDL_GetRendererOutputSize(m.renderer, &pixW, &pixH);
  if (!profile) {
    // The desktop is a device whose screen is the window, in its real pixels.
    device.screenW = pixW;
    device.screenH = pixH;
  }
  m.system = std::make_unique<SdlSystem>(trace);
  m.audio = std::make_unique<MixerAudio>(trace);
  m.audio->root = m.config.assets.string();
  m.fonts = std::make_unique<TtfFontLibrary>();
  m.ok = true;
}

WindowHost::~WindowHost() {
  Impl& m = *impl_;
  m.loop.reset();
  m.fonts.reset();
  m.audio.reset();
  if (m.renderer) SDL_DestroyRenderer(m.renderer);
  if (m.window) SDL_DestroyWindow(m.window);
  IMG_Quit();
  SDL_Quit();
  if (m.traceFile) std::fclose(m.traceFile);
}

bool WindowHost::ok() const {
  return impl_->ok;
}

const DeviceInfo& WindowHost::device() const {
  return impl_->device;
}

std::filesystem::path WindowHost::documents() const {
  const Config& c = impl_->config;
  return c.documents.empty() ? prefPath(c.prefOrg, c.prefApp) : c.documents;
}

Platform::Host WindowHost::services() {
  return {*impl_->system, *impl_->audio, *impl_->fonts};
}

Trace* WindowHost::trace() {
  return impl_->traceFile ? impl_->trace.get() : nullptr;
}

int WindowHost::run(Platform& platform) {
  Impl& m = *impl_;
  if (!m.ok) return 1;
  m.loop = std::make_unique<Loop>(m.window, m.renderer, *m.system, *m.fonts,
                                  m.config.exitAfterFirstFrame, platform);
#ifdef __EMSCRIPTEN__
  // The browser calls each round from its animation frame; the page goes on after main.
  emscripten_set_main_loop_arg(
      [](void* loop) {
        if (static_cast<Loop*>(loop)->round()) return;
        emscripten_cancel_main_loop();
        web::ended();
      },
      m.loop.get(), 0, 0);
  return 0;
#else
  while (m.loop->round()) {
    // The game moves only in steps: nothing new to draw before the next one is due.
    // Input wakes the loop early, so that a press shows at once.
    const TimeMs wait = m.loop->untilNext();
    if (wait >= 1) SDL_WaitEventTimeout(nullptr, static_cast<int>(wait));
  }
  m.loop.reset();
  return 0;
#endif
}

}  // namespace plat
