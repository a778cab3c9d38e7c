// Power-ups on the field: one ball for each row of the power-up table, their rolls and
// flights, and the countdown with its pie; what each kind does is its own.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/part.h"
#include "game/powerup.h"

namespace vexil {

// The power-up balls and what collecting one does.
class PowerUps : public Part {
 public:
  explicit PowerUps(Game& game);
  ~PowerUps();

  // Makes the balls at their rest places, then whatever each kind has of its own.
  void make();
  // Starts the rolls that may send a power-up ball across the field.
  void scheduleRolls();
  // Collects a power-up ball when the player's ball touches it, and lets each kind attach
  // its own handlers.
  void attach();
  // Collects the balls, or stops doing so.
  void attachCollections();
  void detachCollections();
  // Ends the countdown and takes its pie away.
  void stopCountdown();
  // The kind whose flag is up, first in the table; none when none is.
  std::optional<size_t> activeKind() const;
  // Runs a kind's end.
  void end(size_t kind);
  // Every kind's flag down.
  void clearActive();
  // The screen is left: each kind drops what must not reach the next game.
  void left();
  // A life was lost, or the game paused 100 ms ago: each kind's own things go.
  void lifeLost();
  void putAway();
  // Removes the balls and the kinds' own bodies with their handlers, when the screen is left.
  void removeAll();
  // Lets go of the balls, the kinds and the pie with the screen's view.
  void forget();

  // For the kinds: every obstacle given its solid or ghost body with the hit handler kept on it.
  void reshape(bool ghost);
  // The kind whose flag is up, first in the table; null when none is.
  PowerUp* running();
  // Achievements the end of a game wins through the power-ups, in the order they unlock.
  std::vector<int> achievementsWon(const AchievementRecord& ac) const;

  // Kind and the values of a running countdown.
  struct CountdownState {
    std::string kind;
    int left = 0;
    int total = 0;
    int ticksLeft = 0;
  };
  std::optional<CountdownState> countdownState() const;
  // The kinds' fields of the play state, by their names in the table.
  void stateFields(nlohmann::json& n) const;
  // The balls, then each kind's own bodies, for the state line.
  std::vector<std::pair<std::string, std::shared_ptr<plat::Image>>> bodies() const;

 private:
  friend class PowerUp;
  struct Kind {
    PowerUpRow row;
    plat::Random* random = nullptr;  // its rolls, its rest places and its own draws
    std::unique_ptr<PowerUp> impl;   // from make() to forget()
    std::shared_ptr<plat::Image> ball;
    plat::Subscription listener;
    std::optional<plat::TimerId> flight;
    int countdownMs = 0;  // its countdown value, from the tiers at the start of a game
    // Play state: its flag, its collections in a row, its side draw and rest y.
    int active = 0, streak = 0, draw = 1;
    double restY = 0;
  };

  // The rest places of the balls: every ball's with `only` null, else that ball's alone; the
  // shared offsets come from r, each ball's side from its row's stream.
  void restPositionDraw(plat::Random& r, Kind* only);
  void movepower();
  void launchPowerBall(size_t k);
  void flightCheck(size_t k);
  void attachCollection(size_t k);
  void detachCollection(size_t k);
  void collect(size_t k);
  void toRest(Kind& kind);
  void countdownStart(size_t k);
  void countdownTick();
  // Spokes 1 to K - 1 in the background colour, the rest in the pie's.
  void drawPie(int K);
  void removePie();

  std::vector<Kind> kinds_;
  plat::Random& random_;  // the offsets of the draw that places every ball at a game's start
  std::shared_ptr<plat::Spokes> pie_;  // while a countdown runs

  struct Countdown {
    size_t kind = 0;
    int total = 0;
    int left = 0;
  };
  std::optional<Countdown> countdown_;
};

}  // namespace vexil
