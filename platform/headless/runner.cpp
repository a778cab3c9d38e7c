#include "platform/headless/runner.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/replay.h"

namespace plat {

namespace {

struct Syntax {
  int numbers;  // how many numbers follow the verb (after any words)
  std::vector<std::vector<std::string>> words;  // allowed values of leading words
  bool rest = false;                            // takes the rest of the line as text
};

const std::map<std::string, Syntax>& grammar() {
  static const std::map<std::string, Syntax> g = {
      {"wait", {1, {}}},
      {"at", {1, {}}},
      {"date", {1, {}}},
      {"tap", {2, {}}},
      {"doubletap", {2, {}}},
      {"touch", {2, {{"began", "moved", "ended", "cancelled"}}}},
      {"drag", {5, {}}},
      {"key", {0, {{"back", "pause", "enter", "fullscreen"}, {"down", "up"}}}},
      {"suspend", {0, {}}},
      {"resume", {0, {}}},
      {"press", {0, {}, true}},
      {"alert", {1, {}}},
      {"screenshot", {0, {}, true}},
      {"state", {0, {}}},
      {"quit", {0, {}}},
  };
  return g;
}

bool toNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const auto b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// '#' starts a comment at the start of a line or after a blank, so labels may hold one.
std::string stripComment(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
      return line.substr(0, i);
  return line;
}

}  // namespace

HeadlessRunner::HeadlessRunner(Platform& platform, RecordedSystem& system, Trace& trace,
                               Hooks hooks)
    : p_(platform),
      system_(system),
      trace_(trace),
      hooks_(std::move(hooks)),
      stepper_(platform.area().fps) {}

void HeadlessRunner::advance(double ms) {
  stepper_.elapse(ms);
  while (!system_.exitRequested() && stepper_.due()) p_.frame(stepper_.step());
}

bool HeadlessRunner::parse(std::istream& in, std::vector<Command>& out, std::string& error,
                           int& errorLine) {
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    ++n;
    const std::string line = trim(stripComment(raw));
    if (line.empty()) continue;
    std::istringstream words(line);
    Command c;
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
      c.rest = trim(line.substr(c.verb.size()));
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
    const size_t want = syn.words.size() + syn.numbers;
    if (tokens.size() != want) {
      error = c.verb + " takes " + std::to_string(want) + " argument(s), got " +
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
    // Seconds of Unix time go past it; a year 5000 is still a whole number a double holds.
    constexpr double kMaxDate = 1e11;
    if (c.verb == "date") {
      if (c.numbers[0] < 0 || c.numbers[0] > kMaxDate || c.numbers[0] != std::trunc(c.numbers[0])) {
        error = "date needs whole seconds of Unix time, from 0 to 1e11";
        errorLine = n;
        return false;
      }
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
    if (c.verb == "drag" && c.numbers[4] < 0) {
      error = "drag needs a duration of 0 or more";
      errorLine = n;
      return false;
    }
    out.push_back(std::move(c));
  }
  return true;
}

void HeadlessRunner::tapAt(double x, double y) {
  p_.input().touch(TouchPhase::Began, x, y, p_.now());
  p_.input().touch(TouchPhase::Ended, x, y, p_.now());
}

bool HeadlessRunner::execute(const Command& c, std::string& error) {
  const auto& v = c.numbers;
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
  } else if (c.verb == "date") {
    system_.date = static_cast<std::int64_t>(v[0]);
  } else if (c.verb == "tap") {
    tapAt(v[0], v[1]);
  } else if (c.verb == "doubletap") {
    tapAt(v[0], v[1]);
    tapAt(v[0], v[1]);
  } else if (c.verb == "touch") {
    static const std::map<std::string, TouchPhase> phases = {{"began", TouchPhase::Began},
                                                             {"moved", TouchPhase::Moved},
                                                             {"ended", TouchPhase::Ended},
                                                             {"cancelled", TouchPhase::Cancelled}};
    p_.input().touch(phases.at(c.words[0]), v[0], v[1], p_.now());
  } else if (c.verb == "drag") {
    const double x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3], ms = v[4];
    p_.input().touch(TouchPhase::Began, x1, y1, p_.now());
    const double start = stepper_.reached();
    // One move a frame, along the straight line.
    while (!system_.exitRequested() &&
           stepper_.stepTime(stepper_.steps() + 1) <= start + ms + 1e-9) {
      advance(stepper_.stepTime(stepper_.steps() + 1) - stepper_.reached());
      const double k = ms <= 0 ? 1 : std::min(1.0, (stepper_.reached() - start) / ms);
      p_.input().touch(TouchPhase::Moved, x1 + (x2 - x1) * k, y1 + (y2 - y1) * k, p_.now());
    }
    stepper_.elapseTo(start + ms);
    if (system_.exitRequested()) return true;
    p_.input().touch(TouchPhase::Moved, x2, y2, p_.now());
    p_.input().touch(TouchPhase::Ended, x2, y2, p_.now());
  } else if (c.verb == "key") {
    p_.key(KeyEvent{c.words[0], c.words[1] == "down"});
  } else if (c.verb == "suspend") {
    p_.systemEvent(SystemEvent::Suspend);
  } else if (c.verb == "resume") {
    p_.systemEvent(SystemEvent::Resume);
  } else if (c.verb == "press") {
    auto view = p_.scenes().view(p_.scenes().current());
    std::vector<DisplayPtr> found;
    if (view) found = findTappable(*view, c.rest);
    if (found.size() != 1) {
      error = found.empty() ? "press: nothing tappable shows \"" + c.rest + "\""
                            : "press: " + std::to_string(found.size()) +
                                  " tappable objects show \"" + c.rest + "\"";
      return false;
    }
    const Bounds b = found[0]->contentBounds();
    tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  } else if (c.verb == "alert") {
    if (!system_.answerAlert(static_cast<int>(v[0]))) {
      error = system_.alertOpen() ? "alert: no button " + std::to_string(int(v[0]))
                                  : "alert: no alert is open";
      return false;
    }
  } else if (c.verb == "screenshot") {
    if (!hooks_.screenshot || !hooks_.screenshot(c.rest)) {
      error = "screenshot: cannot write \"" + c.rest + "\"";
      return false;
    }
  } else if (c.verb == "state") {
    reportState();
  } else if (c.verb == "quit") {
    quit_ = true;
  }
  return true;
}

void HeadlessRunner::reportState() {
  // A report is a point the saves have reached: the run's clock may be far ahead of the
  // wall's, and what it reports must not be lost to a kill just after.
  p_.writer().flush();
  lastState_ = stateLine(p_, hooks_.state ? hooks_.state() : nlohmann::json::object());
  trace_.emit("state", lastState_);
}

int HeadlessRunner::run(std::istream& script, const std::string& scriptName, std::ostream& err) {
  std::vector<Command> commands;
  std::string error;
  int line = 0;
  if (!parse(script, commands, error, line)) {
    err << scriptName << ":" << line << ": " << error << "\n";
    return 2;
  }
  // Start-up's queued scene change is applied by the first frame.
  for (const Command& c : commands) {
    if (!execute(c, error)) {
      err << scriptName << ":" << c.line << ": " << error << "\n";
      return 2;
    }
    if (quit_ || system_.exitRequested()) break;
  }
  return 0;
}

}  // namespace plat
