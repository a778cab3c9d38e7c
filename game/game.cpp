/*
 * Wires one game together: each part enlists its timers with the game as it is constructed, which
 * is why the field and the list must be initialised before the parts.
 */
#include "game/game.h"

namespace vexil {

Part::Part(Game& game) : g_(game), app_(game.app), f_(game.field), stash_(game.app.p) {
  game.stashes_.push_back(&stash_);
}

Game::Game(App& app, plat::TimerGroup& view, std::function<void()> onPause,
           std::function<void()> endOfPlay)
    : app(app),
      view(view),
      onPause_(std::move(onPause)),
      endOfPlay_(std::move(endOfPlay)),
      field(app),
      hud(*this),
      ball(*this),
      director(*this),
      powerUps(*this),
      scoring(*this) {}

void Game::forEachStash(const std::function<void(Stash&)>& fn) {
  for (Stash* s : stashes_) fn(*s);
}

}  // namespace vexil
