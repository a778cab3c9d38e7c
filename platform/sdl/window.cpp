// The window backend: SDL events in, fixed steps and frames out.
#include "platform/sdl/window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "engine/stepper.h"
#include "platform/media/audio.h"
#include "platform/media/draw.h"
#include "platform/media/events.h"
#include "platform/media/fonts.h"
#include "platform/media/leaving.h"
#include "platform/media/over.h"
#include "platform/script.h"
#include "platform/sdl/system.h"

namespace plat {

namespace {

// Where the handler of a signal to end writes, for the thread that hears it; -1 while none.
std::atomic<int> endSignalPipe{-1};

extern "C" void onEndSignal(int) {
  const int saved = errno;
  const char wake = 1;
  const int fd = endSignalPipe.load();
  if (fd >= 0) {
    // A full pipe already holds a wake, which is all the thread needs.
    [[maybe_unused]] const auto n = ::write(fd, &wake, 1);
  }
  errno = saved;
}

// The documents folder of the desktop: the platform's own place for an app's data.
std::filesystem::path prefPath(const std::string& org, const std::string& app) {
  char* p = SDL_GetPrefPath(org.c_str(), app.c_str());
  if (!p) return std::filesystem::temp_directory_path() / app;
  std::filesystem::path out = p;
  SDL_free(p);
  return out;
}

// One round of the loop at a time, run back to back.
class Loop : SdlInput::Sink {
 public:
  Loop(SDL_Window* window, SDL_Renderer* renderer, WindowSystem& system, TtfFontLibrary& fonts,
       bool exitAfterFirstFrame, Platform& platform, ReplayWriter* recording,
       std::vector<SyntheticInput> synthetic, std::vector<ReplayInput> replay)
      : window_(window),
        renderer_(renderer),
        system_(system),
        exitAfterFirstFrame_(exitAfterFirstFrame),
        fonts_(fonts),
        platform_(&platform),
        stageRenderer_(std::make_unique<StageRenderer>(renderer, platform.images(), fonts)),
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
  }
  ~Loop() override { system_.onAnswered = nullptr; }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Events, the steps that are due, alerts and a frame; false when the run is over.
  bool round();
  // Goes on with a fresh app from its first step; `leaving`, the screen the last one showed,
  // fades out under it as a scene change's does.
  void drive(Platform& platform, std::shared_ptr<Group> leaving) {
    platform_ = &platform;
    stageRenderer_.reset();
    stageRenderer_ = std::make_unique<StageRenderer>(renderer_, platform.images(), fonts_);
    stepper_ = Stepper(platform.area().fps, Stepper::kWindowCatchUpMs);
    stepper_.elapse(stepper_.stepTime(1));
    last_ = SDL_GetTicks64();
    shown_ = false;
    leaving_.start(platform, std::move(leaving), last_);
  }
  Platform& platform() { return *platform_; }
  std::function<bool()> beforeStep;
  void showOver(Over over) {
    over_ = std::make_unique<OverShown>(std::move(over), renderer_, fonts_);
  }
  // Whether a replay has reached its end.
  bool replayEnded() const { return replayEnded_; }
  // Why a replay stopped before its end: input the run could not have been given.
  const std::string& replayError() const { return replayError_; }
  // Steps taken so far.
  long long steps() const { return stepper_.steps(); }
  // Whole milliseconds of real time left until the next step is due, rounded up.
  int untilNext() const {
    if (over_) return over_->untilNext();
    // A held step is asked for again a step's time later.
    if (held_) return static_cast<int>(std::ceil(stepper_.stepTime(1)));
    return stepper_.wholeMsUntilNext() - static_cast<int>(SDL_GetTicks64() - last_);
  }

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  WindowSystem& system_;
  bool exitAfterFirstFrame_;
  TtfFontLibrary& fonts_;
  Platform* platform_;
  // The renderer's textures must go before the renderer does, at the end of the run.
  std::unique_ptr<StageRenderer> stageRenderer_;
  LeavingScreen leaving_;
  // What is shown over the app, and its own renderer and steps.
  std::unique_ptr<OverShown> over_;
  bool held_ = false;  // the last step due was held
  // A round of what is shown over the app; false when the window closes.
  bool overRound();
  // The headless runner's steps: the same inputs at the same step times make the same game.
  Stepper stepper_;
  Uint64 last_ = 0;
  SdlInput input_;
  ReplayWriter* recording_;
  std::vector<SyntheticInput> synthetic_;
  size_t nextSynthetic_ = 0;
  std::vector<ReplayInput> replay_;
  size_t nextReplay_ = 0;
  bool replayEnded_ = false;
  std::string replayError_;

  // A replay's input, each at the step it was recorded at.
  void playReplay() {
    for (; nextReplay_ < replay_.size() && replay_[nextReplay_].step <= stepper_.steps();
         ++nextReplay_) {
      const ReplayInput& in = replay_[nextReplay_];
      if (in.verb == "touch") {
        platform_->input().touch(touchPhaseNamed(in.word), in.x, in.y, platform_->now(), in.id);
      } else if (in.verb == "focus") {
        platform_->focusChanged(in.word == "gained");
      } else if (in.verb == "key") {
        platform_->key({in.word, in.word2 == "down"});
      } else if (in.verb == "suspend" || in.verb == "resume") {
        platform_->systemEvent(in.verb == "suspend" ? SystemEvent::Suspend : SystemEvent::Resume);
      } else if (in.verb == "alert") {
        // As the headless runner does: an answer is for an alert that is open, and one of its
        // buttons.
        const auto& open = system_.pending();
        const std::size_t k = system_.replayAnswers.size();
        if (k >= open.size() || in.number < 1 ||
            in.number > static_cast<std::int64_t>(open[k].buttons.size())) {
          replayError_ = "at step " + std::to_string(in.step) + ": alert: " +
                         (k >= open.size() ? std::string("no alert is open")
                                           : "no button " + std::to_string(in.number));
          replayEnded_ = true;
          return;
        }
        system_.replayAnswers.push_back(static_cast<int>(in.number));
        // Answered at the step it was recorded at, before the next one.
        system_.showPendingAlerts(window_);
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
  void touch(TouchPhase phase, double x, double y, int id) override {
    record(touchLine(phase, x, y, id));
    platform_->input().touch(phase, x, y, platform_->now(), id);
  }
  void focus(bool gained) override {
    record(gained ? "focus gained" : "focus lost");
    platform_->focusChanged(gained);
  }
  void key(const char* name, bool down) override {
    // What the player types is no input of the game's, and stays out of its replay.
    if (std::string(name) != "erase") record(std::string("key ") + name + (down ? " down" : " up"));
    platform_->key({name, down});
  }
  void text(const std::string& t) override { platform_->text(t); }
  bool typing() const override { return platform_->typing(); }
  void systemEvent(SystemEvent e) override {
    record(e == SystemEvent::Suspend ? "suspend" : "resume");
    platform_->systemEvent(e);
  }
  // A recorded run's calendar moves once a round, before its input, as the replay's does.
  void sampleDate() {
    if (!recording_) return;
    const std::int64_t now = WindowSystem::wallSeconds();
    if (system_.heldDate && *system_.heldDate == now) return;
    system_.heldDate = now;
    record("date " + std::to_string(now));
  }
  bool shown_ = false;  // the window shows the last frame drawn
};

bool Loop::overRound() {
  Platform& shown = over_->platform();
  input_.place(window_, renderer_, shown.area().W, shown.area().H);
  OverSink sink(*over_, *this);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    const SdlInput::Seen seen = input_.handle(e, sink);
    if (seen == SdlInput::Seen::Quit) return false;
    if (seen == SdlInput::Seen::Uncovered) over_->uncovered();
  }
  if (over_->stepToNow()) {
    const std::unique_ptr<OverShown> gone = std::move(over_);
    gone->finish();
    // The app's clock takes up where it stopped: the time away is not caught up.
    last_ = SDL_GetTicks64();
    shown_ = false;
    return true;
  }
  over_->draw(renderer_, input_.viewport());
  return true;
}

bool Loop::round() {
  Platform& platform = *platform_;
  if (system_.exitRequested()) return false;
  if (over_) return overRound();
  input_.place(window_, renderer_, platform.area().W, platform.area().H);
  const Viewport& vp = input_.viewport();

  // Input is stamped with the platform clock: the time of the last step, as headless.
  bool running = true;
  pushSynthetic(vp, input_.dpi());
  sampleDate();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // A replay plays its own input; the watcher can only close the window.
    if (!replay_.empty() && e.type != SDL_QUIT) continue;
    const SdlInput::Seen seen = input_.handle(e, *this);
    if (seen == SdlInput::Seen::Quit) running = false;
    if (seen == SdlInput::Seen::Uncovered) shown_ = false;
  }
  if (!running || system_.exitRequested()) return false;

  const Uint64 t = SDL_GetTicks64();
  stepper_.elapse(static_cast<TimeMs>(t - last_));
  last_ = t;
  while (stepper_.due() && !system_.exitRequested()) {
    playReplay();
    if (replayEnded_) break;
    // Held: the saves catch up before the next run reads them, and the screen stays.
    held_ = beforeStep && beforeStep();
    if (held_) break;
    platform_->frame(stepper_.step());
  }
  leaving_.fade(SDL_GetTicks64());
  playReplay();
  // A message box holds the loop; the time it takes is capped at the next round.
  system_.showPendingAlerts(window_);

  // A still screen is neither drawn nor presented again: the window keeps its last frame.
  if (stageRenderer_->changed(platform_->stage(), vp) || !shown_) {
    stageRenderer_->draw(platform_->stage(), vp);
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
  std::unique_ptr<SdlScreen> screen;
  std::unique_ptr<WindowSystem> system;
  std::unique_ptr<MixerAudio> audio;
  std::unique_ptr<TtfFontLibrary> fonts;
  std::unique_ptr<Loop> loop;
  ReplayWriter recording;
  std::function<nlohmann::json()> appState;
  std::vector<ReplayInput> replay;
  bool replaying = false;
  nlohmann::json endState;

  // A signal to end the process (SIGTERM, SIGINT) ends the run as the close button does. While
  // a box holds the loop, nothing else can: the thread that hears it ends the run itself.
  int signalPipe[2] = {-1, -1};
  std::thread signalThread;
  struct sigaction oldTerm {
  }, oldInt{};
  Platform* running = nullptr;     // the platform being run, under boxes' mutex
  std::function<int(int)> ending;  // what the app does at the end of the run
  bool finished = false;           // the host's part of the run's end is done
  void listenForEndSignals();
  void stopListening();
  // The host's part of the end of a run: the last flush, and the recording's end state.
  void finishRun(Platform& platform);
  int endRun(Platform& platform) {
    finishRun(platform);
    return ending ? ending(0) : 0;
  }
  bool recorded = false;
  std::string replayError;
  std::function<bool()> beforeStep;
};

void WindowHost::Impl::listenForEndSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
  endSignalPipe = signalPipe[1];
  struct sigaction sa {};
  sa.sa_handler = onEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &oldTerm);
  ::sigaction(SIGINT, &sa, &oldInt);
  signalThread = std::thread([this] {
    for (;;) {
      char what = 0;
      const ssize_t n = ::read(signalPipe[0], &what, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || what == 0) return;
      system->boxes.ending = true;
      std::unique_lock lock(system->boxes.mutex);
      if (system->boxes.open && running) {
        // The loop's thread waits in the box, and then for this lock, which it never gets:
        // what it would do at the close button is done here.
        const int status = endRun(*running);
        std::fflush(nullptr);
        std::_Exit(status);
      }
      lock.unlock();
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    }
  });
}

void WindowHost::Impl::stopListening() {
  if (!signalThread.joinable()) return;
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  ::sigaction(SIGINT, &oldInt, nullptr);
  endSignalPipe = -1;
  const char stop = 0;
  [[maybe_unused]] const auto n = ::write(signalPipe[1], &stop, 1);
  signalThread.join();
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
}

void WindowHost::Impl::finishRun(Platform& platform) {
  if (finished) return;
  finished = true;
  if (recording.isOpen() || replaying) {
    // The run ends as a script's `state` line would show it, saves caught up: the last flush,
    // which the app's end does not wait for again.
    platform.writer().flushAtExit();
    // A cut recording keeps no end state, which over a long table is a costly one to make.
    if (replaying || !recording.cut())
      endState = stateLine(platform, appState ? appState() : nlohmann::json::object());
    if (recording.isOpen()) {
      // Written only now, after the saves: it must never take their space.
      std::string message;
      recorded = recording.finish(loop ? loop->steps() : 0, endState, message);
      if (!recorded) {
        platform.console(message);
        std::cerr << message << "\n";
      }
    }
  }
}

WindowHost::WindowHost(Config config) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.config = std::move(config);
  const bool profile = m.config.device.has_value();
  m.device = deviceFor(m.config.device, m.config.locale, m.config.language);
  // Our own handlers end the run, also while a box is open, which SDL's cannot.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The art is drawn at the window's scale, rarely its own: nearest pixels make it jagged.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  m.screen = std::make_unique<SdlScreen>(m.config.title, m.device, profile);
  if (!m.screen->ok()) return;
  if (!m.config.traceFile.empty()) m.traceFile = std::fopen(m.config.traceFile.c_str(), "w");
  m.trace = std::make_unique<Trace>(m.traceFile);
  Trace* trace = m.traceFile ? m.trace.get() : nullptr;

  m.system = std::make_unique<WindowSystem>(trace);
  m.system->window = m.screen->window();
  // The window manager shows the game's icon; without it, its generic one.
  if (SDL_Surface* icon = IMG_Load((m.config.assets / "icons" / "128.png").string().c_str())) {
    SDL_SetWindowIcon(m.screen->window(), icon);
    SDL_FreeSurface(icon);
  }
  m.audio = std::make_unique<MixerAudio>(trace);
  m.audio->root = m.config.assets.string();
  m.fonts = std::make_unique<TtfFontLibrary>();
  m.ok = true;
  m.listenForEndSignals();
}

WindowHost::~WindowHost() {
  Impl& m = *impl_;
  m.stopListening();
  m.loop.reset();
  m.fonts.reset();
  m.audio.reset();
  m.screen.reset();
  if (m.traceFile) std::fclose(m.traceFile);
}

bool WindowHost::ok() const {
  return impl_->ok;
}

bool WindowHost::scalesSmoothly() const {
  if (!impl_->ok) return false;
  SDL_Texture* t = SDL_CreateTexture(impl_->screen->renderer(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STATIC, 1, 1);
  SDL_ScaleMode mode = SDL_ScaleModeNearest;
  if (t) SDL_GetTextureScaleMode(t, &mode);
  if (t) SDL_DestroyTexture(t);
  return mode == SDL_ScaleModeLinear;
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

bool WindowHost::record(const std::filesystem::path& file, const ReplayHeader& header,
                        std::string& error) {
  Impl& m = *impl_;
  if (!m.ok) {
    error = "no window";
    return false;
  }
  if (!m.recording.open(file, header, error)) return false;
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

void WindowHost::showPendingAlerts() {
  Impl& m = *impl_;
  if (m.ok) m.system->showPendingAlerts(m.screen->window());
}

const nlohmann::json& WindowHost::endState() const {
  return impl_->endState;
}

void WindowHost::setEnding(std::function<int(int status)> ending) {
  Impl& m = *impl_;
  std::lock_guard lock(m.system->boxes.mutex);
  m.ending = std::move(ending);
}

bool WindowHost::recorded() const {
  return impl_->recorded;
}

const std::string& WindowHost::replayError() const {
  return impl_->replayError;
}

void WindowHost::setBeforeStep(std::function<bool()> hook) {
  impl_->beforeStep = std::move(hook);
  if (impl_->loop) impl_->loop->beforeStep = impl_->beforeStep;
}

void WindowHost::drive(Platform& platform, std::shared_ptr<Group> leaving) {
  Impl& m = *impl_;
  if (!m.loop) return;
  m.loop->drive(platform, std::move(leaving));
  std::lock_guard lock(m.system->boxes.mutex);
  m.running = &platform;
}

void WindowHost::showOver(Over over) {
  if (impl_->loop && over.platform) impl_->loop->showOver(std::move(over));
}

nlohmann::json WindowHost::stateNow() {
  Impl& m = *impl_;
  if (!m.loop) return nullptr;
  return stateLine(m.loop->platform(), m.appState ? m.appState() : nlohmann::json::object());
}

std::string WindowHost::closeRecording(const nlohmann::json& state) {
  Impl& m = *impl_;
  m.recording.close(m.loop ? m.loop->steps() : 0, state);
  return m.recording.text();
}

std::string WindowHost::recordingSoFar(const nlohmann::json& state) const {
  const Impl& m = *impl_;
  ReplayWriter copy = m.recording;
  copy.close(m.loop ? m.loop->steps() : 0, state);
  return copy.text();
}

const std::string& WindowHost::recordingText() const {
  return impl_->recording.text();
}

int WindowHost::run(Platform& first) {
  Impl& m = *impl_;
  if (!m.ok) return 1;
  m.replaying = !m.replay.empty();
  m.loop = std::make_unique<Loop>(m.screen->window(), m.screen->renderer(), *m.system, *m.fonts,
                                  m.config.exitAfterFirstFrame, first, &m.recording,
                                  m.config.synthetic, std::move(m.replay));
  m.loop->beforeStep = m.beforeStep;
  {
    std::lock_guard lock(m.system->boxes.mutex);
    m.running = &first;
  }
  while (m.loop->round()) {
    // The game moves only in steps: nothing new to draw before the next one is due.
    // Input wakes the loop early, so that a press shows at once.
    const int wait = m.loop->untilNext();
    if (wait >= 1) SDL_WaitEventTimeout(nullptr, wait);
  }
  int status = 0;
  // The app the run ends with, which may have replaced the first.
  Platform& platform = m.loop->platform();
  {
    // A signal heard meanwhile waits: the run is ended here.
    std::lock_guard lock(m.system->boxes.mutex);
    m.finishRun(platform);
  }
  // The app's part may show a box, during which a signal ends the process from its thread.
  if (m.ending) status = m.ending(0);
  {
    std::lock_guard lock(m.system->boxes.mutex);
    m.running = nullptr;
  }
  m.replayError = m.loop->replayError();
  m.loop.reset();
  if (!m.replayError.empty()) return 2;
  return status;
}

}  // namespace plat
