// Score, obstacle tokens and played seconds.
#include "game/maingame.h"

namespace vexil {

void MainGame::scoreTick() {
  if (n_.ispaused) return;
  if (n_.readytoadscores == 0) {
    app.adt.score += 1;
    scoreText_->setText(std::to_string(app.adt.score));
  } else {
    registerTimer("loopagain2", stash.group().after(500, [this] { n_.readytoadscores = 0; }));
  }
}

void MainGame::awardObstacleToken() {
  if (n_.ispaused) return;
  if (n_.readytoaddob == 0) {
    app.data.obtokens += 1;
    app.saveData();
    showObTokens(true);
    app.adt.curobs += 1;
  } else {
    registerTimer("loopagain", stash.group().after(500, [this] { n_.readytoaddob = 0; }));
  }
}

void MainGame::playSecondTick() {
  if (n_.ispaused) return;
  app.data.timeplayed += 1;
  app.saveData();
  if (app.data.timeplayed >= 60) {
    app.data.timetokens += 1;
    app.data.timeplayed = 0;
    app.saveData();
    showTimeTokens(true);
    app.adt.curtimes += 1;
  }
}

}  // namespace vexil

namespace vexil {

void MainGame::attachHitHandler() {
  detachHitHandler();
  hitAttached_ = true;
  for (auto& o : obs_)
    if (o.image) hitListeners_.push_back(onBallContact(*o.image, [this] { hit(); }));
}

void MainGame::detachHitHandler() {
  hitAttached_ = false;
  for (plat::ListenerId id : hitListeners_) physics_->world().removeCollisionListener(id);
  hitListeners_.clear();
}

void MainGame::hit() {
  if (!hitAttached_) return;
  auto& w = physics_->world();
  plat::TimerGroup& timers = stash.group();
  // 1.
  n_.nms = 0;
  w.setLinearVelocity(physics_->bodyOf(*ball_), {0, 0});
  removeDrag();
  // 2. The hit ball goes, after the physics step that found the contact.
  std::shared_ptr<plat::Image> hitBall = ball_;
  timers.after(2, [this, hitBall] {
    hitBall->setX(-100000);
    physics_->removeBody(*hitBall);
    hitBall->removeSelf();
    if (ball_ == hitBall) ball_.reset();
  });
  // 3.
  detachHitHandler();
  detachCollection(true);
  detachCollection(false);
  // 4.
  for (auto& o : obs_) {
    ui::slide(view, o.image, launchX(), std::nullopt, 300, plat::Easing::Linear);
    w.setLinearVelocity(physics_->bodyOf(*o.image), {0, 0});
  }
  // 5, 6.
  app.adt.curlives -= 1;
  for (auto& t : flyTokens_) t->setVisible(false);
  // 7.
  if (app.adt.curlives <= 0) {
    if (lives_) lives_->setVisible(false);
    gameEnd();
    return;
  }
  // 8. A life lost ends the power-up.
  const bool slow = n_.duringslowob != 0, frenzy = n_.duringfrenzyob != 0;
  if (n_.duringpowerup) stopCountdown();
  n_.duringpowerup = 0;
  if (slow) {
    timers.after(4, [this] { cancelslowobaction(); });
  } else if (frenzy) {
    timers.after(4, [this] { cancelfrenzyaction(); });
  }
  n_.duringslowob = 0;
  n_.duringfrenzyob = 0;
  // 9 to 11.
  drawLivesRing();
  respawn();
  timers.after(100, [this] {
    attachHitHandler();
    attachCollection(true);
    attachCollection(false);
  });
}

void MainGame::respawn() {
  plat::TimerGroup& timers = stash.group();
  n_.ispaused = 0;
  n_.duringpowerup = 0;
  n_.readytoaddob = 1;
  n_.readytoadscores = 1;
  n_.nms = 0;
  app.adt.nm = 1;
  timers.after(1, [this] {
    makeBall(true);
    cover_->setVisible(true);
    stash.transition("blinky").resume();
  });
  timers.after(100, [this] {
    if (!ball_) return;
    physics_->world().setLinearVelocity(physics_->bodyOf(*ball_), {0, 0});
    const plat::Point start = ballStart();
    ball_->setPosition(start.x, start.y);
  });
  registerTimer("restoredrag2", timers.after(400, [this] { attachDrag(); }));
  registerTimer("cancelblinky", timers.after(2000, [this] {
    cover_->setVisible(false);
    stash.transition("blinky").pause();
  }));
  stash.transition("blinky").resume();
  stash.pause("initiateobs");
  removelisteners();
  timers.after(200, [this] { staggeredRelaunch(); });
}

void MainGame::unlock(int number) {
  Adt& a = app.adt;
  a.acget = true;
  app.ac.a[size_t(number - 1)] = true;
  app.saveAc();
  a.curac = number;
}

void MainGame::gameEnd() {
  endOfPlayCleanUp();
  stash.cancel("initiateobs");
  removelisteners();
  const long long score = app.adt.score;
  const auto& a = app.ac.a;
  if (!a[1] && score == 100) unlock(2);
  if (!a[2] && score == 200) unlock(3);
  if (!a[3] && n_.duringslowob == 1) unlock(4);
  if (!a[6] && n_.conob >= 5) unlock(7);
  if (!a[7] && n_.contime >= 5) unlock(8);
  if (!a[8] && score >= 1000) unlock(9);
  stopMusic();
  if (app.adt.acget) {
    app.gotoScene("achievementget", 400);
    app.adt.acget = false;
  } else {
    app.gotoScene("gameover", 400);
  }
}

void MainGame::stopMusic() {
  app.sfx.levelbgplay = 0;
  app.sfx.backgroundplay = 0;
  app.p.audio().stopAll();
}

void MainGame::stillnessCheck() {
  if (n_.ispaused) return;
  if (app.adt.nm == 0) n_.nms = 0;
  if (app.adt.nm == 1) {
    n_.nms += 1;
    if (n_.nms >= 40 && !app.ac.a[4]) unlock(5);
    if (n_.nms >= 80 && !app.ac.a[5]) unlock(6);
  }
}

}  // namespace vexil
