/*
 * Keeps players, their runs, leaderboards and achievements in PostgreSQL. putRun() stores a run as
 * pending, claim() leases the oldest one ready to a worker, and finish() records the verdict on
 * what its replay reached. Verified runs alone feed the best scores, board counts and
 * achievements, which the reading methods return as JSON. Each method takes its own connection
 * from the pool, and those that must change several things together or hold a row lock use a
 * transaction.
 */
#include "server/store.h"

#include "platform/hex.h"
#include "server/auth.h"

namespace vexil::server {

namespace {

// The statement's text never reaches a client; the rows of a board all have this shape.
constexpr const char* kRowColumns =
    "b.player_id, p.name, b.score, r.client_id, extract(epoch FROM b.achieved)::bigint, "
    "b.achieved";

// The column numbers follow kRowColumns, so the two change together. Column 5, the exact time as
// text, is left out here because only board() needs it for comparing. The name is null until the
// player sets one.
nlohmann::json boardRow(const Rows& rows, int i, long long rank) {
  return {{"rank", rank},
          {"player", rows.number(i, 0)},
          {"name", rows.null(i, 1) ? nlohmann::json(nullptr) : nlohmann::json(rows.text(i, 1))},
          {"score", rows.number(i, 2)},
          {"run", rows.text(i, 3)},
          {"date", rows.number(i, 4)}};
}

std::string describe(const Claim& c) {
  return std::to_string(c.score) + " on " + c.leaderboard;
}

// Why the claimed scores are not what the replay submitted; empty when they are.
std::string claimProblem(const std::vector<Claim>& claimed, const std::vector<Claim>& reached) {
  // Walks the part both lists share first, so that the message can name the first score that
  // differs, counted from 1. Lists that agree that far but differ in length get the message about
  // counts below.
  for (std::size_t i = 0; i < claimed.size() && i < reached.size(); ++i) {
    if (claimed[i] != reached[i])
      return "score " + std::to_string(i + 1) + " of the run claims " + describe(claimed[i]) +
             ", and its replay reached " + describe(reached[i]);
  }
  if (claimed.size() != reached.size())
    return "the run claims " + std::to_string(claimed.size()) + " scores, and its replay " +
           "submitted " + std::to_string(reached.size());
  return "";
}

}  // namespace

// The database receives the hash alone; the plain secret leaves in the returned value and cannot
// be read back later.
NewPlayer Store::registerPlayer() {
  NewPlayer p;
  p.secret = newSecret();
  Conn c = pool_.take();
  const Rows r = c.exec("INSERT INTO players (secret_hash) VALUES ($1) RETURNING id",
                        {Param::bytes(sha256(p.secret))});
  p.id = r.number(0, 0);
  return p;
}

// The hash has no salt, so the same secret gives the same bytes each time and the row can be found
// by equality.
std::optional<long long> Store::playerBySecret(const std::string& secret) {
  Conn c = pool_.take();
  const Rows r =
      c.exec("SELECT id FROM players WHERE secret_hash = $1", {Param::bytes(sha256(secret))});
  if (!r.size()) return std::nullopt;
  return r.number(0, 0);
}

// Gives a JSON null when there is no such player, as run() does for an unknown run.
nlohmann::json Store::player(long long id) {
  Conn c = pool_.take();
  const Rows r =
      c.exec("SELECT id, name, extract(epoch FROM created)::bigint FROM players WHERE id = $1",
             {Param(id)});
  if (!r.size()) return nullptr;
  return {{"player", r.number(0, 0)},
          {"name", r.null(0, 1) ? nlohmann::json(nullptr) : nlohmann::json(r.text(0, 1))},
          {"created", r.number(0, 2)}};
}

// False means that no player has this id. Setting the name a player already has still counts as
// one updated row, so it gives true.
bool Store::setName(long long id, const std::string& name) {
  Conn c = pool_.take();
  return c.exec("UPDATE players SET name = $2 WHERE id = $1", {Param(id), Param(name)})
             .affected() == 1;
}

// Made so that a client may send the same run again: the pair of player and client id names a run,
// and a second copy adds no row.
PutResult Store::putRun(long long player, const std::string& clientId, const std::string& replay,
                        const std::vector<Claim>& claims, const ReplayFacts& facts) {
  const std::string digest = sha256(replay);
  Conn c = pool_.take();
  Tx tx(c);
  const Rows r = c.exec(
      "INSERT INTO runs (player_id, client_id, replay, replay_sha256, claims, start_digest, fresh)"
      " VALUES ($1, $2, $3, $4, $5::jsonb, $6, $7) ON CONFLICT (player_id, client_id) DO NOTHING"
      " RETURNING seq",
      {Param(player), Param(clientId), Param::bytes(replay), Param::bytes(digest),
       Param(claimsJson(claims).dump()), Param::bytes(facts.startDigest),
       Param(facts.fresh ? "true" : "false")});
  PutResult result = PutResult::Stored;
  // With DO NOTHING, RETURNING gives no row when the run was there already, so an empty result
  // means a duplicate id.
  if (!r.size()) {
    // Compares the hash instead of the whole replay. The claims are compared as jsonb, where
    // spacing and the order of keys make no difference.
    const Rows old = c.exec(
        "SELECT replay_sha256 = $3 AND claims = $4::jsonb FROM runs"
        " WHERE player_id = $1 AND client_id = $2",
        {Param(player), Param(clientId), Param::bytes(digest), Param(claimsJson(claims).dump())});
    result = old.size() && old.text(0, 0) == "t" ? PutResult::Same : PutResult::Conflict;
  }
  tx.commit();
  return result;
}

nlohmann::json Store::run(long long player, const std::string& clientId) {
  Conn c = pool_.take();
  const Rows r = c.exec(
      "SELECT client_id, status, reason, claims, extract(epoch FROM received)::bigint"
      " FROM runs WHERE player_id = $1 AND client_id = $2",
      {Param(player), Param(clientId)});
  if (!r.size()) return nullptr;
  const std::string status = r.text(0, 1);
  nlohmann::json scores = nlohmann::json::parse(r.text(0, 3));
  // A run is judged as a whole, so each of its scores carries the run's own result.
  for (auto& s : scores) s["verified"] = status == "verified";
  return {{"player", player},
          {"run", r.text(0, 0)},
          {"status", status},
          {"reason", r.null(0, 2) ? nlohmann::json(nullptr) : nlohmann::json(r.text(0, 2))},
          {"scores", scores},
          {"received", r.number(0, 4)}};
}

// Newest first by seq, the order in which runs were stored. An unknown player gets an empty list,
// not null.
nlohmann::json Store::runs(long long player, int limit) {
  Conn c = pool_.take();
  const Rows r = c.exec(
      "SELECT client_id, status, reason, claims, extract(epoch FROM received)::bigint"
      " FROM runs WHERE player_id = $1 ORDER BY seq DESC LIMIT $2",
      {Param(player), Param(static_cast<long long>(limit))});
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < r.size(); ++i) {
    const std::string status = r.text(i, 1);
    nlohmann::json scores = nlohmann::json::parse(r.text(i, 3));
    for (auto& s : scores) s["verified"] = status == "verified";
    list.push_back(
        {{"run", r.text(i, 0)},
         {"status", status},
         {"reason", r.null(i, 2) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i, 2))},
         {"scores", scores},
         {"received", r.number(i, 4)}});
  }
  return {{"player", player}, {"runs", list}};
}

std::optional<std::pair<std::string, std::string>> Store::replay(long long player,
                                                                 const std::string& clientId) {
  Conn c = pool_.take();
  // The bytes come back as bytes, not in hexadecimal text.
  const Rows r = c.exec("SELECT replay, status FROM runs WHERE player_id = $1 AND client_id = $2",
                        {Param(player), Param(clientId)}, true);
  if (!r.size()) return std::nullopt;
  // The binary format applies to both columns; for the text column status it is the same bytes as
  // text.
  return std::make_pair(r.text(0, 0), r.text(0, 1));
}

// Answers in stages: the top rows, then the player's own row and rank, then the neighbours. Each
// early return leaves the later parts at the defaults set below.
nlohmann::json Store::board(const std::string& leaderboard, int top,
                            std::optional<long long> player, int around) {
  Conn c = pool_.take();
  const std::string from =
      std::string("SELECT ") + kRowColumns +
      " FROM best b JOIN players p ON p.id = b.player_id JOIN runs r ON r.seq = b.run_seq ";
  // A board nobody has scored on comes back in this shape, with 0 players and empty lists.
  nlohmann::json out = {{"leaderboard", leaderboard},
                        {"players", 0},
                        {"top", nlohmann::json::array()},
                        {"player", nullptr},
                        {"around", nlohmann::json::array()}};
  // Reads the count finish() maintains instead of counting the rows of best.
  const Rows count =
      c.exec("SELECT players FROM boards WHERE leaderboard = $1", {Param(leaderboard)});
  if (count.size()) out["players"] = count.number(0, 0);
  // Equal scores are ordered by time and then by player id, so no two rows tie and row i has rank
  // i + 1.
  const Rows t = c.exec(from +
                            "WHERE b.leaderboard = $1 ORDER BY b.score DESC, b.achieved, "
                            "b.player_id LIMIT $2",
                        {Param(leaderboard), Param(static_cast<long long>(top))});
  for (int i = 0; i < t.size(); ++i) out["top"].push_back(boardRow(t, i, i + 1));
  if (!player) return out;
  const Rows mine = c.exec(from + "WHERE b.leaderboard = $1 AND b.player_id = $2",
                           {Param(leaderboard), Param(*player)});
  if (!mine.size()) return out;
  // The time is kept as the database's own text, because the epoch column is cast to whole seconds
  // and two close times could look equal.
  const std::string score = mine.text(0, 2), at = mine.text(0, 5);
  const std::vector<Param> key = {Param(leaderboard), Param(score), Param(at), Param(*player)};
  // Those ahead: a higher score, or the same one reached earlier (then the lower id).
  const Rows ahead = c.exec(
      "SELECT count(*) FROM best b WHERE b.leaderboard = $1 AND b.score >= $2::bigint AND"
      " (b.score > $2::bigint OR b.achieved < $3::timestamptz OR"
      " (b.achieved = $3::timestamptz AND b.player_id < $4::bigint))",
      key);
  // With 3 players ahead the rank is 4.
  const long long rank = ahead.number(0, 0) + 1;
  out["player"] = boardRow(mine, 0, rank);
  if (around <= 0) return out;
  // Both neighbour queries use the same four values as the count, with the limit added as $5.
  std::vector<Param> withLimit = key;
  withLimit.push_back(Param(static_cast<long long>(around)));
  // Sorted from the player's row upward, the reverse of the board, so that LIMIT keeps the nearest
  // rows and not the leaders.
  const Rows above =
      c.exec(from +
                 "WHERE b.leaderboard = $1 AND b.score >= $2::bigint AND (b.score > $2::bigint OR"
                 " b.achieved < $3::timestamptz OR (b.achieved = $3::timestamptz AND b.player_id <"
                 " $4::bigint)) ORDER BY b.score, b.achieved DESC, b.player_id DESC LIMIT $5",
             withLimit);
  // The mirror of the query above, already in board order.
  const Rows below =
      c.exec(from +
                 "WHERE b.leaderboard = $1 AND b.score <= $2::bigint AND (b.score < $2::bigint OR"
                 " b.achieved > $3::timestamptz OR (b.achieved = $3::timestamptz AND b.player_id >"
                 " $4::bigint)) ORDER BY b.score DESC, b.achieved, b.player_id LIMIT $5",
             withLimit);
  // Walked backward to restore the board's order. For rank 10 with three rows above, i runs 2, 1,
  // 0 and gives ranks 7, 8, 9; the rows below then start at 11.
  for (int i = above.size() - 1; i >= 0; --i)
    out["around"].push_back(boardRow(above, i, rank - 1 - i));
  out["around"].push_back(out["player"]);
  for (int i = 0; i < below.size(); ++i) out["around"].push_back(boardRow(below, i, rank + 1 + i));
  return out;
}

// Oldest first, each with the client's id of the run that earned it.
nlohmann::json Store::achievements(long long player) {
  Conn c = pool_.take();
  const Rows r = c.exec(
      "SELECT a.achievement, extract(epoch FROM a.achieved)::bigint, r.client_id"
      " FROM achievements a JOIN runs r ON r.seq = a.run_seq WHERE a.player_id = $1"
      " ORDER BY a.achieved, a.achievement",
      {Param(player)});
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < r.size(); ++i)
    list.push_back(
        {{"achievement", r.text(i, 0)}, {"date", r.number(i, 1)}, {"run", r.text(i, 2)}});
  return {{"player", player}, {"achievements", list}};
}

// Hands one run to one worker for a limited time. A leased run stays pending, so it also holds
// back the player's later runs until it is finished. SKIP LOCKED lets workers that ask at the same
// moment pass over a row another is taking, instead of waiting for it.
std::optional<Job> Store::claim(const std::string& owner, int leaseSeconds) {
  Conn c = pool_.take();
  Tx tx(c);
  // A player's runs are checked one after another, in the order they came: each one's chain
  // hangs on the one before.
  const Rows r = c.exec(
      "SELECT seq, player_id, client_id, replay, claims, start_digest, fresh FROM runs r"
      " WHERE status = 'pending' AND (lease_until IS NULL OR lease_until < now())"
      " AND NOT EXISTS (SELECT 1 FROM runs e WHERE e.player_id = r.player_id"
      " AND e.seq < r.seq AND e.status = 'pending')"
      " ORDER BY seq LIMIT 1 FOR UPDATE SKIP LOCKED");
  // Leaving without a commit rolls back. tx is destroyed before c, so that happens while the
  // connection is still held.
  if (!r.size()) return std::nullopt;
  // bytea comes as text in hexadecimal behind "\\x".
  auto bytes = [&](int col) {
    // The two characters in front are dropped before decoding: \x4869 becomes 4869 and then the
    // two bytes "Hi".
    return plat::fromHex(std::string_view(r.text(0, col)).substr(2)).value_or("");
  };
  Job job;
  job.seq = r.number(0, 0);
  job.player = r.number(0, 1);
  job.clientId = r.text(0, 2);
  job.replay = bytes(3);
  std::string error;
  readClaims(r.text(0, 4), job.claims, error);
  job.startDigest = bytes(5);
  job.fresh = r.text(0, 6) == "t";
  // The row lock ends at the commit, so the lease is what keeps other workers away while the
  // replay is played. If the worker dies, the run can be claimed again once lease_until has
  // passed, with attempts telling how often it was taken.
  c.exec(
      "UPDATE runs SET lease_until = now() + make_interval(secs => $2), lease_owner = $3,"
      " attempts = attempts + 1 WHERE seq = $1",
      {Param(job.seq), Param(static_cast<long long>(leaseSeconds)), Param(owner)});
  tx.commit();
  return job;
}

// Decides a run's status and applies its effects. The tests go from the replay itself to the
// claims and then to the saves it started from, and the first that fails gives the reason.
std::string Store::finish(const Job& job, const std::string& owner, const Reached& reached) {
  Conn c = pool_.take();
  Tx tx(c);
  // Locks the row, so that two workers holding the same run after a lease ran out finish one after
  // the other.
  const Rows now = c.exec("SELECT status FROM runs WHERE seq = $1 FOR UPDATE", {Param(job.seq)});
  // The run was settled meanwhile or no longer exists. Its stored status is returned unchanged and
  // nothing is counted twice.
  if (!now.size() || now.text(0, 0) != "pending") {
    tx.commit();
    return now.size() ? now.text(0, 0) : "gone";
  }
  // Rejected unless a branch below raises it.
  std::string status = "rejected", reason;
  if (!reached.played || !reached.endMatches) {
    reason = reached.reason;
  } else if (std::string why = claimProblem(job.claims, reached.submits); !why.empty()) {
    reason = why;
  } else if (job.fresh) {
    status = "verified";
  } else {
    // Looks for the player's nearest earlier run that was not rejected. A rejected run therefore
    // does not break the chain: if run 1 is verified and run 2 rejected, run 3 can still be
    // verified by starting where run 1 ended.
    const Rows prev = c.exec(
        "SELECT status, end_digest = $3 FROM runs WHERE player_id = $1 AND seq < $2 AND"
        " status IN ('verified', 'unverified') ORDER BY seq DESC LIMIT 1",
        {Param(job.player), Param(job.seq), Param::bytes(job.startDigest)});
    // The run takes over the status of the one it continues, so after an unverified run the
    // following ones stay unverified until a run starts fresh.
    if (prev.size() && prev.text(0, 1) == "t") {
      status = prev.text(0, 0);
      if (status != "verified")
        reason = "the runs before this one do not go back to a fresh start of the game";
    } else {
      status = "unverified";
      reason =
          "the run does not start where the player's last checked run ended: a run is missing"
          " or the saves were changed";
    }
  }
  // end_digest is what the player's next run is compared with; it is null when the replay could
  // not be played.
  c.exec(
      "UPDATE runs SET status = $2, reason = $3, end_digest = $4, reached = $5::jsonb,"
      " checked = now(), lease_until = NULL WHERE seq = $1",
      {Param(job.seq), Param(status), reason.empty() ? Param() : Param(reason),
       reached.played ? Param::bytes(reached.endDigest) : Param(), Param(toJson(reached).dump())});
  if (status == "verified") {
    // By now the claims equal what the replay submitted, so they can be used as they are.
    for (const Claim& s : job.claims) {
      // The strict comparison keeps the earlier run and date when a score is only equalled. xmax =
      // 0 holds for a row just inserted, not for an updated one, so the board's count grows only
      // with a new player: a run that submits 500 and then 800 on a new board inserts, then
      // updates, and counts once.
      const Rows up = c.exec(
          "INSERT INTO best (leaderboard, player_id, score, run_seq, achieved)"
          " VALUES ($1, $2, $3, $4, now()) ON CONFLICT (leaderboard, player_id) DO UPDATE"
          " SET score = EXCLUDED.score, run_seq = EXCLUDED.run_seq, achieved = EXCLUDED.achieved"
          " WHERE best.score < EXCLUDED.score RETURNING xmax = 0",
          {Param(s.leaderboard), Param(job.player), Param(s.score), Param(job.seq)});
      if (up.size() && up.text(0, 0) == "t")
        c.exec(
            "INSERT INTO boards (leaderboard, players) VALUES ($1, 1) ON CONFLICT (leaderboard)"
            " DO UPDATE SET players = boards.players + 1",
            {Param(s.leaderboard)});
    }
    // An achievement earned before keeps its first date and run, because the conflict changes
    // nothing.
    for (const std::string& a : reached.unlocks) {
      // These ids come from the game's trace and were not checked on the way; one of the wrong
      // shape is left out without failing the run.
      if (!validBoardId(a)) continue;
      c.exec(
          "INSERT INTO achievements (player_id, achievement, run_seq, achieved)"
          " VALUES ($1, $2, $3, now()) ON CONFLICT DO NOTHING",
          {Param(job.player), Param(a), Param(job.seq)});
    }
  }
  (void)owner;
  // The verdict, best scores, counts and achievements become visible together, or not at all if a
  // statement above threw.
  tx.commit();
  return status;
}

}  // namespace vexil::server
