// What the server reads from a client before it stores anything: a run's id, its claimed
// scores, a display name, and the replay's header and input. Each reader takes any bytes
// and answers with a reason the player can read.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vexil::server {

// The longest run the server plays: two hours of virtual play.
inline constexpr double kMaxPlayMs = 2.0 * 3600 * 1000;
// A run as sent (gzip) and as unpacked.
inline constexpr std::size_t kMaxSentBytes = 1 << 20;
inline constexpr std::size_t kMaxReplayBytes = 16 << 20;

// The records of a data folder that the game reads, and so the ones a chain follows.
const std::vector<std::string>& saveNames();

struct Claim {
  std::string leaderboard;
  long long score = 0;
  bool operator==(const Claim&) const = default;
};

// A client's id for a run: 1 to 64 of A-Z a-z 0-9 - _.
bool validRunId(const std::string& id);
// A leaderboard's or an achievement's id: 1 to 100 of A-Z a-z 0-9 . - _.
bool validBoardId(const std::string& id);
// A display name: 1 to 20 characters of printable UTF-8, no control characters, no
// surrounding spaces. Empty when good, else why not.
std::string nameProblem(const std::string& name);

// The scores a run says it submitted at its game overs, in order: a JSON array of
// {"leaderboard": ID, "score": N}. False with the reason.
bool readClaims(const std::string& text, std::vector<Claim>& out, std::string& error);
nlohmann::json claimsJson(const std::vector<Claim>& claims);

// What the server keeps of a replay's header for the chain.
struct ReplayFacts {
  std::string startDigest;  // SHA-256 over the saves it starts from
  bool fresh = false;       // it starts from none of them: a fresh install
  double playMs = 0;        // virtual play up to its last input
};

// Reads a replay as the server's game version would play it: its header, its input (only what
// the window records, so a replay writes no file), at most two hours of play. False with
// the reason.
bool readReplayFacts(const std::string& text, ReplayFacts& out, std::string& error);

// The digest of a set of saves (name, bytes), the records of saveNames() only.
std::string savesDigest(const std::vector<std::pair<std::string, std::string>>& files,
                        bool* fresh = nullptr);

}  // namespace vexil::server
