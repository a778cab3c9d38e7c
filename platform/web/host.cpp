#include "platform/web/host.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <deque>

#include "engine/stepper.h"
#include "platform/media/draw.h"
#include "platform/media/events.h"
#include "platform/media/fonts.h"
#include "platform/media/leaving.h"
#include "platform/media/over.h"
#include "platform/media/system.h"
#include "platform/script.h"
#include "platform/web/audio.h"
#include "platform/web/page.h"

namespace plat {

namespace {

// The page's dialog for alerts: it holds no loop, so each round runs the answer that came in
// and opens the next.
class PageSystem : public SdlSystem {
 public:
  using SdlSystem::SdlSystem;
  void showAlert(Alert alert) override { pending_.push_back(std::move(alert)); }
  bool alertOpen() const { return open_.has_value(); }
  // A recorded run's calendar is held between the rounds that move it, as the replay's is.
  std::int64_t unixSeconds() const override { return heldDate ? *heldDate : wallSeconds(); }
  std::optional<std::int64_t> heldDate;
  // Told the button of each alert answered, before the app hears of it.
  std::function<void(int)> onAnswered;

  void showPendingAlerts() {
    if (open_) {
      const std::optional<int> answer = web::takeDialogAnswer();
      if (!answer) return;
      Alert a = std::move(*open_);
      open_.reset();
      if (*answer >= 1 && onAnswered) onAnswered(*answer);
      if (a.onAnswer && *answer >= 1) a.onAnswer(*answer);
    }
    if (pending_.empty()) return;
    open_ = std::move(pending_.front());
    pending_.pop_front();
    if (trace())
      trace()->emit(
          "alert",
          {{"title", open_->title}, {"message", open_->message}, {"buttons", open_->buttons}});
    web::openDialog(open_->title, open_->message, open_->buttons);
  }

 private:
  std::deque<Alert> pending_;
  std::optional<Alert> open_;
};

// One round at each animation frame: the page's events, the steps that are due, the dialog
// and a frame.
class Loop : SdlInput::Sink {
 public:
  Loop(SDL_Window* window, SDL_Renderer* renderer, PageSystem& system, TtfFontLibrary& fonts,
       Platform& platform)
      : window_(window),
        renderer_(renderer),
        system_(system),
        fonts_(fonts),
        platform_(&platform),
        stageRenderer_(std::make_unique<StageRenderer>(renderer, platform.images(), fonts)),
        stepper_(platform.area().fps, Stepper::kWindowCatchUpMs) {
    // The first step is due at once, so the page shows the game as soon as it runs; the grid
    // of step times stays the headless one.
    stepper_.elapse(stepper_.stepTime(1));
    last_ = SDL_GetTicks64();
    // A hidden page gets no more animation frames: the app hears of it at once, not when the
    // page comes back.
    SDL_AddEventWatch(&Loop::watch, this);
  }
  ~Loop() override {
    SDL_DelEventWatch(&Loop::watch, this);
    system_.onAnswered = nullptr;
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // False when the run is over.
  bool round();
  // Every input that reaches the game from now on goes to `recorder` too, at the step it came.
  void record(PageHost::Recorder recorder, std::int64_t date) {
    recorder_ = std::move(recorder);
    system_.heldDate = date;
    system_.onAnswered = [this](int button) { record("alert " + std::to_string(button)); };
  }
  long long steps() const { return stepper_.steps(); }
  // Called before each step; true holds the step (the screen stays).
  std::function<bool()> beforeStep;
  // Told once the app has taken a suspend: a hidden page may run no round before it goes.
  std::function<void()> suspended;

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

  void showOver(Over over) {
    over_ = std::make_unique<OverShown>(std::move(over), renderer_, fonts_);
  }

  // The game goes to the background and the loop stops for good: another tab takes it over.
  void stop() {
    systemEvent(SystemEvent::Suspend);
    emscripten_cancel_main_loop();
  }

  // Steps taken within the catch-up cap, so that none of the time is dropped.
  void fastForward(double ms, const std::function<void()>& each) {
    for (double left = ms; left > 0; left -= 100) {
      stepper_.elapse(std::min(100.0, left));
      while (stepper_.due()) {
        each();
        platform_->frame(stepper_.step());
      }
    }
  }

 private:
  static int watch(void* self, SDL_Event* e) {
    // Whatever the page hears (a touch, a key, the page hidden) is answered at the next
    // animation frame, not at the next look of an idle screen. SDL marks the end of each poll
    // with an event of its own: that is no news.
    if (e->type != SDL_POLLSENTINEL) static_cast<Loop*>(self)->wake(true);
    if (e->type != SDL_WINDOWEVENT) return 0;
    Loop& loop = *static_cast<Loop*>(self);
    if (e->window.event == SDL_WINDOWEVENT_HIDDEN)
      loop.systemEvent(SystemEvent::Suspend);
    else if (e->window.event == SDL_WINDOWEVENT_SHOWN)
      loop.systemEvent(SystemEvent::Resume);
    return 0;
  }

  // Input goes into the recording at the step it reaches the game.
  void record(const std::string& line) {
    if (recorder_) recorder_(stepper_.steps(), line);
  }
  // The calendar moves once a round, before its input, as a replay's does.
  void sampleDate() {
    if (!recorder_) return;
    const std::int64_t now = PageSystem::wallSeconds();
    if (system_.heldDate && *system_.heldDate == now) return;
    system_.heldDate = now;
    record("date " + std::to_string(now));
  }

  // Input is stamped with the platform clock: the time of the last step, as headless.
  void touch(TouchPhase phase, double x, double y, int id) override {
    record(touchLine(phase, x, y, id));
    platform_->input().touch(phase, x, y, platform_->now(), id);
  }
  void key(const char* name, bool down) override {
    // What the player types is no input of the game's, and stays out of its replay.
    if (std::string(name) != "erase") record(std::string("key ") + name + (down ? " down" : " up"));
    platform_->key({name, down});
  }
  void focus(bool gained) override {
    record(gained ? "focus gained" : "focus lost");
    platform_->focusChanged(gained);
  }
  void systemEvent(SystemEvent e) override {
    record(e == SystemEvent::Suspend ? "suspend" : "resume");
    platform_->systemEvent(e);
    if (e == SystemEvent::Suspend && suspended) suspended();
  }
  // Typed text goes to a field of the game's own, never into its simulation.
  void text(const std::string& t) override { platform_->text(t); }
  bool typing() const override { return platform_->typing(); }

  // A round of what is shown over the app.
  void overRound();

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  PageSystem& system_;
  TtfFontLibrary& fonts_;
  Platform* platform_;
  // The renderer's textures must go before the renderer does.
  std::unique_ptr<StageRenderer> stageRenderer_;
  LeavingScreen leaving_;
  // The headless runner's steps: the same inputs at the same step times make the same game.
  Stepper stepper_;
  Uint64 last_ = 0;
  SdlInput input_;
  bool shown_ = false;  // the canvas shows the last frame drawn
  PageHost::Recorder recorder_;
  // What is shown over the app, and its own renderer and steps.
  std::unique_ptr<OverShown> over_;

  // An idle screen costs the phone an animation frame 60 times a second even when nothing is
  // drawn: once nothing has changed for a while, the loop looks a few times a second instead
  // (the steps that came due meanwhile are taken then, within the catch-up), and goes back to
  // the animation frames at the first change or event.
  static constexpr Uint64 kQuietMs = 1000;
  static constexpr int kIdleLookMs = 100;
  static_assert(kIdleLookMs < Stepper::kWindowCatchUpMs, "an idle look drops no time");
  void rest(bool busy, Uint64 t);
  void wake(bool now);
  Uint64 quietSince_ = 0;
  bool idle_ = false;
};

void Loop::rest(bool busy, Uint64 t) {
  if (busy || system_.alertOpen() || web::keepAwake()) {
    quietSince_ = t;
    wake(false);
    return;
  }
  if (idle_ || t - quietSince_ < kQuietMs) return;
  idle_ = true;
  emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, kIdleLookMs);
}

// Back to a round at every animation frame; now: the next one comes at the next frame, not
// after the idle look already waiting.
void Loop::wake(bool now) {
  if (!idle_) return;
  idle_ = false;
  emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
  if (now) {
    emscripten_pause_main_loop();
    emscripten_resume_main_loop();
  }
}

void Loop::overRound() {
  Platform& shown = over_->platform();
  input_.place(window_, renderer_, shown.area().W, shown.area().H);
  OverSink sink(*over_, *this);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (input_.handle(e, sink) == SdlInput::Seen::Uncovered) over_->uncovered();
  }
  if (over_->stepToNow()) {
    const std::unique_ptr<OverShown> gone = std::move(over_);
    gone->finish();
    // The app's clock takes up where it stopped: the time away is not caught up.
    last_ = SDL_GetTicks64();
    shown_ = false;
    return;
  }
  over_->draw(renderer_, input_.viewport());
}

bool Loop::round() {
  if (system_.exitRequested()) return false;
  // The page's store of the saves is the disk under the files: its failures are the writer's.
  for (const bool ok : web::takeStoreOutcomes()) platform_->writer().storedBelow(ok);
  if (over_) {
    overRound();
    // A watched run moves on its own: every animation frame is its.
    rest(true, SDL_GetTicks64());
    return true;
  }
  input_.place(window_, renderer_, platform_->area().W, platform_->area().H);
  sampleDate();
  bool running = true;
  bool busy = false;  // an event came or the screen changed
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    busy = true;
    const SdlInput::Seen seen = input_.handle(e, *this);
    if (seen == SdlInput::Seen::Quit) running = false;
    if (seen == SdlInput::Seen::Uncovered) shown_ = false;
  }
  if (!running || system_.exitRequested()) return false;

  // The page's dialog stands for the desktop's message box, which holds the loop: no time
  // passes for the game while one is open.
  const Uint64 t = SDL_GetTicks64();
  if (!system_.alertOpen()) stepper_.elapse(static_cast<TimeMs>(t - last_));
  last_ = t;
  while (stepper_.due() && !system_.exitRequested()) {
    // Held: the saves catch up before the next run reads them, and the screen stays.
    if (beforeStep && beforeStep()) break;
    platform_->frame(stepper_.step());
  }
  leaving_.fade(SDL_GetTicks64());
  system_.showPendingAlerts();

  // A still screen is neither drawn nor presented again: the canvas keeps its last frame.
  if (stageRenderer_->changed(platform_->stage(), input_.viewport()) || !shown_) {
    stageRenderer_->draw(platform_->stage(), input_.viewport());
    SDL_RenderPresent(renderer_);
    shown_ = true;
    busy = true;
  }
  rest(busy, t);
  return true;
}

// The loop running now, for the page's stop.
Loop* running = nullptr;

}  // namespace

struct PageHost::Impl {
  Config config;
  bool ok = false;
  DeviceInfo device;
  std::unique_ptr<SdlScreen> screen;
  std::unique_ptr<PageSystem> system;
  std::unique_ptr<PageAudio> audio;
  std::unique_ptr<TtfFontLibrary> fonts;
  std::unique_ptr<Loop> loop;
  // A recording asked for before the loop runs.
  Recorder recorder;
  std::int64_t recordFrom = 0;
  std::function<bool()> beforeStep;
  std::function<void()> suspended;
};

PageHost::PageHost(Config config) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.config = std::move(config);
  m.device = deviceFor(m.config.device, m.config.locale, m.config.language);
  m.device.moreContrast = web::prefersMoreContrast();
  m.screen = std::make_unique<SdlScreen>(m.config.title, m.device, m.config.device.has_value());
  if (!m.screen->ok()) return;
  // The page's console is the trace a test reads; the game's own lines go there too.
  m.system = std::make_unique<PageSystem>(nullptr);
  m.system->window = m.screen->window();
  m.audio = std::make_unique<PageAudio>(nullptr);
  m.audio->root = m.config.assets.string();
  m.fonts = std::make_unique<TtfFontLibrary>();
  m.ok = true;
}

PageHost::~PageHost() {
  Impl& m = *impl_;
  running = nullptr;
  m.loop.reset();
  m.fonts.reset();
  m.audio.reset();
  m.screen.reset();
}

bool PageHost::ok() const {
  return impl_->ok;
}

const DeviceInfo& PageHost::device() const {
  return impl_->device;
}

const std::filesystem::path& PageHost::assets() const {
  return impl_->config.assets;
}

Platform::Host PageHost::services() {
  return {*impl_->system, *impl_->audio, *impl_->fonts};
}

void PageHost::run(Platform& platform) {
  Impl& m = *impl_;
  if (!m.ok) return;
  m.loop = std::make_unique<Loop>(m.screen->window(), m.screen->renderer(), *m.system, *m.fonts,
                                  platform);
  if (m.recorder) m.loop->record(std::move(m.recorder), m.recordFrom);
  m.loop->beforeStep = m.beforeStep;
  m.loop->suspended = m.suspended;
  // An exception out of a round ends in std::terminate, as it would under main on a desktop.
  emscripten_set_main_loop_arg(
      [](void* loop) noexcept {
        if (static_cast<Loop*>(loop)->round()) return;
        emscripten_cancel_main_loop();
        web::ended();
      },
      m.loop.get(), 0, 0);
  running = m.loop.get();
}

void PageHost::setBeforeStep(std::function<bool()> hook) {
  impl_->beforeStep = std::move(hook);
  if (impl_->loop) impl_->loop->beforeStep = impl_->beforeStep;
}

void PageHost::setSuspended(std::function<void()> hook) {
  impl_->suspended = std::move(hook);
  if (impl_->loop) impl_->loop->suspended = impl_->suspended;
}

void PageHost::drive(Platform& platform, std::shared_ptr<Group> leaving) {
  if (impl_->loop) impl_->loop->drive(platform, std::move(leaving));
}

void PageHost::showOver(Over over) {
  if (impl_->loop && over.platform) impl_->loop->showOver(std::move(over));
}

void PageHost::record(Recorder recorder, std::int64_t date) {
  Impl& m = *impl_;
  if (m.loop) {
    m.loop->record(std::move(recorder), date);
    return;
  }
  m.recorder = std::move(recorder);
  m.recordFrom = date;
}

long long PageHost::steps() const {
  return impl_->loop ? impl_->loop->steps() : 0;
}

void PageHost::fastForward(double ms, const std::function<void()>& each) {
  if (impl_->loop) impl_->loop->fastForward(ms, each);
}

}  // namespace plat

// Another tab takes the game over (web/pre.js): this one stops, its saves made.
extern "C" EMSCRIPTEN_KEEPALIVE void vexil_page_stop() {
  if (!plat::running) return;
  plat::running->stop();
  plat::running = nullptr;
}
