// The game screen, scene "maingame": the frame that owns the game and its parts.
#pragma once

#include <functional>

#include "frame/screen.h"
#include "game/game.h"

namespace vexil {

// One game from creation to its end.
class MainGame : public Screen {
 public:
  explicit MainGame(App& app);
  ~MainGame() override;

  nlohmann::json stateJson() override;
  const char* stateKey() const override { return "game"; }
  // The game's own back key while a game is shown: it pauses.
  bool key(const plat::KeyEvent& e) override;

  // Stops play and slides the pause menu in.
  void pausegame();
  // Slides the pause menu out and relaunches the obstacles one after another.
  void resumegame();

  // For tests and benchmarks only: the physics world, of which the state line shows the
  // game's bodies but not the walls, the masses or a way to set a velocity.
  plat::PhysicsStage& physics() { return *field_.physics; }

 private:
  void build(plat::Group& root) override;
  void leaving() override;
  void destroyed() override;

  void buildPauseMenu();
  void restart();
  void stop();
  // Ends play in place: everything stops, the display slides out, no timer of the game runs.
  void endOfPlayCleanUp();
  // Calls fn on the timer group of the frame and of every part.
  void forEachStash(const std::function<void(Stash&)>& fn);

  Game game_;
  // Its parts by their short names.
  Field& field_ = game_.field;
  Hud& hud_ = game_.hud;
  BallControl& ball_ = game_.ball;
  RoundDirector& director_ = game_.director;
  PowerUps& powerUps_ = game_.powerUps;
  Scoring& scoring_ = game_.scoring;

  bool backSeen_ = false;  // the game's own back-key mark
  bool over_ = false;      // the end-of-play clean-up has run: the game takes no more input
};

}  // namespace vexil
