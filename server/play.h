// Plays a replay headless with the game's own code, as the verifier's child process does,
// and says what the run reached.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/runcheck.h"

namespace vexil::server {

struct Reached {
  bool played = false;               // the replay could be played to its end
  bool endMatches = false;           // it ended in the state it recorded
  std::string reason;                // why not, for the player
  std::vector<Claim> submits;        // every score the game submitted, in order
  std::vector<std::string> unlocks;  // every achievement it unlocked, in order
  std::string endDigest;             // the saves it ended with (savesDigest)
  long long steps = 0;
  // Kept in the process that played it, for tools and tests: not sent by the child.
  nlohmann::json endState;
  std::vector<std::pair<std::string, std::string>> endFiles;
};
nlohmann::json toJson(const Reached& r);
Reached reachedFrom(const nlohmann::json& j);

// Plays `text`, a replay, in a fresh data folder with the game's assets.
Reached playReplay(const std::string& text, const std::filesystem::path& assets);

// The child's whole work: a replay on standard input, what it reached as one JSON line on
// standard output. Gives the exit status.
int verifyChildMain(const std::filesystem::path& assets);

}  // namespace vexil::server
