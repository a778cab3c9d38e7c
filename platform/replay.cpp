/*
 * Records a run as lines of text and reads such a text back for playing. ReplayWriter gathers
 * everything in memory: open() writes the header, command() adds input, and finish() closes the
 * text and puts it on disk in one piece. readReplayText() goes over the text twice, first for the
 * "# " header lines and then as a script of commands, and replayInputs() turns those commands into
 * inputs that each carry their step. The other functions collect a folder's saves for the header,
 * set them out again, name replay files, and compare the state a playing reached with the recorded
 * one.
 */
#include "platform/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "platform/hex.h"
#include "platform/platform.h"

namespace plat {

namespace {

// The reader wants this as the whole first line, so changing it makes existing replays unreadable.
constexpr std::string_view kMagic = "# vexil replay 1";
constexpr std::string_view kEnd = "# end";
constexpr std::string_view kCut = "# cut ";
constexpr std::string_view kExtension = ".vexil-replay";
// Records are a few kilobytes; anything this large is no record of ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// A replay from elsewhere names files in a fresh folder: a plain name, never a path.
bool safeName(const std::string& name) {
  // A space or tab is refused because a "# file" line ends the name at its first space; a NUL
  // would cut the name short where it is passed on as a C string.
  return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
         name.find_first_of("/\\ \t") == std::string::npos && name.find('\0') == std::string::npos;
}

// A scene's name as the game gives them: a few lower-case letters and digits.
bool sceneName(const std::string& name) {
  return !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

nlohmann::json deviceJson(const DeviceInfo& d) {
  // The keys must stay the same as those deviceFrom() asks for; it refuses a device that lacks one
  // of them.
  return {{"platform", d.platform}, {"model", d.model},   {"screenW", d.screenW},
          {"screenH", d.screenH},   {"locale", d.locale}, {"language", d.language}};
}

// Each value as the command line would take it: a screen is whole pixels from 1 to 100000.
bool deviceFrom(const nlohmann::json& j, DeviceInfo& d) {
  // Fills d field by field and stops at the first bad one, so after false d may be partly changed.
  if (!j.is_object()) return false;
  auto text = [&j](const char* key, std::string& out) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto pixels = [&j](const char* key, int& out) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    // A large unsigned value is clamped before the cast so that it cannot turn negative:
    // 3000000000 becomes 1073741824, which the range check below still refuses.
    const std::int64_t v =
        it->is_number_unsigned()
            ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 1 << 30))
            : it->get<std::int64_t>();
    if (v < 1 || v > 100000) return false;
    out = static_cast<int>(v);
    return true;
  };
  return text("platform", d.platform) && text("model", d.model) && pixels("screenW", d.screenW) &&
         pixels("screenH", d.screenH) && text("locale", d.locale) && text("language", d.language);
}

// "# key value" of the header, or false.
bool headerLine(const std::string& line, std::string& key, std::string& value) {
  // "# seed 42" gives key "seed" and value "42"; "# end" gives key "end" and an empty value. Only
  // the first space after the key splits, so a value may hold spaces itself.
  if (line.rfind("# ", 0) != 0) return false;
  const auto space = line.find(' ', 2);
  key = line.substr(2, space == std::string::npos ? std::string::npos : space - 2);
  value = space == std::string::npos ? "" : line.substr(space + 1);
  return !key.empty();
}

// What a replay records of a run: the input that reaches the game, and the end.
bool recordedVerb(const std::string& verb) {
  // parseScript() may accept verbs beyond these; readReplayText() refuses a replay that uses one.
  static const std::set<std::string> verbs = {"at",    "touch", "key",  "suspend", "resume",
                                              "focus", "alert", "date", "state"};
  return verbs.count(verb) != 0;
}

// Writes text whole as `file`, through a temporary beside it, or leaves the file as it was.
bool writeWhole(const std::filesystem::path& file, const std::string& text, std::string& why) {
  const std::filesystem::path dir =
      file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  // The temporary lies in the target's own folder so that the rename stays within one file system
  // and replaces the target in a single step. mkstemp() writes the final name into this string,
  // which the later calls then use.
  std::string temp = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = true;
  // write() may take only part of the text, so done counts what has gone out and the loop goes on
  // from there. An interrupted call is tried again; a write of nothing counts as failure, since it
  // would otherwise loop for ever.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += std::size_t(n);
  }
  // The data is forced to disk before the rename, so that after a crash the file's name does not
  // lead to contents that were never stored.
  ok = ok && ::fsync(fd) == 0;
  if (!ok) why = std::strerror(errno ? errno : EIO);
  // The descriptor is closed on failure too, but a close error is reported only if nothing failed
  // earlier, which keeps the first reason.
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool ReplayWriter::open(const std::filesystem::path& file, const ReplayHeader& h,
                        std::string& error) {
  // Drops whatever an earlier run left. If a check below fails, open_ stays false: command() and
  // close() then do nothing, and finish() returns true without writing.
  open_ = cut_ = false;
  at_ = 0;
  text_.clear();
  std::error_code ec;
  // symlink_status() looks at a link itself and not at its target, so a link in the file's place
  // is refused as well. A name that does not exist yet passes.
  const auto st = std::filesystem::symlink_status(file, ec);
  const std::filesystem::path dir =
      file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  // Only a regular file is replaced: a device or a folder in its place is somebody else's.
  if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
    error = file.string() + " is not a regular file";
    return false;
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    error = dir.string() + " is not a folder";
    return false;
  }
  std::ostringstream out;
  out << kMagic << "\n";
  out << "# version " << h.version << "\n";
  out << "# seed " << h.seed << "\n";
  out << "# date " << h.date << "\n";
  out << "# device " << deviceJson(h.device).dump() << "\n";
  out << "# ads " << h.ads << "\n";
  // music is written only when true; the reader takes a missing one as false.
  if (h.start) {
    nlohmann::json start = {{"scene", h.start->scene}, {"option", h.start->option}};
    if (h.start->music) start["music"] = true;
    out << "# start " << start.dump() << "\n";
  }
  // Hexadecimal keeps each save on one line whatever bytes it holds, line breaks included.
  for (const auto& [name, bytes] : h.files) out << "# file " << name << " " << toHex(bytes) << "\n";
  out << "# Play it with: vexil --replay FILE\n";
  file_ = file;
  text_ = out.str();
  open_ = true;
  // Without all its saves the run could not be played from the same beginning, so the replay is
  // cut at step 0: command() adds nothing more, and close() adds only the end line.
  if (!h.tooLarge.empty()) {
    std::string names;
    for (const std::string& name : h.tooLarge) names += (names.empty() ? "" : ", ") + name;
    text_ += std::string(kCut) + "0 the replay cannot keep " + names + " (over " +
             std::to_string(kMaxFileBytes) + " bytes)\n";
    cut_ = true;
  }
  return true;
}

void ReplayWriter::command(long long steps, const std::string& line) {
  if (!open_ || cut_) return;
  // A step is written only when it changes, and both writer and reader begin at 0. Commands A, B
  // and C at steps 0, 5 and 5 become the lines A, "at 5", B, C.
  const std::string at = steps != at_ ? "at " + std::to_string(steps) + "\n" : "";
  // Room is kept for the cut's line and the end.
  if (text_.size() + at.size() + line.size() + 200 > limit) {
    // The cut line and the end line together stay below 100 bytes, so they fit in the 200 kept
    // free above. Once cut_ is set, later commands are dropped, which leaves the recorded input
    // without gaps up to the cut.
    text_ += std::string(kCut) + std::to_string(steps) + " the replay reached its limit of " +
             std::to_string(limit) + " bytes\n";
    cut_ = true;
    return;
  }
  text_ += at + line + "\n";
  at_ = steps;
}

void ReplayWriter::close(long long steps, const nlohmann::json& state) {
  if (!open_) return;
  if (!cut_) {
    // The state command marks the step the end state belongs to. It can itself go over the limit
    // and cut the replay, hence the second look at cut_: the reader refuses a replay with both a
    // state and a cut.
    command(steps, "state");
    if (!cut_) text_ += "# state " + state.dump() + "\n";
  }
  text_ += std::string(kEnd) + "\n";
  open_ = false;
}

bool ReplayWriter::finish(long long steps, const nlohmann::json& state, std::string& message) {
  // A writer that was never opened, or is closed already, writes nothing here and counts as
  // success.
  if (!open_) return true;
  close(steps, state);
  const std::filesystem::path dir =
      file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
  struct statvfs fs {};
  // If the free space cannot be found out, the write is tried anyway. Otherwise the disk must have
  // room for the text and floor bytes more. The message shifts by 10 to get KiB: 5242880 bytes are
  // told as 5120.
  if (::statvfs(dir.c_str(), &fs) == 0) {
    const std::uintmax_t free = std::uintmax_t(fs.f_bavail) * fs.f_frsize;
    if (free < text_.size() + floor) {
      message = "replay: not written to " + file_.string() + ": " + std::to_string(free >> 10) +
                " KiB free on its disk, and the saves come first";
      return false;
    }
  }
  std::string why;
  if (!writeWhole(file_, text_, why)) {
    message = "replay: cannot write " + file_.string() + ": " + why;
    return false;
  }
  return true;
}

bool readReplay(std::istream& in, const std::string& version, Replay& out, std::string& error) {
  std::ostringstream all;
  all << in.rdbuf();
  return readReplayText(all.str(), version, out, error);
}

bool readReplayText(const std::string& text, const std::string& version, Replay& out,
                    std::string& error) {
  // Starts from an empty Replay, which is filled as lines are read; after false it may hold part
  // of the header, so only the return value tells whether it can be used.
  out = Replay{};
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kMagic) {
    error = "not a replay (it should start with \"" + std::string(kMagic) + "\")";
    return false;
  }
  // These lines must be present, while ads and start may be missing and then keep their defaults.
  // When a key is repeated the last line wins, except for file, where each line adds an entry.
  bool haveVersion = false, haveSeed = false, haveDate = false, haveDevice = false;
  bool haveState = false, ended = false;
  // Counting starts at 2 because the first line was read above.
  for (int n = 2; std::getline(lines, line); ++n) {
    std::string key, value;
    const std::string where = "line " + std::to_string(n) + ": ";
    if (ended) {
      if (!line.empty()) {
        error = where + "text after the end of the replay";
        return false;
      }
      continue;
    }
    // Input lines are passed over here and checked in the second pass. A "# " line with an unknown
    // key is ignored too, as the writer's own "# Play it with" line needs.
    if (!headerLine(line, key, value)) continue;
    std::uint64_t whole = 0;
    if (key == "version") {
      out.header.version = value;
      haveVersion = true;
      // Checked as soon as it is read. The writer puts the version right after the first line, so
      // a replay from another version gets this message and not one about a later line it words
      // differently.
      if (value != version) {
        error = "this replay was recorded by Vexil " + value + ", and this is Vexil " + version +
                ": play it with the version that recorded it";
        return false;
      }
    } else if (key == "seed") {
      if (!parseWhole(value, std::numeric_limits<std::uint64_t>::max(), whole)) {
        error = where + "seed needs a whole number from 0 to 18446744073709551615";
        return false;
      }
      out.header.seed = whole;
      haveSeed = true;
    } else if (key == "date") {
      if (!parseWhole(value, kLastDate, whole)) {
        error = where + "date needs seconds of Unix time from 0 to " + std::to_string(kLastDate) +
                " (the year 9999)";
        return false;
      }
      out.header.date = static_cast<std::int64_t>(whole);
      haveDate = true;
    } else if (key == "device") {
      // With these arguments parse() returns a discarded value for bad JSON instead of throwing;
      // the start and state lines rely on the same.
      const auto j = nlohmann::json::parse(value, nullptr, false);
      haveDevice = !j.is_discarded() && deviceFrom(j, out.header.device);
      if (!haveDevice) {
        error = where +
                "a device needs its platform, model, screen (whole pixels from 1 to 100000), "
                "locale and language";
        return false;
      }
    } else if (key == "ads") {
      if (value != "ok" && value != "fail" && value != "slow") {
        error = where + "ads is ok, fail or slow";
        return false;
      }
      out.header.ads = value;
    } else if (key == "start") {
      const auto j = nlohmann::json::parse(value, nullptr, false);
      // The order of the tests matters: j is const, and [] on a const JSON object requires the key
      // to exist, so contains() goes first. An absent option or music passes and gets its default
      // below.
      const bool ok = j.is_object() && j.contains("scene") && j["scene"].is_string() &&
                      sceneName(j["scene"].get<std::string>()) &&
                      (!j.contains("option") ||
                       (j["option"].is_number_integer() && j["option"].get<std::int64_t>() >= 0 &&
                        j["option"].get<std::int64_t>() <= 9)) &&
                      (!j.contains("music") || j["music"].is_boolean());
      if (!ok) {
        error = where + "a start needs a scene's name, and a store's tab from 0 to 9";
        return false;
      }
      out.header.start = ReplayHeader::Start{j["scene"].get<std::string>(), j.value("option", 0),
                                             j.value("music", false)};
    } else if (key == "file") {
      const auto space = value.find(' ');
      // "# file save 6869" gives the name save and the two bytes 0x68 and 0x69. Without a space
      // the whole value becomes the name, bytes stays empty and the line is refused.
      std::string name = value.substr(0, space);
      const auto bytes = space == std::string::npos
                             ? std::nullopt
                             : fromHex(std::string_view(value).substr(space + 1));
      if (!bytes || !safeName(name)) {
        error = where + "a file needs a plain name and its bytes in hexadecimal";
        return false;
      }
      out.header.files.emplace_back(std::move(name), *bytes);
    } else if (key == "state") {
      out.endState = nlohmann::json::parse(value, nullptr, false);
      haveState = out.endState.is_object();
      if (!haveState) {
        error = where + "the end state is not a JSON object";
        return false;
      }
    } else if (key == "cut") {
      const auto space = value.find(' ');
      // The bound keeps the step well inside long long. What follows the first space is the
      // reason, kept as it stands.
      if (!parseWhole(value.substr(0, space), 1000000000, whole)) {
        error = where + "a cut needs the step it was made at";
        return false;
      }
      out.cutAt = static_cast<long long>(whole);
      out.cutWhy = space == std::string::npos ? "" : value.substr(space + 1);
    } else if (line == kEnd) {
      ended = true;
    }
  }
  if (!haveVersion || !haveSeed || !haveDate || !haveDevice) {
    error = "the replay's header needs its version, seed, date and device";
    return false;
  }
  // A whole replay has its end line and either an end state or a cut; the next check refuses one
  // that has both.
  if (!ended || (!haveState && !out.cutAt)) {
    error = "the replay is cut short: it has no end state (was the run stopped before it ended?)";
    return false;
  }
  if (haveState && out.cutAt) {
    error = "the replay has both an end state and a cut";
    return false;
  }
  // The input, read as the headless runner reads a script, and held to what a run records.
  std::istringstream body(text);
  int errorLine = 0;
  // The whole text goes in, header lines included, so the line numbers in errors count from the
  // top of the replay.
  if (!parseScript(body, out.commands, error, errorLine)) {
    error = "line " + std::to_string(errorLine) + ": " + error;
    return false;
  }
  long long step = 0;
  bool stated = false;
  for (const ScriptCommand& c : out.commands) {
    const std::string where = "line " + std::to_string(c.line) + ": ";
    if (!recordedVerb(c.verb)) {
      error = where + "\"" + c.verb + "\" is not input a replay records";
      return false;
    }
    if (stated) {
      error = where + "input after the replay's end state";
      return false;
    }
    if (c.verb == "at") {
      const auto at = static_cast<long long>(c.numbers[0]);
      // Steps may repeat but not go back, since playing only moves forward.
      if (at < step) {
        error = where + "at " + std::to_string(at) + ": the run is at step " +
                std::to_string(step) + " already";
        return false;
      }
      step = at;
    } else if (c.verb == "alert" && c.numbers[0] < 1) {
      error = where + "alert needs a button from 1";
      return false;
    } else if (c.verb == "state") {
      stated = true;
    }
    // With a cut at 50, input at step 50 is still accepted, but "at 51" is refused, and so is a
    // state command at any step.
    if (out.cutAt && (stated || step > *out.cutAt)) {
      error = where + "input after the step the replay was cut at";
      return false;
    }
  }
  // The state line in the header holds the expected values, and the state command holds the step
  // to compare them at; one is no use without the other.
  if (haveState && !stated) {
    error = "the replay has an end state but no state line to reach it";
    return false;
  }
  return true;
}

std::vector<ReplayInput> replayInputs(const Replay& replay) {
  std::vector<ReplayInput> out;
  long long step = 0;
  for (const ScriptCommand& c : replay.commands) {
    // An "at" command makes no input of its own; it sets the step given to the inputs after it,
    // until the next "at".
    if (c.verb == "at") {
      step = static_cast<long long>(c.numbers[0]);
      continue;
    }
    ReplayInput in;
    in.step = step;
    in.verb = c.verb;
    // Copies only what each verb carries; suspend, resume and state need no more than the step and
    // the verb.
    if (c.verb == "touch") {
      in.word = c.words[0];
      in.x = c.numbers[0];
      in.y = c.numbers[1];
      in.id = c.touchId();
    } else if (c.verb == "key") {
      in.word = c.words[0];
      in.word2 = c.words[1];
    } else if (c.verb == "focus") {
      in.word = c.words[0];
    } else if (c.verb == "alert" || c.verb == "date") {
      in.number = static_cast<std::int64_t>(c.numbers[0]);
    }
    out.push_back(std::move(in));
  }
  // A cut replay has no state command, so one is added at the cut. The list thus ends with a state
  // input for either kind of replay.
  if (replay.cutAt) out.push_back({.step = *replay.cutAt, .verb = "state"});
  return out;
}

bool setOutFiles(const ReplayHeader& header, const std::vector<std::string>& names,
                 const std::filesystem::path& dir, std::string& error) {
  for (const auto& [name, bytes] : header.files) {
    // A file in the replay that is not among names is skipped without an error, so only files the
    // caller asked for are written.
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    std::ofstream f(dir / name, std::ios::binary);
    f << bytes;
    // Output is buffered, so a full disk may show only when the stream is closed; f is tested
    // after that.
    f.close();
    if (!f) {
      error = "cannot set out the replay's saves in " + dir.string();
      return false;
    }
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> folderFiles(
    const std::filesystem::path& dir, const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : names) {
    // Names that are unsuitable, missing, unreadable or too large are left out without a message;
    // tooLargeFiles() finds those left out for their size.
    if (!safeName(name)) continue;
    // A link is not one of the game's saves, wherever it points.
    const int fd =
        ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    // The checks use the open descriptor, so they describe the very file that is read below.
    // O_NONBLOCK keeps the open from waiting on a pipe before S_ISREG can turn it away.
    struct stat st {};
    std::string bytes;
    bool ok =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uintmax_t(st.st_size) <= kMaxFileBytes;
    char buf[65536];
    while (ok) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      bytes.append(buf, std::size_t(n));
      // The size is checked again while reading, because the file may have grown since fstat(). A
      // read error or too much data drops the file whole, never leaving part of it in the result.
      ok = bytes.size() <= kMaxFileBytes;
    }
    ::close(fd);
    if (ok) files.emplace_back(name, std::move(bytes));
  }
  // Sorted by name, so the order of names does not change the header.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> tooLargeFiles(const std::filesystem::path& dir,
                                       const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    struct stat st {};
    // lstat() and the same limit match folderFiles(): a link is not counted, and a file of exactly
    // 1048576 bytes is kept there and not listed here.
    if (safeName(name) && ::lstat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::uintmax_t(st.st_size) > kMaxFileBytes)
      out.push_back(name);
  }
  return out;
}

std::filesystem::path replayFolder(const std::filesystem::path& documents) {
  return documents / "replays";
}

std::filesystem::path newReplayFile(const std::filesystem::path& folder, std::int64_t unixSeconds,
                                    std::size_t keep) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::vector<std::filesystem::path> old;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == kExtension) old.push_back(entry.path());
  // The names begin with a UTC time of fixed width, so sorting by name puts earlier seconds first.
  std::sort(old.begin(), old.end());
  // Leaves room for the new file: with keep at 3 and three old replays, one goes and two stay. An
  // entry leaves the list even if its removal fails, so the loop ends.
  while (!old.empty() && old.size() + 1 > keep) {
    std::filesystem::remove(old.front(), ec);
    old.erase(old.begin());
  }
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char name[40];
  // Second 0 gives "1970-01-01T00-00-00Z". The file is only named here, not created.
  std::strftime(name, sizeof name, "%Y-%m-%dT%H-%M-%SZ", &tm);
  std::filesystem::path file = folder / (std::string(name) + std::string(kExtension));
  // Two runs in one second keep both.
  for (int i = 2; std::filesystem::exists(file, ec); ++i)
    file = folder / (std::string(name) + "-" + std::to_string(i) + std::string(kExtension));
  return file;
}

nlohmann::json stateLine(Platform& platform, nlohmann::json app) {
  // Anything but an object is returned unchanged, as keys cannot be added to it.
  if (app.is_object()) {
    app["overlay"] = platform.overlay().state();
    app["ad"] = platform.ads().state();
  }
  return app;
}

nlohmann::json verifiedState(nlohmann::json state) {
  // Works on its own copy, so the caller's state keeps the parts removed here.
  if (!state.is_object()) return state;
  // The service's sheets open under the local views' names; their words and rows are the
  // network's, whichever service showed them.
  if (auto o = state.find("overlay"); o != state.end() && o->is_object()) {
    const std::string view = o->value("view", "");
    if (view == "leaderboards" || view == "achievements") {
      o->erase("lines");
      o->erase("rows");
    }
  }
  // The online row stands in room of its own on settings, so nothing else there moves.
  if (auto s = state.find("screen"); s != state.end() && s->is_object() && s->contains("tab")) {
    s->erase("online");
    if (auto objects = state.find("objects"); objects != state.end() && objects->is_array()) {
      auto& list = objects->get_ref<nlohmann::json::array_t&>();
      // The reference above lets the list be edited in place. Entries that are not objects get an
      // empty name and so stay.
      std::erase_if(list, [](const nlohmann::json& o) {
        const std::string name = o.is_object() ? o.value("name", "") : "";
        return name == "online" || name == "name" || name == "name field" || name == "name check";
      });
    }
  }
  return state;
}

bool sameEnd(const nlohmann::json& played, const nlohmann::json& recorded) {
  // Equal states need no trimming, so the copies are made only when the plain comparison fails.
  // Both sides are trimmed alike, so a difference in any other part still counts.
  return played == recorded || verifiedState(played) == verifiedState(recorded);
}

}  // namespace plat
