// The window backend: SDL events in, fixed steps and frames out.
#include "platform/sdl/window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

#include "platform/script.h"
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

// The game's name of a key, or null for one it does not use.
const char* keyName(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
      return "back";
    case SDLK_p:
    case SDLK_SPACE:
      return "pause";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return (k.mod & KMOD_ALT) ? "fullscreen" : "enter";
    case SDLK_F11:
      return "fullscreen";
    default:
      return nullptr;
  }
}

// One round of the loop at a time: the window runs them back to back, a browser at each of its
// animation frames.
class Loop {
 public:
  Loop(SDL_Window* window, SDL_Renderer* renderer, SdlSystem& system, TtfFontLibrary& fonts,
       bool exitAfterFirstFrame, Platform& platform, ReplayWriter* recording,
       std::vector<SyntheticInput> synthetic, std::vector<ReplayInput> replay)
      : window_(window),
        renderer_(renderer),
        system_(system),
        exitAfterFirstFrame_(exitAfterFirstFrame),
        platform_(platform),
        stageRenderer_(renderer, platform.images(), fonts),
        stepper_(platform.area().fps, Stepper::kWindowCatchUpMs),
        recording_(recording && recording->isOpen() ? recording : nullptr),
        synthetic_(std::move(synthetic)),
        replay_(std::move(replay)) {
    system_.replaying = !replay_.empty();
    if (recording_) {
      system_.onAnswered = [this](int button) { record("alert " + std::to_string(button)); };
    }
    // The first step is due at once, so the window shows the game as soon as it opens; the
    // grid of step times stays the headless one.
    stepper_.elapse(stepper_.stepTime(1));
    last_ = SDL_GetTicks64();
#ifdef __EMSCRIPTEN__
    // A hidden page gets no more animation frames: the app hears of it at once, not when
    // the page comes back.
    SDL_AddEventWatch(&Loop::watch, this);
    // Steps taken within the catch-up cap, so that none of the time is dropped.
    web::setFastForward([this](double ms, const std::function<void()>& each) {
      for (double left = ms; left > 0; left -= 100) {
        stepper_.elapse(std::min(100.0, left));
        while (stepper_.due()) {
          each();
          platform_.frame(stepper_.step());
        }
      }
    });
#endif
  }
  ~Loop() {
    system_.onAnswered = nullptr;
#ifdef __EMSCRIPTEN__
    web::setFastForward(nullptr);
    SDL_DelEventWatch(&Loop::watch, this);
#endif
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Events, the steps that are due, alerts and a frame; false when the run is over.
  bool round();
  // Whether a replay has reached its end.
  bool replayEnded() const {
    return replayEnded_;
  }
  // Steps taken so far.
  long long steps() const {
    return stepper_.steps();
  }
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
  // Each finger down, by SDL's id, as the platform's touch id; the mouse is touch 0.
  std::map<SDL_FingerID, int> fingers_;
  int nextFinger_ = 1;
  ReplayWriter* recording_;
  std::vector<SyntheticInput> synthetic_;
  size_t nextSynthetic_ = 0;
  std::vector<ReplayInput> replay_;
  size_t nextReplay_ = 0;
  bool replayEnded_ = false;

  // A replay's input, each at the step it was recorded at.
  void playReplay() {
    for (; nextReplay_ < replay_.size() && replay_[nextReplay_].step <= stepper_.steps();
         ++nextReplay_) {
      const ReplayInput& in = replay_[nextReplay_];
      if (in.verb == "touch") {
        platform_.input().touch(touchPhaseNamed(in.word), in.x, in.y, platform_.now(), in.id);
      } else if (in.verb == "focus") {
        platform_.focusChanged(in.word == "gained");
      } else if (in.verb == "key") {
        platform_.key({in.word, in.word2 == "down"});
      } else if (in.verb == "suspend" || in.verb == "resume") {
        platform_.systemEvent(in.verb == "suspend" ? SystemEvent::Suspend : SystemEvent::Resume);
      } else if (in.verb == "alert") {
        system_.replayAnswers.push_back(static_cast<int>(in.number));
      } else if (in.verb == "date") {
        system_.heldDate = in.number;
      } else if (in.verb == "state") {
        replayEnded_ = true;
        return;
      }
    }
  }

  // Made-up input goes through SDL's queue like a player's.
  void pushSynthetic(const Viewport& vp, double dpi) {
    for (;
         nextSynthetic_ < synthetic_.size() && synthetic_[nextSynthetic_].step <= stepper_.steps();
         ++nextSynthetic_) {
      const SyntheticInput& in = synthetic_[nextSynthetic_];
      using Kind = SyntheticInput::Kind;
      const int x = static_cast<int>(std::lround((in.x * vp.scale + vp.offsetX) / dpi));
      const int y = static_cast<int>(std::lround((in.y * vp.scale + vp.offsetY) / dpi));
      SDL_Event e{};
      switch (in.kind) {
        case Kind::MouseDown:
        case Kind::MouseUp:
          e.type = in.kind == Kind::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
          e.button.button = SDL_BUTTON_LEFT;
          e.button.x = x;
          e.button.y = y;
          break;
        case Kind::MouseMove:
          e.type = SDL_MOUSEMOTION;
          e.motion.x = x;
          e.motion.y = y;
          break;
        case Kind::KeyDown:
        case Kind::KeyUp:
          e.type = in.kind == Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
          e.key.keysym.sym = SDL_GetKeyFromName(in.key.c_str());
          e.key.keysym.mod = in.alt ? KMOD_LALT : KMOD_NONE;
          break;
        case Kind::Minimize:
        case Kind::Restore:
          e.type = SDL_WINDOWEVENT;
          e.window.event =
              in.kind == Kind::Minimize ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
          break;
        case Kind::Close:
          e.type = SDL_QUIT;
          break;
      }
      SDL_PushEvent(&e);
    }
  }

  // Input goes into the replay at the step it reaches the game.
  void record(const std::string& command) {
    if (recording_) recording_->command(stepper_.steps(), command);
  }
  void touch(TouchPhase phase, double x, double y, int id = 0) {
    record(std::string("touch ") + touchPhaseName(phase) + " " + scriptNumber(x) + " " +
           scriptNumber(y) + (id ? " " + std::to_string(id) : ""));
    platform_.input().touch(phase, x, y, platform_.now(), id);
  }
  void focus(bool gained) {
    record(gained ? "focus gained" : "focus lost");
    platform_.focusChanged(gained);
  }
  void key(const char* name, bool down) {
    record(std::string("key ") + name + (down ? " down" : " up"));
    platform_.key({name, down});
  }
  void systemEvent(SystemEvent e) {
    record(e == SystemEvent::Suspend ? "suspend" : "resume");
    platform_.systemEvent(e);
  }
  // A recorded run's calendar moves once a round, before its input, as the replay's does.
  void sampleDate() {
    if (!recording_) return;
    const std::int64_t now = SdlSystem::wallSeconds();
    if (system_.heldDate && *system_.heldDate == now) return;
    system_.heldDate = now;
    record("date " + std::to_string(now));
  }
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
  auto toContent = [&](double x, double y, double& cx, double& cy) {
    cx = (x * dpi - vp.offsetX) / vp.scale;
    cy = (y * dpi - vp.offsetY) / vp.scale;
  };

  // Input is stamped with the platform clock: the time of the last step, as headless.
  bool running = true;
  pushSynthetic(vp, dpi);
  sampleDate();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    double cx, cy;
    // A replay plays its own input; the watcher can only close the window.
    if (!replay_.empty() && e.type != SDL_QUIT) continue;
    switch (e.type) {
      case SDL_QUIT:
        running = false;
        break;
      // SDL makes mouse events from touches as well: a touch counts once, as its finger.
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        auto f = fingers_.find(e.tfinger.fingerId);
        TouchPhase phase = TouchPhase::Moved;
        if (e.type == SDL_FINGERDOWN) {
          phase = TouchPhase::Began;
          if (f == fingers_.end()) f = fingers_.emplace(e.tfinger.fingerId, nextFinger_++).first;
        } else if (f == fingers_.end()) {
          break;  // a finger that went down before the window had it
        } else if (e.type == SDL_FINGERUP) {
          phase = TouchPhase::Ended;
        }
        const int id = f->second;
        if (phase == TouchPhase::Ended) fingers_.erase(f);
        toContent(e.tfinger.x * winLogicalW, e.tfinger.y * winLogicalH, cx, cy);
        touch(phase, cx, cy, id);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
        mouseDown_ = true;
        toContent(e.button.x, e.button.y, cx, cy);
        touch(TouchPhase::Began, cx, cy);
        break;
      case SDL_MOUSEMOTION:
        if (!mouseDown_ || e.motion.which == SDL_TOUCH_MOUSEID) break;
        toContent(e.motion.x, e.motion.y, cx, cy);
        touch(TouchPhase::Moved, cx, cy);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_ ||
            e.button.which == SDL_TOUCH_MOUSEID)
          break;
        mouseDown_ = false;
        toContent(e.button.x, e.button.y, cx, cy);
        touch(TouchPhase::Ended, cx, cy);
        break;
      case SDL_KEYDOWN:
        if (const char* name = keyName(e.key.keysym); name && !e.key.repeat) key(name, true);
        break;
      case SDL_KEYUP:
        if (const char* name = keyName(e.key.keysym)) key(name, false);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
          systemEvent(SystemEvent::Suspend);
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
          systemEvent(SystemEvent::Resume);
        // A window behind another one plays no game on its own; in the browser these come
        // from the page's blur and focus.
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
          focus(false);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
          focus(true);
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
  while (stepper_.due() && !system_.exitRequested()) {
    playReplay();
    if (replayEnded_) break;
    platform.frame(stepper_.step());
  }
  playReplay();
  // A message box holds the loop; the time it takes is capped at the next round.
  system_.showPendingAlerts(window_);

  // A still screen is neither drawn nor presented again: the window keeps its last frame.
  if (stageRenderer_.changed(platform.stage(), vp) || !shown_) {
    stageRenderer_.draw(platform.stage(), vp);
    SDL_RenderPresent(renderer_);
    shown_ = true;
  }
  if (replayEnded_) return false;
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
  ReplayWriter recording;
  std::function<nlohmann::json()> appState;
  std::vector<ReplayInput> replay;
  nlohmann::json endState;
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
  m.system->window = m.window;
  // The window manager shows the game's icon; without it, its generic one.
  if (SDL_Surface* icon = IMG_Load((m.config.assets / "icons" / "128.png").string().c_str())) {
    SDL_SetWindowIcon(m.window, icon);
    SDL_FreeSurface(icon);
  }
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
  return documentsFor(impl_->config);
}

std::filesystem::path WindowHost::documentsFor(const Config& c) {
  return c.documents.empty() ? prefPath(c.prefOrg, c.prefApp) : c.documents;
}

void WindowHost::refuse(const std::string& title, const std::string& message) {
  std::cerr << message << "\n";
  // Without video SDL only tries the desktop's helper programs, which may not be there.
  const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) != 0)
    std::cerr << "window: cannot show the alert: " << SDL_GetError() << "\n";
  if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Platform::Host WindowHost::services() {
  return {*impl_->system, *impl_->audio, *impl_->fonts};
}

Trace* WindowHost::trace() {
  return impl_->traceFile ? impl_->trace.get() : nullptr;
}

bool WindowHost::record(const std::filesystem::path& file, const ReplayHeader& header) {
  Impl& m = *impl_;
  if (!m.ok || !m.recording.open(file, header)) return false;
  m.system->heldDate = header.date;
  return true;
}

void WindowHost::setAppState(std::function<nlohmann::json()> state) {
  impl_->appState = std::move(state);
}

void WindowHost::replay(std::vector<ReplayInput> inputs, std::int64_t date) {
  impl_->replay = std::move(inputs);
  if (impl_->system) impl_->system->heldDate = date;
}

const nlohmann::json& WindowHost::endState() const {
  return impl_->endState;
}

int WindowHost::run(Platform& platform) {
  Impl& m = *impl_;
  if (!m.ok) return 1;
  [[maybe_unused]] const bool replaying = !m.replay.empty();
  m.loop = std::make_unique<Loop>(m.window, m.renderer, *m.system, *m.fonts,
                                  m.config.exitAfterFirstFrame, platform, &m.recording,
                                  m.config.synthetic, std::move(m.replay));
#ifdef __EMSCRIPTEN__
  // The browser calls each round from its animation frame; the page goes on after main. An
  // exception out of a round ends in std::terminate, as it would under main on a desktop.
  emscripten_set_main_loop_arg(
      [](void* loop) noexcept {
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
  if (m.recording.isOpen() || replaying) {
    // The run ends as a script's `state` line would show it, saves caught up.
    platform.writer().flush();
    m.endState = stateLine(platform, m.appState ? m.appState() : nlohmann::json::object());
    if (m.recording.isOpen()) m.recording.finish(m.loop->steps(), m.endState);
  }
  m.loop.reset();
  return 0;
#endif
}

}  // namespace plat
