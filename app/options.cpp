#include "app/options.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "frame/device.h"
#include "platform/replay.h"

namespace vexil {

namespace {

bool parseScreen(const std::string& s, int& w, int& h) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  char* end = nullptr;
  const long a = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() + x) return false;
  const long b = std::strtol(s.c_str() + x + 1, &end, 10);
  if (*end != '\0' || a <= 0 || b <= 0 || a > 100000 || b > 100000) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

// HOST:PORT, the port from 1 to 65535.
bool parseEndpoint(const std::string& s, plat::Endpoint& out) {
  const auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == s.size()) return false;
  char* end = nullptr;
  const long port = std::strtol(s.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port <= 0 || port > 65535) return false;
  out = {s.substr(0, colon), static_cast<int>(port)};
  return true;
}

}  // namespace

std::string usage() {
  return "usage: vexil [--data-dir DIR] [--device NAME] [--platform ios|android|windows|macos]\n"
         "             [--model NAME] [--screen WxH] [--locale ID] [--lang CODE] [--seed N]\n"
         "             [--ads ok|fail|slow] [--connect HOST:PORT] [--no-record | --record FILE]\n"
         "       vexil --headless --script FILE [--trace FILE] [--date SECONDS]\n"
         "             [the options above]\n"
         "       vexil --replay FILE [--window] [--trace FILE]\n"
         "devices: " +
         deviceProfileNames() +
         "\n"
         "replays: the window records each run in the data folder's replays/ (the last " +
         std::to_string(plat::kReplaysKept) +
         "\n"
         "  are kept), or in FILE with --record; --replay plays one headless (--window: in\n"
         "  the window, at its own speed) and checks it ends as the run did\n"
         "keys: drag the ball with the mouse, double click to teleport; Escape or Backspace\n"
         "  goes back; P or Space pauses and resumes a game; Enter plays again after a game;\n"
         "  F11 or Alt+Enter fills the screen or gives the window back\n"
         "environment: VEXIL_DATA_DIR names the folder of the game's art, sound and fonts\n";
}

std::string version() {
#ifdef VEXIL_VERSION
  return VEXIL_VERSION;
#else
  return "unknown";
#endif
}

std::uint64_t runSeed(const Options& o) {
  return o.seed ? *o.seed : static_cast<std::uint64_t>(std::time(nullptr));
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  std::optional<plat::DeviceInfo> profile;
  std::optional<std::string> platform, model, locale, lang;
  std::optional<std::pair<int, int>> screen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(a) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--exit-after-first-frame") {
      o.exitAfterFirstFrame = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--no-record") {
      o.record = false;
    } else if (a == "--record") {
      if (!value(v)) return false;
      o.recordFile = v;
    } else if (a == "--replay") {
      if (!value(o.replay)) return false;
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
    } else if (a == "--trace") {
      if (!value(o.trace)) return false;
    } else if (a == "--data-dir") {
      if (!value(v)) return false;
      o.dataDir = v;
    } else if (a == "--assets") {
      if (!value(v)) return false;
      o.assets = v;
    } else if (a == "--device") {
      if (!value(v)) return false;
      profile = deviceProfile(v);
      if (!profile) {
        error = "unknown device \"" + v + "\" (known: " + deviceProfileNames() + ")";
        return false;
      }
    } else if (a == "--platform") {
      if (!value(v)) return false;
      platform = v;
    } else if (a == "--model") {
      if (!value(v)) return false;
      model = v;
    } else if (a == "--screen") {
      if (!value(v)) return false;
      int w, h;
      if (!parseScreen(v, w, h)) {
        error = "--screen wants WIDTHxHEIGHT in pixels, got \"" + v + "\"";
        return false;
      }
      screen = {w, h};
    } else if (a == "--locale") {
      if (!value(v)) return false;
      locale = v;
    } else if (a == "--lang") {
      if (!value(v)) return false;
      lang = v;
    } else if (a == "--seed") {
      if (!value(v)) return false;
      char* end = nullptr;
      const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || v[0] == '-') {
        error = "--seed wants a whole number, got \"" + v + "\"";
        return false;
      }
      o.seed = n;
    } else if (a == "--date") {
      if (!value(v)) return false;
      char* end = nullptr;
      const long long n = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 0) {
        error = "--date wants seconds of Unix time, got \"" + v + "\"";
        return false;
      }
      o.date = n;
    } else if (a == "--ads") {
      if (!value(v)) return false;
      const auto mode = plat::adModeNamed(v);
      if (!mode) {
        error = "--ads wants ok, fail or slow, got \"" + v + "\"";
        return false;
      }
      o.ads = *mode;
    } else if (a == "--connect") {
      if (!value(v)) return false;
      plat::Endpoint to;
      if (!parseEndpoint(v, to)) {
        error = "--connect wants HOST:PORT, got \"" + v + "\"";
        return false;
      }
      o.connect = to;
    } else {
      error = "unknown option \"" + std::string(a) + "\"";
      return false;
    }
  }
  if (o.help) return true;
  if (!o.replay.empty()) {
    if (o.headless || !o.script.empty()) {
      error = "--replay plays a replay headless; it takes no --headless or --script";
      return false;
    }
    if (!o.dataDir.empty()) {
      error = "--replay starts from the saves it holds, in a folder of its own: no --data-dir";
      return false;
    }
    o.headless = !o.window;
  } else if (o.window) {
    error = "--window goes with --replay";
    return false;
  }
  if (!o.recordFile.empty() && !o.record) {
    error = "--record FILE and --no-record say opposite things";
    return false;
  }
  if (o.headless && o.script.empty() && o.replay.empty()) {
    error = "--headless needs --script FILE";
    return false;
  }
  if (!o.headless && !o.script.empty()) {
    error = "--script runs only with --headless";
    return false;
  }
  if (!o.headless && o.date) {
    error = "--date runs only with --headless: the window keeps the real clock";
    return false;
  }
  o.deviceGiven = profile || platform || model || screen;
  if (profile) o.device = *profile;
  if (platform) o.device.platform = *platform;
  if (model) o.device.model = *model;
  if (screen) {
    o.device.screenW = screen->first;
    o.device.screenH = screen->second;
  }
  o.localeGiven = locale.has_value();
  o.langGiven = lang.has_value();
  if (locale) o.device.locale = *locale;
  if (lang) {
    o.device.language = *lang;
  } else if (o.device.platform == "android") {
    // Android reports the language of the device locale.
    o.device.language = o.device.locale.substr(0, o.device.locale.find('_'));
  }
  return true;
}

}  // namespace vexil
