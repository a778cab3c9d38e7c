#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"
#include "platform/device.h"
#include "platform/replay.h"
#include "platform/services.h"

namespace vexil {

// The command line.
// The server a build names (VEXIL_ONLINE_URL at configure time), empty by default.
std::string buildOnlineUrl();

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::string script;
  std::string trace;
  std::filesystem::path dataDir;  // empty: the platform's own documents folder
  std::filesystem::path assets;
  plat::DeviceInfo device;
  bool deviceGiven = false;  // a profile, platform, model or screen was named
  bool localeGiven = false;
  bool langGiven = false;
  std::optional<std::uint64_t> seed;
  std::optional<std::int64_t> date;       // the headless clock, seconds of Unix time
  bool exitAfterFirstFrame = false;       // for the start-up benchmark
  plat::AdMode ads = plat::AdMode::Ok;    // how the local ad service behaves
  std::optional<plat::Endpoint> connect;  // where the connectivity check goes instead
  bool record = true;                     // the window keeps a replay of the run
  // Where the run's replay goes; empty: the window's goes to the data folder's replays, and a
  // headless run keeps none.
  std::filesystem::path recordFile;
  std::string replay;  // a replay to play instead of a script
  // The online game service's address; empty: the local service, as a build names none.
  std::string online = buildOnlineUrl();
  bool window = false;  // play the replay in the window
};

// Parses argv into o; false with a message on a bad command line.
bool parseOptions(int argc, char** argv, Options& o, std::string& error);
std::string usage();
// What --version prints.
std::string versionText();
// The folders and files the command line names, checked before the app boots: the data
// folder is a folder that can be written (made when missing), the assets folder is there, the
// trace can be written and the script is a regular file. False with a message otherwise.
bool checkPlaces(const Options& o, std::string& error);

// A file every folder of the game's art, sound and fonts holds.
inline constexpr std::string_view kAssetMark = "fonts/JosefinSans-Regular.ttf";
// Whether `assets` holds the game's data.
bool hasGameData(const std::filesystem::path& assets);

// The seed of the run: the one given, else one from the clock.
std::uint64_t runSeed(const Options& o);

// The version a replay is stamped with and must match.
std::string version();
// The files of the data folder a replay keeps: the game's own saves.
std::vector<std::string> replaySaves();
// How a replay's header names the ad service's behaviour.
std::string adsName(plat::AdMode mode);

// A replay for the window to play instead of the player's input, and where the state it ends
// in goes.
struct WindowReplay {
  std::vector<plat::ReplayInput> inputs;
  std::int64_t date = 0;
  nlohmann::json* endState = nullptr;
  std::string* error = nullptr;  // why the replay could not be played on, if it could not
  // The scene a run cut from the one before it starts in, and the store's tab; none: the launch.
  std::optional<plat::ReplayHeader::Start> start;
};

// Runs the game in a window; gives the process's exit status.
int runWindow(const Options& o, WindowReplay replay = {});

}  // namespace vexil
