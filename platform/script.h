// The language of input scripts, one command a line: what the headless runner plays on its
// virtual clock and the page plays on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "engine/display.h"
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

// The shortest text that reads back as v, for coordinates in a script.
std::string scriptNumber(double v);
// The touch line of a script that gives the platform this touch; id 0 (the mouse's) unsaid.
std::string touchLine(TouchPhase phase, double x, double y, int id);

// A touch line's phase word, both ways; a word the parser let through is one of the four.
const char* touchPhaseName(TouchPhase phase);
TouchPhase touchPhaseNamed(const std::string& word);

// The last second a calendar shows, 9999-12-31 23:59:59 UTC: the latest date a run may start
// at or be set to.
inline constexpr std::uint64_t kLastDate = 253402300799;

// Digits only, up to `most`: strtoull would skip blanks, wrap a minus sign and clamp an
// overflow, each without a word.
bool parseWhole(const std::string& s, std::uint64_t most, std::uint64_t& out);

// Far beyond any script written by hand or recorded; a longer one is not a script.
inline constexpr std::size_t kMaxScriptBytes = 16 << 20;

// The whole of a script or replay, read only from a regular file of at most kMaxScriptBytes: a
// device or a FIFO named by mistake would never end. `what` names it in the message ("--script
// FILE"); false with the message otherwise.
bool readScriptFile(const std::string& file, const std::string& what, std::string& text,
                    std::string& error);

// Reads a whole script; false with a message and the line it is about on the first bad one.
// A byte-order mark before the first line is skipped, as editors on some systems write one.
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
    // Told each input the app is given, as the line of a script that gives it: what a
    // replay records.
    std::function<void(const std::string& line)> input;
  };

  ScriptExecutor(Platform& platform, Hooks hooks) : p_(platform), hooks_(std::move(hooks)) {}

  // False, with the reason in `error`, when the line cannot be carried out.
  bool execute(const ScriptCommand& c, std::string& error);
  // A tap: down and up at one point, at the platform's time.
  void tapAt(double x, double y);
  // One touch, at the platform's time.
  void touch(TouchPhase phase, double x, double y, int id = 0);
  // Whether a quit line has been carried out.
  bool quit() const { return quit_; }

 private:
  Platform& p_;
  Hooks hooks_;
  bool quit_ = false;
};

}  // namespace plat
