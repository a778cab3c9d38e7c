// What every part of a game shares: the game it belongs to and a timer group that the game
// cancels with all the others.
#pragma once

#include "frame/stash.h"
#include "game/field.h"

namespace vexil {

class Game;

// A part of the game screen; it reaches the other parts through its game.
class Part {
 public:
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  // The part's timers, cancelled with every other part's.
  Stash& stash() { return stash_; }

 protected:
  // Enlists the part's timers with the game, so that no part's timers outlive a game.
  explicit Part(Game& game);
  ~Part() = default;

  Game& g_;
  App& app_;
  Field& f_;
  Stash stash_;
};

}  // namespace vexil
