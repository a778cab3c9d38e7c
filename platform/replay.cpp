/*
 * Records a run as a text script and reads it back. ReplayWriter puts the starting conditions in
 * lines that begin with #, then the commands stamped by step, then the end state. readReplay
 * checks the # lines and keeps the whole text; replayInputs turns the commands in such a text into
 * inputs and skips the # lines. folderFiles gathers file records in the form the header takes, and
 * newReplayFile picks a name and prunes old replays.
 */
#include "platform/replay.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <sstream>

#include "platform/numbers.h"
#include "platform/platform.h"

namespace plat {

namespace {

// The first line must equal this text in full, so a replay with another format number is refused.
constexpr std::string_view kMagic = "# vexil replay 1";
constexpr std::string_view kEnd = "# end";
constexpr std::string_view kExtension = ".vexil-replay";
// Records are a few kilobytes; anything this large is no record of ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // unsigned char keeps bytes above 127 from becoming negative indexes; 0xAF gives "af".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Takes lower-case digits only, as hex writes them: "af" gives 10 * 16 + 15 = 175. Empty text is
// valid and gives no bytes. On false, out may hold the bytes read so far.
bool unhex(const std::string& text, std::string& out) {
  if (text.size() % 2) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// A replay from elsewhere names files in a fresh folder: a plain name, never a path.
bool safeName(const std::string& name) {
  // Spaces are refused also because a file line splits its name from its bytes at the first space.
  return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
         name.find_first_of("/\\ \t") == std::string::npos && name.find('\0') == std::string::npos;
}

nlohmann::json deviceJson(const DeviceInfo& d) {
  return {{"platform", d.platform}, {"model", d.model},   {"screenW", d.screenW},
          {"screenH", d.screenH},   {"locale", d.locale}, {"language", d.language}};
}

// A missing key or a wrong type throws inside and becomes false; d may then be partly filled.
bool deviceFrom(const nlohmann::json& j, DeviceInfo& d) {
  if (!j.is_object()) return false;
  try {
    d.platform = j.at("platform").get<std::string>();
    d.model = j.at("model").get<std::string>();
    d.screenW = j.at("screenW").get<int>();
    d.screenH = j.at("screenH").get<int>();
    d.locale = j.at("locale").get<std::string>();
    d.language = j.at("language").get<std::string>();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return d.screenW > 0 && d.screenH > 0 && d.screenW <= 100000 && d.screenH <= 100000;
}

// "# key value" of the header, or false.
bool headerLine(const std::string& line, std::string& key, std::string& value) {
  // "# ads ok" gives the key ads and the value ok; "# end" gives the key end and an empty value.
  // Commands lack the leading mark and give false.
  if (line.rfind("# ", 0) != 0) return false;
  const auto space = line.find(' ', 2);
  key = line.substr(2, space == std::string::npos ? std::string::npos : space - 2);
  value = space == std::string::npos ? "" : line.substr(space + 1);
  return !key.empty();
}

}  // namespace

bool ReplayWriter::open(const std::filesystem::path& file, const ReplayHeader& h) {
  out_.open(file, std::ios::binary | std::ios::trunc);
  if (!out_) return false;
  out_ << kMagic << "\n";
  out_ << "# version " << h.version << "\n";
  out_ << "# seed " << h.seed << "\n";
  out_ << "# date " << h.date << "\n";
  out_ << "# device " << deviceJson(h.device).dump() << "\n";
  out_ << "# ads " << h.ads << "\n";
  // An empty file leaves a space after its name, and readReplay needs that space to find the
  // split.
  for (const auto& [name, bytes] : h.files) out_ << "# file " << name << " " << hex(bytes) << "\n";
  // Reads back as the key Play, which readReplay passes over.
  out_ << "# Play it with: vexil --replay FILE\n";
  // Flushing here lets a failed write show in the result.
  out_.flush();
  return static_cast<bool>(out_);
}

void ReplayWriter::command(long long steps, const std::string& line) {
  if (!out_.is_open()) return;
  // The stamp is written only when the step changes: two commands at step 5 share one "at 5". at_
  // starts at 0, so commands before the first step get no stamp, and replayInputs starts from 0 to
  // match.
  if (steps != at_) out_ << "at " << steps << "\n";
  at_ = steps;
  out_ << line << "\n";
  out_.flush();
}

void ReplayWriter::finish(long long steps, const nlohmann::json& state) {
  if (!out_.is_open()) return;
  // Goes through command so that the end gets its step stamp too. Once the file is closed below,
  // further calls of command and finish do nothing.
  command(steps, "state");
  out_ << "# state " << state.dump() << "\n" << kEnd << "\n";
  out_.close();
}

bool readReplay(std::istream& in, const std::string& version, Replay& out, std::string& error) {
  std::ostringstream all;
  all << in.rdbuf();
  out = Replay{};
  out.script = all.str();
  std::istringstream lines(out.script);
  std::string line;
  if (!std::getline(lines, line) || line != kMagic) {
    error = "not a replay (it should start with \"" + std::string(kMagic) + "\")";
    return false;
  }
  bool haveVersion = false, haveSeed = false, haveDate = false, haveDevice = false;
  bool haveState = false, ended = false;
  for (int n = 2; std::getline(lines, line); ++n) {
    std::string key, value;
    if (ended) {
      if (!line.empty()) {
        error = "line " + std::to_string(n) + ": text after the end of the replay";
        return false;
      }
      continue;
    }
    // Commands pass unchecked here; replayInputs is what judges them.
    if (!headerLine(line, key, value)) continue;
    const std::string where = "line " + std::to_string(n) + ": ";
    try {
      if (key == "version") {
        out.header.version = value;
        haveVersion = true;
        // The writer puts the version first, so a mismatch is reported before a later line can
        // fail for having another form.
        if (value != version) {
          error = "this replay was recorded by Vexil " + value + ", and this is Vexil " + version +
                  ": play it with the version that recorded it";
          return false;
        }
      } else if (key == "seed") {
        size_t used = 0;
        out.header.seed = std::stoull(value, &used);
        // stoull stops at the first character that is no digit, so "12x" uses 2 of 3 characters
        // and is refused. It also takes a minus sign and wraps, which would turn -1 into the
        // largest 64-bit value.
        haveSeed = used == value.size() && value[0] != '-';
      } else if (key == "date") {
        size_t used = 0;
        out.header.date = std::stoll(value, &used);
        haveDate = used == value.size() && out.header.date >= 0;
      } else if (key == "device") {
        haveDevice = deviceFrom(nlohmann::json::parse(value), out.header.device);
        if (!haveDevice) {
          error = where + "a device needs its platform, model, screen, locale and language";
          return false;
        }
      } else if (key == "ads") {
        if (value != "ok" && value != "fail" && value != "slow") {
          error = where + "ads is ok, fail or slow";
          return false;
        }
        out.header.ads = value;
      } else if (key == "file") {
        const auto space = value.find(' ');
        std::string name = value.substr(0, space), bytes;
        if (space == std::string::npos || !safeName(name) ||
            !unhex(value.substr(space + 1), bytes)) {
          error = where + "a file needs a plain name and its bytes in hexadecimal";
          return false;
        }
        out.header.files.emplace_back(std::move(name), std::move(bytes));
      } else if (key == "state") {
        out.endState = nlohmann::json::parse(value);
        // A state that is not an object counts as absent and leads to the cut-short error below.
        haveState = out.endState.is_object();
      } else if (line == kEnd) {
        ended = true;
      }
    } catch (const std::exception&) {
      // Bad JSON ends up here, and so do numbers that are empty or out of range.
      error = where + "a header line that cannot be read";
      return false;
    }
    if ((key == "seed" && !haveSeed) || (key == "date" && !haveDate)) {
      error = where + key + " needs a whole number of 0 or more";
      return false;
    }
  }
  // ads is not required: without its line the default, ok, stands.
  if (!haveVersion || !haveSeed || !haveDate || !haveDevice) {
    error = "the replay's header needs its version, seed, date and device";
    return false;
  }
  // finish writes both of these last, so a run that stopped early lacks them.
  if (!haveState || !ended) {
    error = "the replay is cut short: it has no end state (was the run stopped before it ended?)";
    return false;
  }
  return true;
}

bool replayInputs(const std::string& script, std::vector<ReplayInput>& out, std::string& error) {
  std::istringstream lines(script);
  std::string line;
  long long step = 0;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    ReplayInput in;
    words >> in.verb;
    bool ok = true;
    if (in.verb == "at") {
      // Sets the step for the commands that follow and adds no input of its own.
      ok = static_cast<bool>(words >> step) && step >= 0;
      if (ok) continue;
    } else if (in.verb == "touch") {
      ok = static_cast<bool>(words >> in.word >> in.x >> in.y);
      // An optional finger id; the mouse's touches have none.
      if (ok && !(words >> in.id)) in.id = 0;
    } else if (in.verb == "key") {
      ok = static_cast<bool>(words >> in.word >> in.word2);
    } else if (in.verb == "focus") {
      ok = static_cast<bool>(words >> in.word) && (in.word == "lost" || in.word == "gained");
    } else if (in.verb == "alert" || in.verb == "date") {
      ok = static_cast<bool>(words >> in.number);
    } else if (in.verb != "suspend" && in.verb != "resume" && in.verb != "state") {
      ok = false;
    }
    if (!ok) {
      error = "line " + std::to_string(n) + ": \"" + line + "\" is not input the window plays";
      return false;
    }
    in.step = step;
    // out is appended to, not cleared; after an error it still holds the inputs before the bad
    // line.
    out.push_back(std::move(in));
  }
  return true;
}

std::string scriptNumber(double v) {
  std::array<char, 40> buf;
  const auto r = toChars(buf.data(), buf.data() + buf.size(), v);
  // The length comes from r.ptr, so the buffer needs no terminating zero.
  return std::string(buf.data(), r.ptr);
}

std::vector<std::pair<std::string, std::string>> folderFiles(const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  // With ec, a folder that is missing gives an empty walk instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // file_size gives the largest possible value on failure, so a file whose size cannot be read
    // is skipped as well. Subfolders, the replays folder among them, are not regular files.
    if (!entry.is_regular_file(ec) || !safeName(name) || entry.file_size(ec) > kMaxFileBytes)
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Tells whether the file opened; an empty file did, and is kept with no bytes.
    if (in) files.emplace_back(name, bytes.str());
  }
  // Directory order is unspecified; sorting makes equal folders give equal lists.
  std::sort(files.begin(), files.end());
  return files;
}

std::filesystem::path replayFolder(const std::filesystem::path& documents) {
  return documents / "replays";
}

// Only picks the name and makes room for it; the file itself is not created here.
std::filesystem::path newReplayFile(const std::filesystem::path& folder, std::int64_t unixSeconds,
                                    std::size_t keep) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::vector<std::filesystem::path> old;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == kExtension) old.push_back(entry.path());
  std::sort(old.begin(), old.end());
  // Counts the new file in: with keep at 10 and 10 old replays, the oldest goes and 9 stay. A file
  // that cannot be removed still leaves the list, so the loop ends.
  while (!old.empty() && old.size() + 1 > keep) {
    std::filesystem::remove(old.front(), ec);
    old.erase(old.begin());
  }
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char name[40];
  // Second 0 gives 1970-01-01T00-00-00Z. Fixed widths with the largest unit first make names from
  // different seconds sort by time, and hyphens avoid the colons that some file systems refuse.
  std::strftime(name, sizeof name, "%Y-%m-%dT%H-%M-%SZ", &tm);
  std::filesystem::path file = folder / (std::string(name) + std::string(kExtension));
  // Two runs in one second keep both.
  for (int i = 2; std::filesystem::exists(file, ec); ++i)
    file = folder / (std::string(name) + "-" + std::to_string(i) + std::string(kExtension));
  return file;
}

nlohmann::json stateLine(Platform& platform, nlohmann::json app) {
  // Anything but an object passes through unchanged; in an object, entries already named overlay
  // or ad are replaced.
  if (app.is_object()) {
    app["overlay"] = platform.overlay().state();
    app["ad"] = platform.ads().state();
  }
  return app;
}

}  // namespace plat
