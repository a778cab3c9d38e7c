#include "game/scoring.h"

#include <cmath>

#include "frame/scenes.h"
#include "frame/ui.h"
#include "game/game.h"

namespace vexil {

Scoring::Scoring(Game& game) : Part(game) {}

void Scoring::startScoring() {
  f_.n.readytoadscores = 0;
  stash_.after("startscore", 750, [this] {
    stash_.every("initiatetimer", 1000.0 / (app_.data.time4tier + 3), [this] { scoreTick(); });
  });
}

void Scoring::startPlaySeconds() {
  stash_.every("initiatetimer2", 1000, [this] { playSecondTick(); });
}

void Scoring::scoreTick() {
  PlayState& n = f_.n;
  if (n.ispaused) return;
  if (n.readytoadscores == 0) {
    app_.adt.score += 1;
    g_.hud.setScore(app_.adt.score);
  } else {
    stash_.after("loopagain2", 500, [this] { f_.n.readytoadscores = 0; });
  }
}

void Scoring::awardObstacleToken() {
  PlayState& n = f_.n;
  if (n.ispaused) return;
  if (n.skipObstacleToken == 0) {
    addCount(app_.data.obtokens, 1);
    app_.saveData();
    g_.hud.showObTokens(true);
    app_.adt.curobs += 1;
  } else {
    stash_.after("loopagain", 500, [this] { f_.n.skipObstacleToken = 0; });
  }
}

void Scoring::playSecondTick() {
  if (f_.n.ispaused) return;
  addCount(app_.data.timeplayed, 1);
  app_.saveData();
  if (app_.data.timeplayed >= 60) {
    addCount(app_.data.timetokens, 1);
    app_.data.timeplayed = 0;
    app_.saveData();
    g_.hud.showTimeTokens(true);
    app_.adt.curtimes += 1;
  }
}

void Scoring::makeCover(plat::Group& root) {
  cover_ = root.insert(plat::newImage(
      {.file = app_.theme().cover, .width = f_.W, .height = f_.H, .x = f_.cx, .y = f_.cy}));
  cover_->setVisible(false);
  stash_.blink("blinky", cover_, 750).pause();
}

void Scoring::endCover() {
  stash_.transition("blinky").pause();
  if (cover_) cover_->removeSelf();
}

void Scoring::drawLivesRing() {
  if (!lives_) {
    // Spoke i points (i + 1) degrees clockwise from straight up.
    lives_ = g_.hud.livesLayer().insert(std::make_shared<plat::Spokes>(359, 14, 1, 2, 1));
    lives_->setPosition(f_.W - 20, 20);
  }
  const Adt& a = app_.adt;
  int K = static_cast<int>(std::ceil(360 - 360.0 * a.curlives / std::max(1, app_.data.ob3tier)));
  if (K == 0) K = 1;
  lives_->paint(K, app_.theme().other, app_.theme().text);
}

void Scoring::attachHitHandler() {
  detachHitHandler();
  hitAttached_ = true;
  for (auto& o : f_.obs)
    if (o.image) hitListeners_.push_back(g_.ball.onContact(*o.image, [this] { hit(); }));
}

void Scoring::detachHitHandler() {
  hitAttached_ = false;
  hitListeners_.clear();
}

void Scoring::keepHitHandler(Obstacle& o) {
  if (hitAttached_) hitListeners_.push_back(g_.ball.onContact(*o.image, [this] { hit(); }));
}

void Scoring::hit() {
  // A pause is a promise that nothing costs a life, even a contact in the frame it began.
  if (!hitAttached_ || f_.n.ispaused) return;
  PlayState& n = f_.n;
  n.nms = 0;
  g_.ball.stop();
  g_.ball.removeDrag();
  // The hit ball goes after the physics step that found the contact.
  g_.ball.dropHitBall();
  detachHitHandler();
  g_.powerUps.detachCollections();
  // The obstacles glide back to the launch edge.
  for (auto& o : f_.obs) {
    ui::slide(g_.view, o.image, f_.launchX(), std::nullopt, 300, plat::Easing::Linear);
    f_.world().setLinearVelocity(f_.bodyOf(*o.image), {0, 0});
  }
  app_.adt.curlives -= 1;
  g_.powerUps.lifeLost();
  if (app_.adt.curlives <= 0) {
    if (lives_) lives_->setVisible(false);
    gameEnd();
    return;
  }
  // A life lost ends the power-up.
  const auto running = g_.powerUps.activeKind();
  if (n.duringpowerup) g_.powerUps.stopCountdown();
  n.duringpowerup = 0;
  if (running) stash_.after(4, [this, k = *running] { g_.powerUps.end(k); });
  g_.powerUps.clearActive();
  drawLivesRing();
  respawn();
  // The handlers come back once the new ball is in.
  stash_.after(100, [this] {
    attachHitHandler();
    g_.powerUps.attachCollections();
  });
}

void Scoring::respawn() {
  PlayState& n = f_.n;
  // A hit comes only while playing: the pause flag is the pause menu's alone.
  n.duringpowerup = 0;
  // The recycle and the score tick that come next earn nothing.
  n.skipObstacleToken = 1;
  n.readytoadscores = 1;
  n.nms = 0;
  app_.adt.ballLeftAlone = 1;
  stash_.after(1, [this] {
    g_.ball.makeBall(true);
    // The hit obstacles glide back over the field for 300 ms, perhaps over the start: they
    // pass the light new ball without shoving it, and it is solid once they have gone.
    g_.ball.setPassThrough(true);
    cover_->setVisible(true);
    stash_.transition("blinky").resume();
  });
  g_.ball.setArriving(true);
  stash_.after(100, [this] {
    g_.ball.stop();
    g_.ball.toStart();
    g_.ball.setArriving(false);
  });
  stash_.after(300, [this] {
    if (!f_.n.ispaused) g_.ball.setPassThrough(false);
  });
  // An earlier respawn's drag and end of cover would cut this one short.
  stash_.cancel("restoredrag2");
  stash_.after("restoredrag2", 400, [this] { g_.ball.attachDrag(); });
  stash_.cancel("cancelblinky");
  stash_.after("cancelblinky", 2000, [this] {
    cover_->setVisible(false);
    stash_.transition("blinky").pause();
  });
  stash_.transition("blinky").resume();
  g_.director.pauseLaunches();
  g_.director.removelisteners();
  stash_.after(200, [this] { g_.director.staggeredRelaunch(); });
}

void Scoring::unlock(int number) {
  Adt& a = app_.adt;
  a.acget = true;
  app_.ac.a[size_t(number - 1)] = true;
  app_.saveAc();
  a.curac = number;
}

void Scoring::gameEnd() {
  g_.endOfPlay();
  g_.director.stopLaunches();
  g_.director.removelisteners();
  const long long score = app_.adt.score;
  const auto& a = app_.ac.a;
  if (!a[1] && score == 100) unlock(2);
  if (!a[2] && score == 200) unlock(3);
  for (int number : g_.powerUps.achievementsWon(app_.ac)) unlock(number);
  if (!a[8] && score >= 1000) unlock(9);
  stopMusic(app_);
  if (app_.adt.acget) {
    app_.gotoScene(scene::kAchievementNotice, 400, App::Cause::Automatic);
    app_.adt.acget = false;
  } else {
    app_.gotoScene(scene::kGameOver, 400, App::Cause::Automatic);
  }
}

void Scoring::startStillnessCheck() {
  if (!app_.ac.a[4] || !app_.ac.a[5]) stash_.every("check5", 250, [this] { stillnessCheck(); });
}

void Scoring::stillnessCheck() {
  PlayState& n = f_.n;
  if (n.ispaused) return;
  if (app_.adt.ballLeftAlone == 0) n.nms = 0;
  if (app_.adt.ballLeftAlone == 1) {
    n.nms += 1;
    if (n.nms >= 40 && !app_.ac.a[4]) unlock(5);
    if (n.nms >= 80 && !app_.ac.a[5]) unlock(6);
  }
}

void Scoring::forget() {
  lives_.reset();
}

}  // namespace vexil
