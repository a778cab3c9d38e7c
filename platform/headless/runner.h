#pragma once

#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/stepper.h"
#include "platform/headless/recorder.h"
#include "platform/platform.h"
#include "platform/replay.h"
#include "platform/script.h"
#include "platform/trace.h"

namespace plat {

// Runs the app on the virtual clock from a script of timed input, one command a line.
class HeadlessRunner {
 public:
  struct Hooks {
    // The app's state line.
    std::function<nlohmann::json()> state;
    // Writes what the screen shows to a PNG file; false on failure.
    std::function<bool(const std::string& file)> screenshot;
    // Before each step of the clock; true when the app is not stepped this time (it waits, or
    // the host steps something else over it, a watched replay).
    std::function<bool()> beforeStep;
    // Input the app is not to have: true takes the line away from it (a watched replay's
    // viewer's keys); a drag taken away still takes its time.
    std::function<bool(const ScriptCommand& c)> divert;
  };

  HeadlessRunner(Platform& platform, RecordedSystem& system, Trace& trace, Hooks hooks);

  // Runs a whole script. Gives the exit status: 0, 2 for a bad script (with a message
  // naming the line on err), or 1 as soon as the trace cannot be written.
  int run(std::istream& script, const std::string& scriptName, std::ostream& err);
  // Runs commands already read, as run() does.
  int play(const std::vector<ScriptCommand>& commands, const std::string& scriptName,
           std::ostream& err);
  // Records the input the app is given from now on into `replay`; none: no more.
  void record(ReplayWriter* replay) { recording_ = replay; }
  // Goes on with `platform`, a fresh app that replaces the one run so far, from its first
  // step; the script's own clock goes on.
  void drive(Platform& platform);

  // Advances the virtual clock by ms in frame steps; stops early when the app asks to end.
  void advance(double ms);
  // Frame steps of the app so far; its clock reads frames * 1000 / fps.
  long long frames() const { return frames_; }
  // Prints a state line, as the script's `state` does.
  void reportState();
  // The state line's object now, saves caught up as for a report, without printing it.
  nlohmann::json currentState();
  // The last state line printed; null before the first.
  const nlohmann::json& lastState() const { return lastState_; }

 private:
  using Command = ScriptCommand;

  // Runs one command; false with an error message when it cannot be carried out.
  bool execute(const Command& c, std::string& error);

  ScriptExecutor::Hooks executorHooks();

  Platform* p_;
  RecordedSystem& system_;
  Trace& trace_;
  Hooks hooks_;
  Stepper stepper_;  // the script's time, and the steps taken up to it
  std::optional<ScriptExecutor> executor_;
  long long frames_ = 0;  // of the app being driven
  nlohmann::json lastState_;
  ReplayWriter* recording_ = nullptr;
};

}  // namespace plat
