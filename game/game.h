// One game's parts, owned by the game screen: the field and the six parts that play on it,
// each reaching the others through here.
#pragma once

#include <functional>
#include <vector>

#include "game/ball.h"
#include "game/director.h"
#include "game/field.h"
#include "game/hud.h"
#include "game/powerups.h"
#include "game/scoring.h"

namespace vexil {

class Game {
 public:
  // onPause is the pause button's, endOfPlay the screen's clean-up when the last life goes.
  Game(App& app, plat::TimerGroup& view, std::function<void()> onPause,
       std::function<void()> endOfPlay);

  // Calls fn on the timers of every part, in the order the parts were made.
  void forEachStash(const std::function<void(Stash&)>& fn);
  void pause() { onPause_(); }
  void endOfPlay() { endOfPlay_(); }

  App& app;
  plat::TimerGroup& view;  // the screen's view group, which slides go into

 private:
  friend class Part;
  std::vector<Stash*> stashes_;  // made before the parts, which enlist into it
  std::function<void()> onPause_, endOfPlay_;

 public:
  Field field;
  Hud hud;
  BallControl ball;
  RoundDirector director;
  PowerUps powerUps;
  Scoring scoring;
};

}  // namespace vexil
