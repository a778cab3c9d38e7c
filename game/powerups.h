// Power-ups: the slow-down and frenzy balls, their rolls and flights, the countdown with
// its pie, and the time tokens that fly during a frenzy.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "frame/stash.h"
#include "game/field.h"

namespace vexil {

class BallControl;
class Hud;
class RoundDirector;
class Scoring;

// The power-up balls and what collecting one does.
class PowerUps {
 public:
  PowerUps(App& app, Field& field, Hud& hud, BallControl& ball, RoundDirector& director,
           Scoring& scoring);

  // Makes both balls and the three flying tokens at their rest places.
  void make();
  // Starts the rolls that may send a power-up ball across the field.
  void scheduleRolls();
  // Collects a power-up ball when the player's ball touches it, or stops doing so.
  void attachCollection(bool slow);
  void detachCollection(bool slow);
  // Collects a flying token when the player's ball touches it, or stops doing so.
  void attachTokenHandlers();
  void detachTokenHandlers();
  // Ends the countdown and takes its pie away.
  void stopCountdown();
  // Undoes the slow-down: every obstacle relaunched at full speed.
  void cancelslowobaction();
  // Undoes the frenzy: solid obstacles again, the tokens stop flying.
  void cancelfrenzyaction();
  // Hides the flying tokens where they are.
  void hideTokens();
  // Moves the tokens off the field and hides them, for a pause.
  void putTokensAway();
  // Removes the balls and tokens with their handlers, when the screen is left.
  void removeAll();
  // Lets go of the balls, tokens and pie with the screen's view.
  void forget();

  // Kind ("slowob" or "frenzyob") and the values of a running countdown.
  struct CountdownState {
    std::string kind;
    int left = 0;
    int total = 0;
    int ticksLeft = 0;
  };
  std::optional<CountdownState> countdownState() const;
  // The balls and tokens, for the state line.
  const std::shared_ptr<plat::Image>& slowBall() const { return slowBall_; }
  const std::shared_ptr<plat::Image>& frenzyBall() const { return frenzyBall_; }
  const std::array<std::shared_ptr<plat::Image>, 3>& flyTokens() const { return flyTokens_; }
  // The power-ups' timers, cancelled with every other part's.
  Stash& stash() { return stash_; }

 private:
  void restPositionDraw();
  void movepower();
  void launchPowerBall(bool slow);
  void flightCheck(bool slow);
  void collect(bool slow);
  void countdownStart(bool slow);
  void countdownTick();
  // Spokes 1 to K - 1 in the background colour, the rest in the pie's.
  void drawPie(int K);
  void removePie();
  void slowobaction();
  void frenzyaction();
  // Gives every obstacle its solid or ghost body, keeping the hit handler on it.
  void reshape(bool ghost);
  void flytime();
  void resettime(size_t token);
  void collidewithtime(size_t token);

  App& app_;
  Field& f_;
  Hud& hud_;
  BallControl& ball_;
  RoundDirector& director_;
  Scoring& scoring_;
  Stash stash_;

  std::shared_ptr<plat::Image> slowBall_, frenzyBall_;
  std::array<std::shared_ptr<plat::Image>, 3> flyTokens_;
  plat::ListenerId slowListener_, frenzyListener_;
  std::array<plat::ListenerId, 3> tokenListeners_{};
  std::optional<plat::TimerId> slowFlight_, frenzyFlight_;
  std::shared_ptr<plat::Spokes> pie_;  // while a countdown runs

  struct Countdown {
    bool slow = true;
    int total = 0;
    int left = 0;
  };
  std::optional<Countdown> countdown_;
};

}  // namespace vexil
