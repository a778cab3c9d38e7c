// The service's store: every read and write of players, runs, boards and achievements, as
// parameterised statements over the pool.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/db.h"
#include "server/play.h"
#include "server/runcheck.h"

namespace vexil::server {

struct NewPlayer {
  long long id = 0;
  std::string secret;
};

// A pending run handed to one verifier until its lease ends.
struct Job {
  long long seq = 0;
  long long player = 0;
  std::string clientId;
  std::string replay;
  std::vector<Claim> claims;
  std::string startDigest;
  bool fresh = false;
};

enum class PutResult { Stored, Same, Conflict };

class Store {
 public:
  explicit Store(Pool& pool) : pool_(pool) {}

  NewPlayer registerPlayer();
  // The player whose secret this is.
  std::optional<long long> playerBySecret(const std::string& secret);
  // The player's public view; null when there is none.
  nlohmann::json player(long long id);
  bool setName(long long id, const std::string& name);

  // Stores a run under the player's own id for it; Same when that id holds these bytes
  // already, Conflict when it holds others. Returns once committed.
  PutResult putRun(long long player, const std::string& clientId, const std::string& replay,
                   const std::vector<Claim>& claims, const ReplayFacts& facts);
  // A run's status, reason and scores; null when there is none.
  nlohmann::json run(long long player, const std::string& clientId);
  // The player's runs, newest first.
  nlohmann::json runs(long long player, int limit);
  // A run's replay and status, when it exists.
  std::optional<std::pair<std::string, std::string>> replay(long long player,
                                                            const std::string& clientId);

  // The top of a board, and the player's rank with the rows around it when asked.
  nlohmann::json board(const std::string& leaderboard, int top, std::optional<long long> player,
                       int around);
  nlohmann::json achievements(long long player);

  // Takes the oldest pending run whose player has no older run pending, for `leaseSeconds`.
  std::optional<Job> claim(const std::string& owner, int leaseSeconds);
  // Records what the verifier found. Gives the run's status.
  std::string finish(const Job& job, const std::string& owner, const Reached& reached);

 private:
  Pool& pool_;
};

}  // namespace vexil::server
