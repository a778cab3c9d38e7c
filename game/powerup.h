// A kind of power-up: its row in the table (names, picture, timers, duration and the store's
// upgrade of it) and its behaviour behind one small interface.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/app.h"
#include "game/field.h"
#include "platform/random.h"

namespace vexil {

class Game;
class PowerUps;
struct Motion;

// What the store sells for a power-up: tiers of its duration, on the time tokens' tab.
struct PowerUpUpgrade {
  std::string tier;  // the tier's name in the progress record
  std::string name;  // text-table key of the store's row
  int base;          // the price of tier 2; each tier after costs as much again
};

class PowerUp;

// One row of the power-up table, all that a power-up is: a file of game/powerups/ defines
// it with its behaviour. The names are those of the state line and the timers.
struct PowerUpRow {
  std::string kind;         // the ball's body name and the countdown's kind
  int order = 0;            // its place in the rolls and the rest-position draws
  std::string image;        // its art, by role (Theme::picture); also the store row's icon
  std::string activeField;  // 1 while it runs
  std::string streakField;  // collected in a row, since the screen was loaded
  std::string drawField;    // the rest-position draw of its side, 1 above or 2 below
  std::string restField;    // its rest y
  std::string flightTimer, relistenTimer;
  double endDelayMs;     // from the countdown's end to the power-up's
  std::string endTimer;  // the name the end waits under; none when empty
  std::optional<PowerUpUpgrade> upgrade;
  int fixedMs = 0;  // the countdown value of a power-up the store does not sell
  // Achievements: a game lost while it runs, and five collected in a row; 0 for none.
  int endedDuringAchievement = 0;
  int streakAchievement = 0;
  std::unique_ptr<PowerUp> (*make)();
};

// The power-ups, in the order of their rolls and rest-position draws. A test may add a row
// for the games it plays, and takes it away again.
std::vector<PowerUpRow>& powerUpTable();
// The row of a kind; none for a kind the table lacks.
const PowerUpRow* findPowerUp(std::string_view kind);

// The countdown value of a power-up for the player's tiers.
int countdownMs(const PowerUpRow& row, const ProgressRecord& d);

// What collecting a power-up does. A game makes one of each row.
class PowerUp {
 public:
  virtual ~PowerUp() = default;

  // 1 ms after the countdown began.
  virtual void start() = 0;
  // Each tick of the countdown, while the game is not paused.
  virtual void step() {}
  // The countdown ran out, or a life was lost while it ran.
  virtual void end() = 0;
  // The director's push and spin while it runs; false leaves the normal draw.
  virtual bool drawPush(plat::Random&, bool /*rtl*/, PlayState&, Motion&) { return false; }
  // The screen is left: what must not carry over into the next game on it.
  virtual void left() {}

  // For a power-up with things of its own on the field: made after the balls, handlers
  // attached after the balls', hidden when a life is lost, put away in a pause, removed
  // when the screen is left, and listed in the state line.
  virtual void make() {}
  virtual void attach() {}
  virtual void lifeLost() {}
  virtual void putAway() {}
  virtual void remove() {}
  virtual void bodies(std::vector<std::pair<std::string, std::shared_ptr<plat::Image>>>&) {}

 protected:
  Game& game() { return *game_; }
  PowerUps& all();
  Field& field();
  // The power-ups' timer group.
  Stash& stash();
  // The row's own random stream.
  plat::Random& random();
  bool active() const;
  void setActive(bool on);

 private:
  friend class PowerUps;
  Game* game_ = nullptr;
  size_t index_ = 0;
};

}  // namespace vexil
