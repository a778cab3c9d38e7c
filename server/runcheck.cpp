/*
 * Checks what a client sends and turns it into values the server can store and compare. Ids, names
 * and claimed scores are tested against fixed limits, and a refusal carries a sentence for the
 * player. readReplayFacts() measures a replay's length without playing it and hashes the saves it
 * starts from. savesDigest() makes that hash and also the one of the saves a played run ends with,
 * so two runs can be linked by comparing digests.
 */
#include "server/runcheck.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "content/devices.h"
#include "platform/names.h"
#include "platform/replay.h"
#include "server/auth.h"

namespace vexil::server {

// savesDigest() walks the names in this order. Reordering them would change the digest of sets
// holding several files, and digests already stored would no longer match.
const std::vector<std::string>& saveNames() {
  static const std::vector<std::string> names = {"acs.ac1",     "best.score",       "cbadsdata.hl3",
                                                 "chkftl2.hl1", "gameservice.json", "sfxset.hl1"};
  return names;
}

namespace {

// Plain ASCII ranges rather than isalnum, whose answer depends on the locale.
bool idChars(const std::string& id, std::size_t most, bool dots) {
  if (id.empty() || id.size() > most) return false;
  return std::all_of(id.begin(), id.end(), [dots](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || (dots && c == '.');
  });
}

}  // namespace

bool validRunId(const std::string& id) {
  return idChars(id, 64, false);
}
bool validBoardId(const std::string& id) {
  return idChars(id, 100, true);
}

std::string nameProblem(const std::string& name) {
  // The game checks the same rules as the player types, in the player's language.
  switch (plat::nameProblem(name)) {
    case plat::NameProblem::None:
      return "";
    case plat::NameProblem::NotText:
      return "a name must be UTF-8 text";
    case plat::NameProblem::Empty:
      return "a name needs at least 1 character";
    case plat::NameProblem::TooLong:
      return "a name has at most 20 characters";
    case plat::NameProblem::Unprintable:
      return "a name holds only printable characters";
    // Leaves the switch for the last return, which gives the function an answer on every path.
    case plat::NameProblem::EdgeSpace:
      break;
  }
  return "a name does not start or end with a space";
}

// out is emptied first but may hold the entries before a bad one when the answer is false, so use
// it only after true.
bool readClaims(const std::string& text, std::vector<Claim>& out, std::string& error) {
  out.clear();
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    error = "the claimed scores are a JSON array of {\"leaderboard\", \"score\"}";
    return false;
  }
  if (j.size() > 1000) {
    error = "a run claims at most 1000 scores";
    return false;
  }
  for (const auto& c : j) {
    // Exactly two members with both names present leaves no room for an extra one.
    if (!c.is_object() || c.size() != 2 || !c.contains("leaderboard") || !c.contains("score") ||
        !c["leaderboard"].is_string() || !c["score"].is_number_integer()) {
      error = "each claimed score is {\"leaderboard\": ID, \"score\": N}";
      return false;
    }
    Claim claim{c["leaderboard"].get<std::string>(), 0};
    if (!validBoardId(claim.leaderboard)) {
      error = "a leaderboard's id is 1 to 100 letters, digits, dots, dashes or underscores";
      return false;
    }
    // Compared while still unsigned, because converting to long long would turn 2^64 - 1 into -1.
    // The limit itself, 2^53, is accepted; up to there a double holds every whole number exactly.
    if (c["score"].is_number_unsigned() && c["score"].get<unsigned long long>() > (1ull << 53)) {
      error = "a claimed score is out of range";
      return false;
    }
    claim.score = c["score"].get<long long>();
    if (claim.score < 0 || claim.score > (1ll << 53)) {
      error = "a claimed score is out of range";
      return false;
    }
    out.push_back(std::move(claim));
  }
  return true;
}

nlohmann::json claimsJson(const std::vector<Claim>& claims) {
  nlohmann::json j = nlohmann::json::array();
  for (const Claim& c : claims) j.push_back({{"leaderboard", c.leaderboard}, {"score", c.score}});
  return j;
}

// Each file adds its name, a zero byte, its size, a zero byte and its bytes: best.score holding
// "120" adds best.score, 0, "3", 0, "120". The size fixes where the bytes end, so they cannot pass
// for the next record. The caller's order of files does not matter, and names outside saveNames()
// are ignored.
std::string savesDigest(const std::vector<std::pair<std::string, std::string>>& files,
                        bool* fresh) {
  std::string all;
  bool none = true;
  for (const std::string& name : saveNames()) {
    const auto it =
        std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
    // A missing file adds nothing, while an empty one that is present still counts and makes the
    // set not fresh.
    if (it == files.end()) continue;
    none = false;
    all += name;
    all += '\0';
    all += std::to_string(it->second.size());
    all += '\0';
    all += it->second;
  }
  if (fresh) *fresh = none;
  return sha256(all);
}

bool readReplayFacts(const std::string& text, ReplayFacts& out, std::string& error) {
  if (text.size() > kMaxReplayBytes) {
    error = "a replay has at most 16 MiB";
    return false;
  }
  plat::Replay replay;
  if (!plat::readReplayText(text, VEXIL_VERSION, replay, error)) return false;
  if (replay.cutAt) {
    error = "the recording was cut at step " + std::to_string(*replay.cutAt) +
            (replay.cutWhy.empty() ? "" : " (" + replay.cutWhy + ")") +
            ": the server checks a run that goes on to its end";
    return false;
  }
  const int fps = contentAreaFor(replay.header.device).fps;
  long long last = 0;
  // Takes the highest step named by an "at" command; a replay without one counts as zero play.
  for (const auto& c : replay.commands)
    if (c.verb == "at" && !c.numbers.empty())
      last = std::max(last, static_cast<long long>(c.numbers[0]));
  // At 60 frames a second, step 7200 is 120000 ms, and step 432000 is exactly the two hours still
  // allowed. The division is in floating point, so an fps of 0 does not trap and is refused by the
  // next check.
  out.playMs = static_cast<double>(last) * 1000.0 / fps;
  if (fps <= 0 || !std::isfinite(out.playMs) || out.playMs > kMaxPlayMs) {
    error = "the run is longer than the 2 hours of play the server plays";
    return false;
  }
  out.startDigest = savesDigest(replay.header.files, &out.fresh);
  return true;
}

}  // namespace vexil::server
