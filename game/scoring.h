// Score, tokens, played seconds and lives: the hits, the respawn after one, the end of a
// game with its achievements, and the stillness check.
#pragma once

#include <memory>
#include <vector>

#include "game/part.h"

namespace vexil {

// What the player earns and loses in one game.
class Scoring : public Part {
 public:
  explicit Scoring(Game& game);

  // The score tick from 750 ms into the game, and the play-second tick.
  void startScoring();
  void startPlaySeconds();
  // A token for an obstacle that left the field, unless a respawn or resume just happened.
  void awardObstacleToken();
  // The blink cover shown while a new ball comes in.
  void makeCover(plat::Group& root);
  // A touch of a solid obstacle costs a life while the hit handler is on.
  void attachHitHandler();
  void detachHitHandler();
  // Puts the hit handler on an obstacle's new body, while the handler is on.
  void keepHitHandler(Obstacle& o);
  // Paints the lives ring for the lives left.
  void drawLivesRing();
  // Stillness achievements, while one of them is still to be had.
  void startStillnessCheck();
  // Stops the cover's blink and takes the cover away, at the end of play.
  void endCover();
  // Lets go of the lives ring with the screen's view.
  void forget();

 private:
  void scoreTick();
  void playSecondTick();
  void hit();
  void respawn();
  void gameEnd();
  void stillnessCheck();
  void unlock(int number);

  std::shared_ptr<plat::Image> cover_;
  std::shared_ptr<plat::Spokes> lives_;  // the lives ring
  bool hitAttached_ = false;
  std::vector<plat::Subscription> hitListeners_;
};

}  // namespace vexil
