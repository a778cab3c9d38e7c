// Vexil Online as the game's thread sees it, whatever carries it: the window's HTTP thread or
// the page's fetch. Every answer comes back on the game's thread, from a later frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// One row of a world board, as the server ranks it.
struct BoardRow {
  long long rank = 0;
  long long player = 0;
  std::string name;  // empty: the player has set none
  long long score = 0;
  std::string run;  // the run that reached the score, for watching
  std::int64_t date = 0;
};

// A leaderboard of the world: its top, and the player's own row among its neighbours.
struct WorldBoard {
  std::string leaderboard;
  long long players = 0;  // with a verified score there
  std::vector<BoardRow> top;
  std::optional<BoardRow> mine;
  std::vector<BoardRow> around;  // holds `mine` among its neighbours
  std::int64_t fetched = 0;      // Unix seconds of the answer
};

// One of the player's own runs as the server judged it.
struct OnlineRun {
  std::string run;
  std::string status;  // queued (not sent yet), pending, verified, unverified or rejected
  std::string reason;  // why unverified or rejected, for the player
  struct Score {
    std::string leaderboard;
    long long score = 0;
    bool verified = false;
  };
  std::vector<Score> scores;
};

// An achievement the server holds for the player.
struct OnlineAchievement {
  std::string achievement;
  std::int64_t date = 0;
  std::string run;
};

class OnlineService {
 public:
  virtual ~OnlineService() = default;

  // The player's choice, saved: off, nothing is sent or fetched, and the runs that end wait in
  // the outbox as before.
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool on) = 0;
  // The player's id once registered.
  virtual std::optional<long long> player() const = 0;
  // The display name the server holds; empty: none.
  virtual std::string name() const = 0;

  // Fetches a board; `error` is empty on success, else what went wrong, for the player (the
  // server could not be reached, or what it said). A fetched board is kept, on disk too.
  using BoardAnswer =
      std::function<void(const std::optional<WorldBoard>& board, const std::string& error)>;
  virtual void board(const std::string& leaderboard, BoardAnswer answer) = 0;
  // The last board fetched, kept across launches, for a player who is offline.
  virtual std::optional<WorldBoard> lastBoard(const std::string& leaderboard) const = 0;
  // The player's recent runs, newest first: those still in the outbox and what the server
  // said of the sent ones, as far as it is known.
  virtual std::vector<OnlineRun> runs() const = 0;

  using AchievementsAnswer = std::function<void(
      const std::optional<std::vector<OnlineAchievement>>& list, const std::string& error)>;
  virtual void achievements(AchievementsAnswer answer) = 0;

  // Sets the display name; `ok` false with the server's (or the network's) reason.
  using NameAnswer = std::function<void(bool ok, const std::string& message)>;
  virtual void setName(const std::string& name, NameAnswer answer) = 0;

  // Downloads a run's replay behind the game: `progress` as bytes come (total 0 when unknown),
  // then `done` with its text, or none and the reason.
  using Progress = std::function<void(std::size_t got, std::size_t total)>;
  using ReplayAnswer =
      std::function<void(const std::optional<std::string>& text, const std::string& error)>;
  virtual void replay(long long player, const std::string& run, Progress progress,
                      ReplayAnswer done) = 0;
};

}  // namespace plat
