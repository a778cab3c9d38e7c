// Pause, resume, restart and stop.
#include "frame/theme/theme.h"
#include "game/maingame.h"

namespace vexil {

// A second finger may reach the pause menu in the frame that a stop or restart is leaving
// the screen: a game that is over takes no more of its controls.
void MainGame::pausegame() {
  if (over_) return;
  click(app);
  app.p.audio().pause(app.sfx.gamechannel);
  auto& w = physics_->world();
  for (auto& o : obs_) w.setLinearVelocity(physics_->bodyOf(*o.image), {0, 0});
  if (ball_) w.setLinearVelocity(physics_->bodyOf(*ball_), {0, 0});
  ui::slide(view, pauseMenu_, 0, std::nullopt, 600);
  ui::slide(view, field_, rtl_ ? -1000 : W_ + 1000, std::nullopt, 600);
  pauseButton_->setVisible(false);
  n_.ispaused = 1;
  app.adt.nm = 0;
  n_.nms = 0;
  stash.group().after(100, [this] {
    if (ball_) ball_->setX(-100000);
    for (auto& t : flyTokens_) {
      t->setX(-1000);
      t->setVisible(false);
    }
  });
  removelisteners();
}

void MainGame::resumegame() {
  if (over_) return;
  plat::TimerGroup& timers = stash.group();
  app.p.audio().resume(app.sfx.gamechannel);
  timers.after(50, [this] { click(app); });
  ui::slide(view, pauseMenu_, launchEdge() + 1000 * dsign(), std::nullopt, 600);
  ui::slide(view, field_, 0, std::nullopt, 600);
  pauseButton_->setVisible(true);
  n_.ispaused = 0;
  n_.readytoaddob = 1;
  n_.readytoadscores = 1;
  app.adt.nm = 1;
  timers.after(300, [this] {
    if (!ball_) return;
    const plat::Point start = ballStart();
    ball_->setPosition(start.x, start.y);
  });
  for (auto& o : obs_) o.image->setX(launchX());
  stash.pause("initiateobs");
  removelisteners();
  timers.after(200, [this] { staggeredRelaunch(); });
}

void MainGame::restart() {
  if (over_) return;
  endOfPlayCleanUp();
  stopMusic();
  app.sfx.levelbgplay = 0;
  app.gotoScene("restartgame", 400);
}

void MainGame::stop() {
  if (over_) return;
  endOfPlayCleanUp();
  app.adt.score = 0;
  stopMusic();
  // The click sounds after the game has gone.
  app.lasting.after(50, [&app = app] { click(app); });
  app.gotoScene("menu", 400);
}

}  // namespace vexil
