// Pause, resume, restart and stop.
#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/theme/theme.h"
#include "screens/game/maingame.h"

namespace vexil {

// A second finger may reach the pause menu in the frame that a stop or restart is leaving
// the screen: a game that is over takes no more of its controls.
void MainGame::pausegame() {
  if (over_) return;
  click(app);
  app.p.audio().pause(app.sfx.gamechannel);
  field_.holdObstacles();
  ball_.stop();
  // The world steps on through the pause: an obstacle touching the ball would be pushed
  // away by it and drift until the resume.
  ball_.setPassThrough(true);
  ui::slide(view, field_.pauseMenu, 0, std::nullopt, 600);
  ui::slide(view, field_.stage, field_.rtl ? -1000 : field_.W + 1000, std::nullopt, 600);
  hud_.setPauseButtonVisible(false);
  field_.n.ispaused = 1;
  app.adt.ballLeftAlone = 0;
  field_.n.nms = 0;
  stash.after(100, [this] {
    ball_.putAway();
    powerUps_.putAway();
  });
  director_.removelisteners();
}

void MainGame::resumegame() {
  if (over_) return;
  app.p.audio().resume(app.sfx.gamechannel);
  stash.after(50, [this] { click(app); });
  ui::slide(view, field_.pauseMenu, field_.launchEdge() + 1000 * field_.dsign(), std::nullopt, 600);
  ui::slide(view, field_.stage, 0, std::nullopt, 600);
  hud_.setPauseButtonVisible(true);
  PlayState& n = field_.n;
  n.ispaused = 0;
  // The recycle and the score tick that come next earn nothing.
  n.skipObstacleToken = 1;
  n.readytoadscores = 1;
  app.adt.ballLeftAlone = 1;
  stash.after(300, [this] {
    ball_.toStart();
    ball_.setPassThrough(false);
  });
  for (auto& o : field_.obs) o.image->setX(field_.launchX());
  field_.releaseObstacles();
  director_.pauseLaunches();
  director_.removelisteners();
  stash.after(200, [this] { director_.staggeredRelaunch(); });
}

void MainGame::restart() {
  if (over_) return;
  endOfPlayCleanUp();
  stopMusic(app);
  app.sfx.levelbgplay = 0;
  app.gotoScene(scene::kRestartGame, 400);
}

void MainGame::stop() {
  if (over_) return;
  endOfPlayCleanUp();
  app.adt.score = 0;
  stopMusic(app);
  // The click sounds after the game has gone.
  app.lasting.after(50, [&app = app] { click(app); });
  app.gotoScene(scene::kMenu, 400);
}

}  // namespace vexil
