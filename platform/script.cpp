/*
 * Turns script text into checked commands and carries them out on the platform. readScriptFile
 * brings the bytes in under a size limit, and parseScript goes through them line by line, looking
 * up the verb in one grammar table and testing words, counts and ranges before it keeps a command.
 * ScriptExecutor then relies on those tests and indexes words and numbers without looking again.
 * What it gives the app it also writes back as script lines through the input hook, so a recording
 * can be parsed by the same code.
 */
#include "platform/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/numbers.h"

namespace plat {

namespace {

// The shape of a verb's arguments: fixed words come first, then numbers. With `rest` set, neither
// is looked at and the text is kept as one piece.
struct Syntax {
  int numbers;  // how many numbers follow the verb (after any words)
  std::vector<std::vector<std::string>> words;  // allowed values of leading words
  bool rest = false;                            // takes the rest of the line as text
  bool touchId = false;                         // a touch id may follow the numbers
};

const std::map<std::string, Syntax>& grammar() {
  static const std::map<std::string, Syntax> g = {
      {"wait", {1, {}}},
      {"at", {1, {}}},
      {"date", {1, {}}},
      {"tap", {2, {}}},
      {"doubletap", {2, {}}},
      {"touch", {2, {{"began", "moved", "ended", "cancelled"}}, false, true}},
      {"drag", {5, {}, false, true}},
      {"key", {0, {{"back", "pause", "enter", "fullscreen", "erase"}, {"down", "up"}}}},
      {"type", {0, {}, true}},
      {"suspend", {0, {}}},
      {"resume", {0, {}}},
      {"focus", {0, {{"lost", "gained"}}}},
      {"press", {0, {}, true}},
      {"alert", {1, {}}},
      {"screenshot", {0, {}, true}},
      {"state", {0, {}}},
      {"quit", {0, {}}},
  };
  return g;
}

// Accepts a token only if strtod uses all of it, so "12px" fails. The finite test refuses "nan",
// "inf" and overflows such as "1e999", which would slip through later range comparisons or break
// casts to int.
bool toNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

// Carriage returns count as blanks, so scripts with Windows line ends parse the same.
std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const auto b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// '#' starts a comment at the start of a line or after a blank, so labels may hold one.
std::string stripComment(const std::string& line) {
  // This runs before the verb is known, so it binds free text too: "press No#2" keeps its label,
  // while "press Level #2" is left with "Level".
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
      return line.substr(0, i);
  return line;
}

// Far more fingers than a hand has, small enough to be an int.
constexpr int kMaxTouchId = 1000;

}  // namespace

// Twenty characters are enough for the largest 64-bit value, 18446744073709551615; from_chars
// reports a twenty-digit number beyond it as out of range. `out` may already hold the number when
// it is refused for exceeding `most`, so use it only on true.
bool parseWhole(const std::string& s, std::uint64_t most, std::uint64_t& out) {
  if (s.empty() || s.size() > 20) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && s[0] != '+' && out <= most;
}

bool readScriptFile(const std::string& file, const std::string& what, std::string& text,
                    std::string& error) {
  text.clear();
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the file type
  // can be checked. O_NOCTTY keeps a terminal named by mistake from becoming the controlling one.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + what;
    return false;
  }
  const std::string tooLong =
      what + " is longer than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
  struct stat st {};
  // The open descriptor is checked, not the path, so the file tested is the one read even if the
  // name is replaced in between.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = what + " is not a file";
  if (ok && std::uint64_t(st.st_size) > kMaxScriptBytes) {
    ok = false;
    error = tooLong;
  }
  char buf[65536];
  // Ends with `ok` true only at end of file, when read returns 0. An interrupted read is tried
  // again; other errors and an overlong text end it with `ok` false.
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = "cannot read " + what;
      ok = n == 0;
      break;
    }
    text.append(buf, std::size_t(n));
    // A file that grows while it is read is held to the same limit.
    if (text.size() > kMaxScriptBytes) {
      ok = false;
      error = tooLong;
    }
  }
  ::close(fd);
  // A failed read hands back no partial text that could pass for a shorter script.
  if (!ok) text.clear();
  return ok;
}

std::string scriptNumber(double v) {
  char buf[40];
  const auto r = toChars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string touchLine(TouchPhase phase, double x, double y, int id) {
  return std::string("touch ") + touchPhaseName(phase) + " " + scriptNumber(x) + " " +
         scriptNumber(y) + (id ? " " + std::to_string(id) : "");
}

const char* touchPhaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began:
      return "began";
    case TouchPhase::Moved:
      return "moved";
    case TouchPhase::Ended:
      return "ended";
    default:
      return "cancelled";
  }
}

// Any other word gives Cancelled, so an unchecked word would pass silently as a cancelled touch.
TouchPhase touchPhaseNamed(const std::string& word) {
  if (word == "began") return TouchPhase::Began;
  if (word == "moved") return TouchPhase::Moved;
  if (word == "ended") return TouchPhase::Ended;
  return TouchPhase::Cancelled;
}

// The id is present only when there are more numbers than the verb's fixed ones: "drag" with six
// numbers takes the sixth, with five it gives 0. For other verbs `fixed` equals the size, so the
// answer is 0. The two counts must agree with grammar().
int ScriptCommand::touchId() const {
  const size_t fixed = verb == "drag" ? 5 : verb == "touch" ? 2 : numbers.size();
  return numbers.size() > fixed ? static_cast<int>(numbers.back()) : 0;
}

// Commands are appended to `out`, which is not cleared first; after a failure it still holds those
// parsed before the bad line. `error` and `errorLine` are set only on failure.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& error,
                 int& errorLine) {
  // No command needs more; a longer one is not a script's.
  constexpr std::size_t kMaxLine = 4096;
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    ++n;
    // Left in place, the mark would become part of the first verb and make it unknown.
    if (n == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
    // Comments may be long: a replay keeps its saves and its end state in them.
    const std::string line = trim(stripComment(raw));
    if (line.size() > kMaxLine) {
      error = "the line is longer than " + std::to_string(kMaxLine) + " characters";
      errorLine = n;
      return false;
    }
    if (line.empty()) continue;
    std::istringstream words(line);
    ScriptCommand c;
    c.line = n;
    words >> c.verb;
    auto it = grammar().find(c.verb);
    if (it == grammar().end()) {
      error = "unknown command \"" + c.verb + "\"";
      errorLine = n;
      return false;
    }
    const Syntax& syn = it->second;
    if (syn.rest) {
      // The line is trimmed, so the verb sits at its very start and its length is where the text
      // begins.
      c.rest = trim(line.substr(c.verb.size()));
      // One pair of quotes is taken off after trimming, which lets text keep blanks at its ends.
      // The size test stops a lone quote from counting as both ends, and a bare "" ends up empty
      // and is refused below.
      if (c.rest.size() >= 2 && c.rest.front() == '"' && c.rest.back() == '"')
        c.rest = c.rest.substr(1, c.rest.size() - 2);
      if (c.rest.empty()) {
        error = c.verb + " needs " + (c.verb == "press" ? "a label" : "a file name");
        errorLine = n;
        return false;
      }
      out.push_back(std::move(c));
      continue;
    }
    std::vector<std::string> tokens;
    for (std::string t; words >> t;) tokens.push_back(t);
    // "touch" wants 1 word and 2 numbers, so 3 tokens, or 4 with an id. Past this check the
    // indexing of tokens and numbers below stays in range.
    const size_t want = syn.words.size() + syn.numbers;
    if (tokens.size() != want && !(syn.touchId && tokens.size() == want + 1)) {
      error = c.verb + " takes " + std::to_string(want) +
              (syn.touchId ? " or " + std::to_string(want + 1) : "") + " argument(s), got " +
              std::to_string(tokens.size());
      errorLine = n;
      return false;
    }
    for (size_t i = 0; i < syn.words.size(); ++i) {
      bool ok = false;
      for (const auto& w : syn.words[i]) ok |= tokens[i] == w;
      if (!ok) {
        error = "unexpected \"" + tokens[i] + "\" after " + c.verb;
        errorLine = n;
        return false;
      }
      c.words.push_back(tokens[i]);
    }
    for (size_t i = syn.words.size(); i < tokens.size(); ++i) {
      double v;
      if (!toNumber(tokens[i], v)) {
        error = "\"" + tokens[i] + "\" is not a number";
        errorLine = n;
        return false;
      }
      c.numbers.push_back(v);
    }
    // Far beyond any screen or any sensible wait, and small enough that every use of a
    // number (an alert's button index, a count of frames) is defined.
    constexpr double kMaxNumber = 1e9;
    // Seconds of Unix time go past it, up to the command line's last date.
    if (c.verb == "date") {
      // The number is still a double here, which holds whole seconds up to kLastDate exactly, so
      // the later cast to an integer loses nothing.
      if (c.numbers[0] < 0 || c.numbers[0] > static_cast<double>(kLastDate) ||
          c.numbers[0] != std::trunc(c.numbers[0])) {
        error = "date needs whole seconds of Unix time, from 0 to " + std::to_string(kLastDate) +
                " (the year 9999)";
        errorLine = n;
        return false;
      }
      // Leaves before the general limit, which would refuse a present-day date such as 1700000000.
      out.push_back(std::move(c));
      continue;
    }
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      if (std::fabs(c.numbers[i]) > kMaxNumber) {
        error = "\"" + tokens[syn.words.size() + i] + "\" is out of range (at most 1e9 either way)";
        errorLine = n;
        return false;
      }
    }
    // Fractions stay allowed for "wait": "wait 0.5" passes where "at 0.5" fails.
    if ((c.verb == "alert" || c.verb == "at") && c.numbers[0] != std::trunc(c.numbers[0])) {
      error =
          c.verb == "at" ? "at needs a whole number of steps" : "alert needs a whole button number";
      errorLine = n;
      return false;
    }
    if ((c.verb == "wait" || c.verb == "alert" || c.verb == "at") && c.numbers[0] < 0) {
      error = c.verb + " needs a number of 0 or more";
      errorLine = n;
      return false;
    }
    // The count is tested first because without an id the last number is a coordinate or a
    // duration, which may be negative or fractional.
    if (syn.touchId && c.numbers.size() > static_cast<size_t>(syn.numbers) &&
        (c.numbers.back() < 0 || c.numbers.back() != std::trunc(c.numbers.back()) ||
         c.numbers.back() > kMaxTouchId)) {
      error = c.verb + " needs a whole touch id from 0 to " + std::to_string(kMaxTouchId);
      errorLine = n;
      return false;
    }
    if (c.verb == "drag" && c.numbers[4] < 0) {
      error = "drag needs a duration of 0 or more";
      errorLine = n;
      return false;
    }
    out.push_back(std::move(c));
  }
  return true;
}

void ScriptExecutor::tapAt(double x, double y) {
  touch(TouchPhase::Began, x, y);
  touch(TouchPhase::Ended, x, y);
}

// The hook hears of the touch before the platform handles it, so its line comes ahead of anything
// the handling itself reports.
void ScriptExecutor::touch(TouchPhase phase, double x, double y, int id) {
  if (hooks_.input) hooks_.input(touchLine(phase, x, y, id));
  p_.input().touch(phase, x, y, p_.now(), id);
}

// Expects a command that parseScript let through. "wait", "at" and "drag" match no branch and
// return true with nothing done, so the player must handle them itself.
bool ScriptExecutor::execute(const ScriptCommand& c, std::string& error) {
  const auto& v = c.numbers;
  auto said = [this](const std::string& line) {
    if (hooks_.input) hooks_.input(line);
  };
  if (c.verb == "date") {
    said("date " + std::to_string(static_cast<std::int64_t>(v[0])));
    if (hooks_.date) hooks_.date(static_cast<std::int64_t>(v[0]));
  } else if (c.verb == "tap") {
    tapAt(v[0], v[1]);
  } else if (c.verb == "doubletap") {
    tapAt(v[0], v[1]);
    // Both taps come with no step between them, and are told to the hook as four touch lines.
    tapAt(v[0], v[1]);
  } else if (c.verb == "touch") {
    touch(touchPhaseNamed(c.words[0]), v[0], v[1], c.touchId());
  } else if (c.verb == "key") {
    said("key " + c.words[0] + " " + c.words[1]);
    p_.key(KeyEvent{c.words[0], c.words[1] == "down"});
  } else if (c.verb == "type") {
    said("type " + c.rest);
    p_.text(c.rest);
  } else if (c.verb == "suspend") {
    said("suspend");
    p_.systemEvent(SystemEvent::Suspend);
  } else if (c.verb == "resume") {
    said("resume");
    p_.systemEvent(SystemEvent::Resume);
  } else if (c.verb == "focus") {
    said("focus " + c.words[0]);
    p_.focusChanged(c.words[0] == "gained");
  } else if (c.verb == "press") {
    // Only the current scene is searched. No view, no match or several matches all fail, since a
    // press must mean exactly one object.
    auto view = p_.scenes().view(p_.scenes().current());
    std::vector<DisplayPtr> found;
    if (view) found = findTappable(*view, c.rest);
    if (found.size() != 1) {
      error = found.empty() ? "press: nothing tappable shows \"" + c.rest + "\""
                            : "press: " + std::to_string(found.size()) +
                                  " tappable objects show \"" + c.rest + "\"";
      return false;
    }
    // Taps the middle of the object: bounds from 100 to 180 across give x = 140. The hook
    // therefore gets touch lines with coordinates, not the label.
    const Bounds b = found[0]->contentBounds();
    tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  } else if (c.verb == "alert") {
    if (!hooks_.alert) {
      error = "alert: no alert is open";
      return false;
    }
    if (!hooks_.alert(static_cast<int>(v[0]), error)) return false;
    // Recorded once answered: the answer is what the run was given.
    said("alert " + std::to_string(static_cast<int>(v[0])));
  } else if (c.verb == "screenshot") {
    // A missing screenshot hook is a failure, while "state" without its hook passes quietly.
    if (!hooks_.screenshot || !hooks_.screenshot(c.rest)) {
      error = "screenshot: cannot write \"" + c.rest + "\"";
      return false;
    }
  } else if (c.verb == "state") {
    if (hooks_.state) hooks_.state();
  } else if (c.verb == "quit") {
    // Only raises a flag and still returns true; the player has to ask quit() and stop, as
    // execute() would go on accepting commands.
    quit_ = true;
  }
  return true;
}

}  // namespace plat
