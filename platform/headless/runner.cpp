#include "platform/headless/runner.h"

#include <algorithm>
#include <map>

#include "platform/replay.h"

namespace plat {

HeadlessRunner::HeadlessRunner(Platform& platform, RecordedSystem& system, Trace& trace,
                               Hooks hooks)
    : p_(&platform),
      system_(system),
      trace_(trace),
      hooks_(std::move(hooks)),
      stepper_(platform.area().fps) {
  executor_.emplace(platform, executorHooks());
}

ScriptExecutor::Hooks HeadlessRunner::executorHooks() {
  return {
      .alert =
          [this](int button, std::string& error) {
            if (system_.answerAlert(button)) return true;
            error = system_.alertOpen() ? "alert: no button " + std::to_string(button)
                                        : "alert: no alert is open";
            return false;
          },
      .screenshot =
          [this](const std::string& file) { return hooks_.screenshot && hooks_.screenshot(file); },
      .state = [this] { reportState(); },
      .date = [this](std::int64_t t) { system_.date = t; },
      .input =
          [this](const std::string& line) {
            if (recording_) recording_->command(frames_, line);
          }};
}

void HeadlessRunner::drive(Platform& platform) {
  p_ = &platform;
  frames_ = 0;
  executor_.emplace(platform, executorHooks());
}

void HeadlessRunner::advance(double ms) {
  stepper_.elapse(ms);
  while (!system_.exitRequested() && stepper_.due()) {
    stepper_.step();
    if (hooks_.beforeStep && hooks_.beforeStep()) continue;
    p_->frame(stepper_.stepTime(++frames_));
  }
}

namespace {

// The lines that give the app input of the player's.
bool playerInput(const std::string& verb) {
  return verb == "tap" || verb == "doubletap" || verb == "touch" || verb == "key" ||
         verb == "press" || verb == "drag" || verb == "suspend" || verb == "resume" ||
         verb == "focus";
}

}  // namespace

bool HeadlessRunner::execute(const Command& c, std::string& error) {
  const auto& v = c.numbers;
  if (hooks_.divert && playerInput(c.verb) && hooks_.divert(c)) {
    if (c.verb == "drag") advance(v[4]);
    return true;
  }
  if (c.verb == "wait") {
    advance(v[0]);
  } else if (c.verb == "at") {
    const auto step = static_cast<long long>(v[0]);
    if (step < stepper_.steps()) {
      error = "at " + std::to_string(step) + ": the run is at step " +
              std::to_string(stepper_.steps()) + " already";
      return false;
    }
    advance(stepper_.stepTime(step) - stepper_.reached());
  } else if (c.verb == "drag") {
    const double x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3], ms = v[4];
    const int id = c.touchId();
    executor_->touch(TouchPhase::Began, x1, y1, id);
    const double start = stepper_.reached();
    // One move a frame, along the straight line.
    while (!system_.exitRequested() &&
           stepper_.stepTime(stepper_.steps() + 1) <= start + ms + 1e-9) {
      advance(stepper_.stepTime(stepper_.steps() + 1) - stepper_.reached());
      const double k = ms <= 0 ? 1 : std::min(1.0, (stepper_.reached() - start) / ms);
      executor_->touch(TouchPhase::Moved, x1 + (x2 - x1) * k, y1 + (y2 - y1) * k, id);
    }
    stepper_.elapseTo(start + ms);
    if (system_.exitRequested()) return true;
    executor_->touch(TouchPhase::Moved, x2, y2, id);
    executor_->touch(TouchPhase::Ended, x2, y2, id);
  } else {
    return executor_->execute(c, error);
  }
  return true;
}

nlohmann::json HeadlessRunner::currentState() {
  // A report is a point the saves have reached: the run's clock may be far ahead of the
  // wall's, and what it reports must not be lost to a kill just after.
  // A failed write is tried once more, not waited on: a disk that stays full must not hold
  // every report for seconds.
  p_->writer().flush(std::chrono::milliseconds(0));
  return stateLine(*p_, hooks_.state ? hooks_.state() : nlohmann::json::object());
}

void HeadlessRunner::reportState() {
  lastState_ = currentState();
  trace_.emit("state", lastState_);
}

int HeadlessRunner::run(std::istream& script, const std::string& scriptName, std::ostream& err) {
  std::vector<Command> commands;
  std::string error;
  int line = 0;
  if (!parseScript(script, commands, error, line)) {
    err << scriptName << ":" << line << ": " << error << "\n";
    return 2;
  }
  return play(commands, scriptName, err);
}

int HeadlessRunner::play(const std::vector<Command>& commands, const std::string& scriptName,
                         std::ostream& err) {
  std::string error;
  // Start-up's queued scene change is applied by the first frame.
  for (const Command& c : commands) {
    // Nobody would see the rest of the run.
    if (trace_.failed()) return 1;
    if (!execute(c, error)) {
      err << scriptName << ":" << c.line << ": " << error << "\n";
      return 2;
    }
    if (executor_->quit() || system_.exitRequested()) break;
  }
  return trace_.failed() ? 1 : 0;
}

}  // namespace plat
