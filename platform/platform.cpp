/*
 * Builds the game's shared engine parts around what the host and the service makers supply, and
 * drives them one step at a time. frame() moves the clock on, then runs timers, connection
 * answers, transitions, stage, listeners and the scene change in that order, ending early when
 * exit has been requested. The services get their surroundings from context(), whose callbacks
 * capture this object and so must not be called once it is gone. systemEvent() and focusChanged()
 * share two flags, which merge background and focus into one Suspend or Resume for the listeners.
 */
#include "platform/platform.h"

namespace plat {

Platform::Platform(const Config& config, const Host& host, const Services& services)
    : device_(config.device),
      area_(config.area),
      assets_(config.assets),
      system_(host.system),
      audio_(host.audio),
      fonts_(host.fonts),
      transitions_([this] { return timers_.now(); }),
      random_(config.seed),
      stage_(area_.W, area_.H),
      files_(config.documents),
      writer_(files_, config.writeBehind ? FileWriter::Mode::Behind : FileWriter::Mode::Inline),
      images_(config.assets.string(), area_.scale, area_.suffix2xFrom, area_.suffix4xFrom),
      input_(stage_),
      scenes_(stage_),
      overlay_(stage_, input_),
      ads_(services.ads(context("ad"))),
      gameService_(services.gameService(context("gameservice"))) {
  scenes_.halted = [this] { return system_.exitRequested(); };
  scenes_.onEnter = [this](const std::string& name) {
    // Looked up at each call, since observer is a public member that can be set only after
    // construction.
    if (observer) observer("scene", {{"name", name}});
  };
  stage_.setFonts(&fonts_);
  images_.setWarning([this](const std::string& w) { system_.console(w); });
}

Platform::~Platform() = default;

ServiceContext Platform::context(std::string event) {
  // Runs inside the constructor's initializer list, for ads_ and gameService_, so the members
  // bound here by reference have to be declared before those two in the class.
  return {.timers = timers_,
          .transitions = transitions_,
          .report =
              [this, event = std::move(event)](const nlohmann::json& j) {
                if (observer) observer(event, j);
              },
          .files = writer_,
          .unixSeconds = [this] { return system_.unixSeconds(); },
          .localDay = [this](std::int64_t t) { return system_.localDay(t); },
          .console = [this](const std::string& line) { system_.console(line); },
          .overlay = overlay_,
          .online = [this] { return online; },
          .watch = [this]() -> const std::function<void(const std::string&)>* {
            return watch ? &watch : nullptr;
          }};
}

CheckId Platform::checkConnection(const std::string& host, int port, int timeoutMs,
                                  std::function<void(bool connected)> answer) {
  const ConnectPlan plan = system_.planConnect(host, port);
  if (observer)
    observer("connect",
             {{"call", "check"}, {"host", host}, {"port", port}, {"timeoutMs", timeoutMs}});
  auto told = [this, answer = std::move(answer)](bool connected) {
    if (observer) observer("connect", {{"call", "answer"}, {"connected", connected}});
    if (answer) answer(connected);
  };
  // Both routes answer through told, so the observer hears of an answer just before the asker
  // does.
  if (plan.answer) return checks_.known(*plan.answer, std::move(told));
  return checks_.connect(plan.to, timeoutMs, std::move(told));
}

void Platform::frame(TimeMs now) {
  // now_ starts at 0, so frame(16) followed by frame(33) gives a dt of 16 and then 17.
  const TimeMs dt = now - now_;
  now_ = now;
  // What is asked during this frame is answered in a later one, never in this.
  const CheckId askedBefore = checks_.nextId();
  // An app that asked to end (a cheat found mid-frame, say) runs no further part of it.
  const auto ended = [this] { return system_.exitRequested(); };
  if (ended()) return;
  timers_.update(now);
  if (ended()) return;
  checks_.deliver(askedBefore);
  if (ended()) return;
  transitions_.update(now);
  if (ended()) return;
  stage_.update(now);
  frames.any(FrameEvent{now, dt});
  if (ended()) return;
  scenes_.update(now);
  overlay_.keepOnTop();
}

void Platform::systemEvent(SystemEvent e) {
  // Kept even when listeners are not told, because focusChanged() reads it. Focus lost, Suspend,
  // focus back, Resume: only the first and the last reach the listeners.
  background_ = e == SystemEvent::Suspend;
  // Without the focus the app was suspended already and is not resumed yet.
  if (!unfocused_) systemEvents.any(e);
}

void Platform::focusChanged(bool focused) {
  if (unfocused_ == !focused) return;
  unfocused_ = !focused;
  if (!background_) systemEvents.any(focused ? SystemEvent::Resume : SystemEvent::Suspend);
}

}  // namespace plat
