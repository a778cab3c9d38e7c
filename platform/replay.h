// A run's input stamped by step: a headless script with a header, so that tests, bug reports
// and replays share one language.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"

namespace plat {

class Platform;

// What a replay needs besides its input to start as the run did.
struct ReplayHeader {
  std::string version;
  std::uint64_t seed = 0;
  std::int64_t date = 0;  // the calendar at the start, seconds of Unix time
  DeviceInfo device;
  std::string ads = "ok";  // how the local ad service behaved: ok, fail or slow
  // The data folder at the start: file names and their bytes.
  std::vector<std::pair<std::string, std::string>> files;
};

// Writes a replay as the run goes. Each command is written as it comes, so that a run cut
// short leaves what it had.
class ReplayWriter {
 public:
  // Starts the file with its header; false when it cannot be written.
  bool open(const std::filesystem::path& file, const ReplayHeader& header);
  bool isOpen() const { return out_.is_open(); }
  // A script command that came after `steps` frame steps.
  void command(long long steps, const std::string& line);
  // The end of the run after `steps` steps, in the state its `state` line shows.
  void finish(long long steps, const nlohmann::json& state);

 private:
  std::ofstream out_;
  long long at_ = 0;
};

// A replay read back.
struct Replay {
  ReplayHeader header;
  std::string script;       // the whole text, which the headless runner plays as it stands
  nlohmann::json endState;  // the state the recorded run ended in
};

// Reads a replay recorded by `version`; false, with the reason, for a file that is not a
// replay, is cut short, holds an unsafe file name or comes from another version.
bool readReplay(std::istream& in, const std::string& version, Replay& out, std::string& error);

// One command of a replay as the window plays it: what the window itself records.
struct ReplayInput {
  long long step = 0;
  std::string verb;  // touch, key, suspend, resume, focus, alert, date or state
  std::string word, word2;
  double x = 0, y = 0;
  int id = 0;  // a touch's finger
  std::int64_t number = 0;
};
// The input of a replay's script, in order; false with the line for a command the window does
// not record.
bool replayInputs(const std::string& script, std::vector<ReplayInput>& out, std::string& error);

// The shortest text that reads back as v, for coordinates in a script.
std::string scriptNumber(double v);

// The records of a data folder as a replay keeps them: its plain files at the top.
std::vector<std::pair<std::string, std::string>> folderFiles(const std::filesystem::path& dir);

// Where the window keeps its replays in a data folder, and how many.
std::filesystem::path replayFolder(const std::filesystem::path& documents);
inline constexpr std::size_t kReplaysKept = 10;
// A new replay's file in `folder`, named by the UTC time so that names sort by age; removes
// the oldest so that at most `keep` stay with the new one.
std::filesystem::path newReplayFile(const std::filesystem::path& folder, std::int64_t unixSeconds,
                                    std::size_t keep);

// The state line's object: the app's own part and what the platform shows over it.
nlohmann::json stateLine(Platform& platform, nlohmann::json app);

}  // namespace plat
