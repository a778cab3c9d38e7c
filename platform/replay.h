// A run's input stamped by step: a headless script with a header, so that tests, bug reports
// and replays share one language.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/script.h"

namespace plat {

class Platform;

// What a replay needs besides its input to start as the run did.
struct ReplayHeader {
  std::string version;
  std::uint64_t seed = 0;
  std::int64_t date = 0;  // the calendar at the start, seconds of Unix time
  DeviceInfo device;
  std::string ads = "ok";  // how the local ad service behaved: ok, fail or slow
  // A run that goes on from the one before it starts straight in this scene, with this tab of
  // the store; none: at the game's launch.
  struct Start {
    std::string scene;
    int option = 0;
    bool music = false;  // the menu's music plays on from the run before
    bool operator==(const Start&) const = default;
  };
  std::optional<Start> start;
  // The game's saves at the start: file names and their bytes.
  std::vector<std::pair<std::string, std::string>> files;
  // Saves at the start too large for a replay to keep. A replay without one would start
  // elsewhere than the run did, so the recording is cut at its start and names them.
  std::vector<std::string> tooLarge;
};

// Records a replay as the run goes. It is kept in memory, so that it never takes the space
// the saves need while the game plays, and written whole at the end: a replay on disk ends in
// its end state, or in a line that says at which step and why it was cut.
class ReplayWriter {
 public:
  // Past this the recording stops, with the cut said in the replay.
  static constexpr std::size_t kMaxBytes = 4 << 20;
  // A replay is written only where this much stays free beside it for the saves.
  static constexpr std::uintmax_t kFreeFloor = 4 << 20;

  // Starts the replay of `file` with its header; false, with the reason, when `file` is no
  // place a replay can be written to.
  bool open(const std::filesystem::path& file, const ReplayHeader& header, std::string& error);
  bool isOpen() const { return open_; }
  // A script command that came after `steps` frame steps.
  void command(long long steps, const std::string& line);
  // Whether the recording reached its limit and stopped.
  bool cut() const { return cut_; }
  // Ends the run after `steps` steps in the state its `state` line shows, and writes the file;
  // false, with a line for the console, when it is not written (the file is then as it was).
  bool finish(long long steps, const nlohmann::json& state, std::string& message);
  // Ends the run as finish() does, writing nothing: for a recording kept elsewhere.
  void close(long long steps, const nlohmann::json& state);
  // The text so far.
  const std::string& text() const { return text_; }

  // For tests: a smaller limit, a higher floor.
  std::size_t limit = kMaxBytes;
  std::uintmax_t floor = kFreeFloor;

 private:
  std::filesystem::path file_;
  std::string text_;
  long long at_ = 0;
  bool open_ = false;
  bool cut_ = false;
};

// A replay read back.
struct Replay {
  ReplayHeader header;
  // Its input, checked as a script's and held to what a replay records, in order.
  std::vector<ScriptCommand> commands;
  nlohmann::json endState;  // the state the recorded run ended in; null for a cut replay
  // Where a cut replay stops, and why it was cut.
  std::optional<long long> cutAt;
  std::string cutWhy;
};

// Reads a replay recorded by `version`; false, with the reason, for a file that is not a
// replay, is torn, holds a header value the command line would refuse, input a replay does
// not record or an unsafe file name, or comes from another version.
bool readReplay(std::istream& in, const std::string& version, Replay& out, std::string& error);
bool readReplayText(const std::string& text, const std::string& version, Replay& out,
                    std::string& error);

// One command of a replay as the window plays it: what the window itself records.
struct ReplayInput {
  long long step = 0;
  std::string verb;  // touch, key, suspend, resume, focus, alert, date or state
  std::string word, word2;
  double x = 0, y = 0;
  int id = 0;  // a touch's finger
  std::int64_t number = 0;
};
// The input of a replay in order, ending in a `state` at its end or at its cut.
std::vector<ReplayInput> replayInputs(const Replay& replay);

// The game's saves of a data folder as a replay keeps them: those of `names` that are regular
// files there, read without following a link.
std::vector<std::pair<std::string, std::string>> folderFiles(const std::filesystem::path& dir,
                                                             const std::vector<std::string>& names);

// Those of `names` that are regular files there too large for folderFiles to keep.
std::vector<std::string> tooLargeFiles(const std::filesystem::path& dir,
                                       const std::vector<std::string>& names);

// Writes into `dir` the files of the header that are among `names`, and nothing else it names;
// false, with the reason, when one cannot be written.
bool setOutFiles(const ReplayHeader& header, const std::vector<std::string>& names,
                 const std::filesystem::path& dir, std::string& error);

// Where the window keeps its replays in a data folder, and how many.
std::filesystem::path replayFolder(const std::filesystem::path& documents);
inline constexpr std::size_t kReplaysKept = 10;
// A new replay's file in `folder`, named by the UTC time so that names sort by age; removes
// the oldest so that at most `keep` stay with the new one.
std::filesystem::path newReplayFile(const std::filesystem::path& folder, std::int64_t unixSeconds,
                                    std::size_t keep);

// The state line's object: the app's own part and what the platform shows over it.
nlohmann::json stateLine(Platform& platform, nlohmann::json app);

// The part of a state line that a replay verifies: all of it but what only Vexil Online's
// views show (a world sheet's rows and words, the settings' online row), which a run played
// online holds and its replay, played with no server named, shows as the local views.
nlohmann::json verifiedState(nlohmann::json state);
// Whether a replay played to `played` ends where the run it recorded ended, at `recorded`.
bool sameEnd(const nlohmann::json& played, const nlohmann::json& recorded);

}  // namespace plat
