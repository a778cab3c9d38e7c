// The language of input scripts, one command a line: what the headless runner plays on its
// virtual clock and the page plays on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/platform.h"

namespace plat {

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> words;
  std::vector<double> numbers;
  std::string rest;  // the text after the verb, for press and screenshot

  // The touch a touch or drag line moves: its optional last number, else 0 (the mouse's).
  int touchId() const;
};

// A touch line's phase word, both ways; a word the parser let through is one of the four.
const char* touchPhaseName(TouchPhase phase);
TouchPhase touchPhaseNamed(const std::string& word);

// Reads a whole script; false with a message and the line it is about on the first bad one.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& error,
                 int& errorLine);

// Carries out the lines that take no time the same way whoever plays the script: input,
// presses, alerts, screenshots, states and the end. The player keeps the clock (wait, at and
// drag are its own) and says through the hooks what its backend does for the rest.
class ScriptExecutor {
 public:
  struct Hooks {
    // Answers the open alert with a button; false, with the reason in `error`, when it cannot.
    std::function<bool(int button, std::string& error)> alert;
    // Writes what the screen shows to a file; false when it cannot.
    std::function<bool(const std::string& file)> screenshot;
    // Reports the state line.
    std::function<void()> state;
    // Sets the calendar the app sees; none: the line changes nothing.
    std::function<void(std::int64_t unixSeconds)> date;
  };

  ScriptExecutor(Platform& platform, Hooks hooks) : p_(platform), hooks_(std::move(hooks)) {}

  // False, with the reason in `error`, when the line cannot be carried out.
  bool execute(const ScriptCommand& c, std::string& error);
  // A tap: down and up at one point, at the platform's time.
  void tapAt(double x, double y);
  // Whether a quit line has been carried out.
  bool quit() const { return quit_; }

 private:
  Platform& p_;
  Hooks hooks_;
  bool quit_ = false;
};

}  // namespace plat
