/*
 * Turns the command line into an Options in two steps, then checks the places it names on disk. A
 * table pairs each option with a function; parseOptions runs these in argument order, most writing
 * straight to Options while the device parts wait in a Parse. It then refuses options that
 * contradict each other and lays the device parts over one another in a fixed order, whatever
 * their order on the line. checkPlaces comes later, once the caller has settled the assets folder,
 * and it can create the data folder and the trace file.
 */
#include "app/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <string_view>
#include <system_error>

#include "content/devices.h"
#include "frame/storage/storage.h"
#include "platform/gameservice.h"
#include "platform/replay.h"

#ifndef VEXIL_VERSION
// The version goes into a replay's header and to the replay reader, so builds that set none share
// this one.
#define VEXIL_VERSION "unknown"
#endif

namespace vexil {

namespace {

// Reads "390x844" as w = 390 and h = 844, in decimal with a small 'x'. On failure w and h are left
// as they were.
bool parseScreen(const std::string& s, int& w, int& h) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  char* end = nullptr;
  const long a = std::strtol(s.c_str(), &end, 10);
  // The first number must end exactly at the 'x', so "390px844" is refused here.
  if (end != s.c_str() + x) return false;
  const long b = std::strtol(s.c_str() + x + 1, &end, 10);
  // An empty half reads as 0 and fails the tests for a positive size: "390x" stops at the
  // terminator with b = 0. The upper limit also catches numbers too long for strtol, which clamps
  // them, and keeps both casts to int within range.
  if (*end != '\0' || a <= 0 || b <= 0 || a > 100000 || b > 100000) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

// HOST:PORT, the port from 1 to 65535.
bool parseEndpoint(const std::string& s, plat::Endpoint& out) {
  // The last colon parts host from port, so a host may hold colons itself: "[::1]:8080" gives
  // "[::1]", brackets kept, and 8080.
  const auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == s.size()) return false;
  char* end = nullptr;
  const long port = std::strtol(s.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port <= 0 || port > 65535) return false;
  out = {s.substr(0, colon), static_cast<int>(port)};
  return true;
}

using plat::kLastDate;
using plat::parseWhole;

// What is read while the command line is parsed, before it lands in Options.
struct Parse {
  // The caller's own Options: what the table writes here stays even when a later argument makes
  // the parse fail.
  Options& o;
  // Held back until the whole line is read: a profile fills the device at once, and would wipe out
  // a --model given before it.
  std::optional<plat::DeviceInfo> profile;
  std::optional<std::string> platform, model, locale, lang;
  std::optional<std::pair<int, int>> screen;
  // Options keeps a plain mode that cannot say whether it was given, so this marks even "--ads ok"
  // for the check against --replay.
  bool ads = false;
};

// One option: its name, whether a value follows it, and what it does with the value; false
// with a message when the value is bad.
struct Flag {
  std::string_view name;
  bool takesValue;
  // For an option that takes no value, v is the empty string.
  std::function<bool(Parse&, const std::string& v, std::string& error)> apply;
};

// The table is built at the first call and lives to the end of the process, so the pointer
// parseOptions takes into it stays valid.
const std::vector<Flag>& flags() {
  using P = Parse;
  using S = const std::string&;
  static const std::vector<Flag> table = {
      {"--help", false, [](P& p, S, std::string&) { return p.o.help = true; }},
      {"-h", false, [](P& p, S, std::string&) { return p.o.help = true; }},
      {"--version", false, [](P& p, S, std::string&) { return p.o.version = true; }},
      {"--exit-after-first-frame", false,
       [](P& p, S, std::string&) { return p.o.exitAfterFirstFrame = true; }},
      {"--headless", false, [](P& p, S, std::string&) { return p.o.headless = true; }},
      {"--no-record", false,
       [](P& p, S, std::string&) {
         // The other switches return the true they assign; returning this false would read as a
         // bad value, so success is returned apart.
         p.o.record = false;
         return true;
       }},
      {"--record", true,
       [](P& p, S v, std::string&) {
         p.o.recordFile = v;
         return true;
       }},
      {"--replay", true,
       [](P& p, S v, std::string&) {
         p.o.replay = v;
         return true;
       }},
      {"--window", false, [](P& p, S, std::string&) { return p.o.window = true; }},
      {"--script", true,
       [](P& p, S v, std::string&) {
         p.o.script = v;
         return true;
       }},
      {"--trace", true,
       [](P& p, S v, std::string&) {
         p.o.trace = v;
         return true;
       }},
      {"--data-dir", true,
       [](P& p, S v, std::string&) {
         p.o.dataDir = v;
         return true;
       }},
      {"--assets", true,
       [](P& p, S v, std::string&) {
         p.o.assets = v;
         return true;
       }},
      {"--device", true,
       [](P& p, S v, std::string& error) {
         p.profile = deviceProfile(v);
         if (p.profile) return true;
         error = "unknown device \"" + v + "\" (known: " + deviceProfileNames() + ")";
         return false;
       }},
      {"--platform", true,
       [](P& p, S v, std::string&) {
         p.platform = v;
         return true;
       }},
      {"--model", true,
       [](P& p, S v, std::string&) {
         p.model = v;
         return true;
       }},
      {"--screen", true,
       [](P& p, S v, std::string& error) {
         int w, h;
         if (!parseScreen(v, w, h)) {
           error = "--screen wants WIDTHxHEIGHT in pixels, got \"" + v + "\"";
           return false;
         }
         p.screen = {w, h};
         return true;
       }},
      {"--locale", true,
       [](P& p, S v, std::string&) {
         p.locale = v;
         return true;
       }},
      {"--lang", true,
       [](P& p, S v, std::string&) {
         p.lang = v;
         return true;
       }},
      {"--seed", true,
       [](P& p, S v, std::string& error) {
         std::uint64_t n;
         if (!parseWhole(v, std::numeric_limits<std::uint64_t>::max(), n)) {
           error = "--seed wants a whole number from 0 to 18446744073709551615, got \"" + v + "\"";
           return false;
         }
         p.o.seed = n;
         return true;
       }},
      {"--date", true,
       [](P& p, S v, std::string& error) {
         std::uint64_t n;
         if (!parseWhole(v, kLastDate, n)) {
           error = "--date wants seconds of Unix time from 0 to " + std::to_string(kLastDate) +
                   " (the year 9999), got \"" + v + "\"";
           return false;
         }
         // kLastDate is far below the largest signed 64-bit number, so the cast keeps the value.
         p.o.date = static_cast<std::int64_t>(n);
         return true;
       }},
      {"--ads", true,
       [](P& p, S v, std::string& error) {
         const auto mode = plat::adModeNamed(v);
         if (!mode) {
           error = "--ads wants ok, fail or slow, got \"" + v + "\"";
           return false;
         }
         p.o.ads = *mode;
         p.ads = true;
         return true;
       }},
      {"--online", true,
       [](P& p, S v, std::string& error) {
         // It becomes a request's address: only a plain http or https one, or none at all.
         const bool scheme = v.starts_with("http://") || v.starts_with("https://");
         // The byte is taken as unsigned: as a negative char, a byte of 0x80 or more would pass
         // for a control character.
         const bool plain = std::none_of(v.begin(), v.end(),
                                         [](unsigned char c) { return c <= ' ' || c == 0x7f; });
         if (!v.empty() && !(scheme && plain && v.size() > 8)) {
           error = "--online wants http://HOST:PORT or https://HOST, got \"" + v + "\"";
           return false;
         }
         p.o.online = v;
         return true;
       }},
      {"--connect", true,
       [](P& p, S v, std::string& error) {
         // Parsed into a local first, so a bad value leaves o.connect as it was.
         plat::Endpoint to;
         if (!parseEndpoint(v, to)) {
           error = "--connect wants HOST:PORT, got \"" + v + "\"";
           return false;
         }
         p.o.connect = to;
         return true;
       }},
  };
  return table;
}

// With an error code, a path that is missing or cannot be reached answers false instead of
// throwing.
bool isFolder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

// Looks for one file known to be in the game's data, so it tells a wrong folder from a right one
// but not whether the data is complete.
bool hasGameData(const std::filesystem::path& assets) {
  std::error_code ec;
  return std::filesystem::is_regular_file(assets / kAssetMark, ec);
}

// The device names and the number of replays kept are asked of the code that owns them, so the
// text follows when they change.
std::string usage() {
  return "usage: vexil [--data-dir DIR] [--device NAME] [--platform ios|android|windows|macos]\n"
         "             [--model NAME] [--screen WxH] [--locale ID] [--lang CODE] [--seed N]\n"
         "             [--ads ok|fail|slow] [--connect HOST:PORT] [--no-record | --record FILE]\n"
         "       vexil --headless --script FILE [--trace FILE] [--date SECONDS]\n"
         "             [--record FILE] [the options above]\n"
         "       vexil --replay FILE [--window] [--trace FILE]\n"
         "       vexil --version\n"
         "online: --online URL plays on that server's world board (empty: the local service)\n"
         "devices: " +
         deviceProfileNames() +
         "\n"
         "replays: the window records each run in the data folder's replays/ (the last " +
         std::to_string(plat::kReplaysKept) +
         "\n"
         "  are kept), or in FILE with --record (headless runs too); --replay plays one\n"
         "  headless (--window: in the window, at its own speed) from its own header and\n"
         "  checks it ends as the run did\n"
         "keys: drag the ball with the mouse, double click to teleport; Escape or Backspace\n"
         "  goes back; P or Space pauses and resumes a game; Enter plays again after a game;\n"
         "  F11 or Alt+Enter fills the screen or gives the window back\n"
         "environment: VEXIL_DATA_DIR names the folder of the game's art, sound and fonts\n";
}

// A build that names no server (the fuzz build among them) plays on the local service.
#ifndef VEXIL_ONLINE_URL
#define VEXIL_ONLINE_URL ""
#endif

// The macro has to expand to a quoted string, since it is returned as it stands.
std::string buildOnlineUrl() {
  return VEXIL_ONLINE_URL;
}

std::string version() {
  return VEXIL_VERSION;
}

// The saves a recorded run starts from. The same list picks the files stored in a replay's header
// and those set out again for playback, so a save that affects play and is missing here would not
// reach the replayed run.
std::vector<std::string> replaySaves() {
  std::vector<std::string> names;
  for (std::string_view n : {kProgressFile, kAchievementFile, kSettingsFile, kDigestFile})
    names.emplace_back(n);
  names.emplace_back("best.score");
  // Asked of the service's default options, so the name is not kept in two places.
  names.emplace_back(plat::LocalGameServiceOptions{}.file);
  return names;
}

// The name goes into a replay's header and is read back through adModeNamed, so the two must
// agree: loadReplay plays an unknown name as Ok.
std::string adsName(plat::AdMode mode) {
  return mode == plat::AdMode::Fail ? "fail" : mode == plat::AdMode::Slow ? "slow" : "ok";
}

std::string versionText() {
  return "vexil " + version() + "\n";
}

// Without --seed this is the clock in whole seconds, read anew at each call. A given seed of 0 is
// kept, since the test is for presence and not for the value.
std::uint64_t runSeed(const Options& o) {
  return o.seed ? *o.seed : static_cast<std::uint64_t>(std::time(nullptr));
}

// Stops at the first problem with false and a message. The marks for a given device, locale and
// language are set only near the end, so they mean nothing after a failure or after --help and
// --version.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  Parse p{o};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const Flag* flag = nullptr;
    // Names are compared whole, so "--seed=5" is unknown: a value has to be the next argument.
    for (const Flag& f : flags())
      if (f.name == a) flag = &f;
    if (!flag) {
      error = "unknown option \"" + std::string(a) + "\"";
      return false;
    }
    std::string v;
    if (flag->takesValue) {
      // Whatever comes next is taken as the value, even if it looks like an option: "--trace
      // --headless" names a trace file "--headless" and turns nothing on.
      if (i + 1 >= argc) {
        error = std::string(a) + " needs a value";
        return false;
      }
      v = argv[++i];
    }
    if (!flag->apply(p, v, error)) return false;
  }
  // Leaves before the combination checks, so "--help --window" still shows the help. An unknown
  // option or a bad value on the same line has already failed above.
  if (o.help || o.version) return true;
  if (!o.replay.empty()) {
    // Has to come before o.headless is set below, while it still means that --headless was typed.
    if (o.headless || !o.script.empty()) {
      error = "--replay plays a replay headless; it takes no --headless or --script";
      return false;
    }
    if (!o.dataDir.empty()) {
      error = "--replay starts from the saves it holds, in a folder of its own: no --data-dir";
      return false;
    }
    // The header says how the recorded run started; a second say would only be overruled.
    const char* set = o.seed       ? "--seed"
                      : o.date     ? "--date"
                      : p.ads      ? "--ads"
                      : p.profile  ? "--device"
                      : p.platform ? "--platform"
                      : p.model    ? "--model"
                      : p.screen   ? "--screen"
                      : p.locale   ? "--locale"
                      : p.lang     ? "--lang"
                                   : nullptr;
    // One option is named at a time, in the order of the chain and not of the line: "--lang fr
    // --seed 5" is told about --seed.
    if (set) {
      error =
          std::string("--replay starts as the recorded run did, from its own header: no ") + set;
      return false;
    }
    // A headless replay may still be recorded, since runIn opens a recording whenever a file is
    // named.
    if (o.window && !o.recordFile.empty()) {
      error = "--replay --window records nothing: no --record";
      return false;
    }
    // A replay without --window is headless from here on. The --script check below lets it through
    // because o.replay is set, and main relies on this value to choose runHeadless.
    o.headless = !o.window;
  } else if (o.window) {
    error = "--window goes with --replay";
    return false;
  }
  // The two options fill separate fields, so the clash is seen in whichever order they came.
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
  // A date given with --replay was refused above, so this is about a plain window run.
  if (!o.headless && o.date) {
    error = "--date runs only with --headless: the window keeps the real clock";
    return false;
  }
  // One part is enough: hostLook then hands over the whole device, with the other fields as they
  // stood. Locale and language have marks of their own, so --lang alone does not replace the
  // host's device.
  o.deviceGiven = p.profile || p.platform || p.model || p.screen;
  // The profile goes first and the single parts over it, so "--model X --device Y" and "--device Y
  // --model X" both give Y with model X.
  if (p.profile) o.device = *p.profile;
  if (p.platform) o.device.platform = *p.platform;
  if (p.model) o.device.model = *p.model;
  if (p.screen) {
    o.device.screenW = p.screen->first;
    o.device.screenH = p.screen->second;
  }
  o.localeGiven = p.locale.has_value();
  o.langGiven = p.lang.has_value();
  if (p.locale) o.device.locale = *p.locale;
  // Needs the platform and locale settled above. On "android" with locale "pt_BR" the underscore
  // is at 2 and the language becomes "pt"; a locale without one is taken whole. A language found
  // this way leaves langGiven false, so hostLook does not pass it on as the chosen language.
  if (p.lang) {
    o.device.language = *p.lang;
  } else if (o.device.platform == "android") {
    // Android reports the language of the device locale.
    o.device.language = o.device.locale.substr(0, o.device.locale.find('_'));
  }
  return true;
}

// Gives false with a message at the first bad place, before a run starts. The assets folder must
// already be filled in, as an empty path fails here.
bool checkPlaces(const Options& o, std::string& error) {
  if (!o.dataDir.empty()) {
    std::error_code ec;
    // status follows links, so a link to a folder counts as one, and with an error code it does
    // not throw. A path that is not there yet goes on to be created.
    const auto st = std::filesystem::status(o.dataDir, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_directory(st)) {
      error = "--data-dir " + o.dataDir.string() + " is not a folder";
      return false;
    }
    // A folder that cannot hold the saves would read every record as bad and route the
    // player as a returning one.
    if (!std::filesystem::exists(st) && !std::filesystem::create_directories(o.dataDir, ec)) {
      error = "--data-dir " + o.dataDir.string() + " cannot be made: " + ec.message();
      return false;
    }
    // Making files in a folder takes the search permission as well as the write one. A folder made
    // just above is tested too.
    if (::access(o.dataDir.c_str(), W_OK | X_OK) != 0) {
      error = "--data-dir " + o.dataDir.string() + " cannot be written to";
      return false;
    }
  }
  // Asked before the look for game data, so that a missing folder gets its own message.
  if (!isFolder(o.assets)) {
    error = "the assets folder " + o.assets.string() + " is missing";
    return false;
  }
  // An empty or wrong folder would start a game with no text, picture or sound.
  if (!hasGameData(o.assets)) {
    error = "the assets folder " + o.assets.string() + " holds no game data (no " +
            std::string(kAssetMark) + ")";
    return false;
  }
  if (!o.recordFile.empty()) {
    // The replay is written at the end of the run: a place it can never go to is said now.
    // Only a regular file is replaced, so that a device such as /dev/full is never written
    // over.
    std::error_code ec;
    // The link itself is looked at, not its target, so a link is refused even when it leads to a
    // regular file. A name not taken yet passes.
    const auto st = std::filesystem::symlink_status(o.recordFile, ec);
    // A bare name such as "run.txt" has an empty parent, which is no folder to the checks below;
    // "." stands for the current one.
    const auto parent = o.recordFile.parent_path().empty() ? std::filesystem::path(".")
                                                           : o.recordFile.parent_path();
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
      error = "--record " + o.recordFile.string() + " is not a regular file";
      return false;
    }
    if (!isFolder(parent)) {
      error = "--record " + o.recordFile.string() + ": " + parent.string() + " is not a folder";
      return false;
    }
    // Permission is asked of the folder, where the name is made; the mode of a file already there
    // is not looked at.
    if (::access(parent.c_str(), W_OK | X_OK) != 0) {
      error =
          "--record " + o.recordFile.string() + ": " + parent.string() + " cannot be written to";
      return false;
    }
  }
  // Append mode tries the place without emptying a file already there. A file that was missing is
  // created and stays, empty, until the run opens it again.
  if (!o.trace.empty()) {
    // The window would otherwise run on with no trace and no word of it.
    std::FILE* f = std::fopen(o.trace.c_str(), "a");
    if (!f) {
      error = "--trace " + o.trace + " cannot be written";
      return false;
    }
    std::fclose(f);
  }
  if (!o.script.empty()) {
    struct stat st {};
    // stat follows links, so a link to a regular file will do, while a folder or a pipe is
    // refused. Whether the file can be read shows only when runHeadless reads it.
    if (::stat(o.script.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      error = "--script " + o.script + " is not a file";
      return false;
    }
  }
  return true;
}

}  // namespace vexil
