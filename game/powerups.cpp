// Power-ups: the slow-down and frenzy balls, their countdown pie, and the flying tokens.
#include <cmath>

#include "frame/theme/theme.h"
#include "game/maingame.h"

namespace vexil {

namespace {
// Horizontal pushes of the three tokens, times the direction sign.
constexpr double kStartPush[3] = {-2, -1.5, -3};
constexpr double kResetPush[3] = {-2, -1, -3};
}  // namespace

void MainGame::scheduleRolls() {
  const double interval = std::floor(10 / std::pow(app.data.time3tier + 1.0, 0.4) * 2500);
  registerTimer("obs", stash.group().after(2000, [this, interval] {
    registerTimer("initiatetimer3", stash.group().every(interval, [this] { movepower(); }));
  }));
}

void MainGame::movepower() {
  if (n_.duringpowerup || n_.ispaused) return;
  auto& r = app.p.random();
  const long long c = r.range(1, 3);
  if (c == 1 && n_.curfly == 0) launchPowerBall(r.range(1, 2) == 1);
}

void MainGame::launchPowerBall(bool slow) {
  n_.curfly = 1;
  plat::TimerGroup& timers = stash.group();
  // A new check every launch; the reference to the old one, left paused, is dropped.
  plat::TimerId id = timers.every(100, [this, slow] { flightCheck(slow); });
  (slow ? slowFlight_ : frenzyFlight_) = id;
  registerTimer(slow ? "moveslowob" : "movefrenzyob", id);
  const auto& b = slow ? slowBall_ : frenzyBall_;
  const double dy = onScreen(*b).y < cy_ ? 2.5 : -2.5;
  physics_->world().applyLinearImpulse(physics_->bodyOf(*b), {0, dy});
  timers.resume(id);
}

void MainGame::flightCheck(bool slow) {
  const auto& b = slow ? slowBall_ : frenzyBall_;
  const double y = onScreen(*b).y;
  if ((y >= -150 && y <= H_ + 150) || n_.duringpowerup || n_.ispaused) return;
  restPositionDraw();
  b->setPosition(cx_ + n_.randx, slow ? n_.slowobbally : n_.frenzyobbally);
  n_.curfly = 0;
  auto& w = physics_->world();
  w.setLinearVelocity(physics_->bodyOf(*b), {0, 0});
  w.setAngularVelocity(physics_->bodyOf(*b), 0);
  if (auto id = slow ? slowFlight_ : frenzyFlight_) stash.group().pause(*id);
}

void MainGame::attachCollection(bool slow) {
  detachCollection(slow);
  const auto& b = slow ? slowBall_ : frenzyBall_;
  if (!b) return;
  (slow ? slowListener_ : frenzyListener_) = onBallContact(*b, [this, slow] { collect(slow); });
}

void MainGame::detachCollection(bool slow) {
  plat::ListenerId& id = slow ? slowListener_ : frenzyListener_;
  physics_->world().removeCollisionListener(id);
  id = {};
}

void MainGame::collect(bool slow) {
  detachCollection(slow);
  if (auto id = slow ? slowFlight_ : frenzyFlight_) stash.group().pause(*id);
  plat::TimerGroup& timers = stash.group();
  timers.after(2, [this, slow] {
    countdownStart(slow);
    const auto& b = slow ? slowBall_ : frenzyBall_;
    b->setX(-2000);
    restPositionDraw();
    auto& w = physics_->world();
    w.setLinearVelocity(physics_->bodyOf(*b), {0, 0});
    w.setAngularVelocity(physics_->bodyOf(*b), 0);
    b->setPosition(cx_ + n_.randx, slow ? n_.slowobbally : n_.frenzyobbally);
    if (ball_) w.setLinearVelocity(physics_->bodyOf(*ball_), {0, 0});
    if (slow) {
      n_.duringslowob = 1;
      n_.conob += 1;
      n_.contime = 0;
    } else {
      n_.duringfrenzyob = 1;
      n_.contime += 1;
      n_.conob = 0;
    }
  });
  registerTimer(slow ? "addslowoblistener" : "addfrenzyoblistener",
                timers.after(1000, [this, slow] { attachCollection(slow); }));
}

void MainGame::countdownStart(bool slow) {
  n_.duringpowerup = 1;
  drawPie(360);  // every spoke in the background colour
  const Adt& a = app.adt;
  countdown_ =
      Countdown{slow, slow ? a.slowobtime : a.frenzytime, slow ? a.slowobtimel : a.frenzytimel};
  plat::TimerGroup& timers = stash.group();
  timers.after(1, [this, slow] {
    if (slow) {
      slowobaction();
    } else {
      frenzyaction();
    }
  });
  stash.cancel("startobpie");
  registerTimer("startobpie", timers.every(80, [this] { countdownTick(); }));
}

void MainGame::countdownTick() {
  if (n_.ispaused || !countdown_) return;
  n_.duringpowerup = 1;
  Countdown& c = *countdown_;
  if (c.left <= -100) {
    const bool slow = c.slow;
    stopCountdown();
    if (slow) {
      stash.group().after(4, [this] { cancelslowobaction(); });
    } else {
      registerTimer("cancelfrenzyaction2",
                    stash.group().after(3, [this] { cancelfrenzyaction(); }));
    }
    n_.obsslowed = 0;
    n_.duringpowerup = 0;
    n_.duringslowob = 0;
    n_.duringfrenzyob = 0;
    return;
  }
  int K = 360 - static_cast<int>(std::ceil(360.0 * c.left / c.total));
  if (K == 0) K = 1;
  drawPie(K);
  c.left -= 40;
}

void MainGame::stopCountdown() {
  stash.cancel("startobpie");
  countdown_.reset();
  removePie();
}

std::optional<MainGame::CountdownState> MainGame::countdownState() const {
  if (!countdown_) return std::nullopt;
  const Countdown& c = *countdown_;
  const int ticks = c.left <= -100 ? 1 : static_cast<int>(std::ceil((c.left + 100) / 40.0)) + 1;
  return CountdownState{c.slow ? "slowob" : "frenzyob", c.left, c.total, ticks};
}

void MainGame::slowobaction() {
  n_.duringslowob = 1;
  auto& w = physics_->world();
  for (auto& o : obs_) w.setLinearVelocity(physics_->bodyOf(*o.image), {0, 0});
  for (auto& o : obs_) setObstacleBody(o, false);
  inPlaceRelaunch();
  stash.group().after(1, [this] { inPlaceRelaunch(); });
  n_.curfly = 0;
}

void MainGame::cancelslowobaction() {
  n_.duringslowob = 0;
  auto& w = physics_->world();
  for (auto& o : obs_) w.setLinearVelocity(physics_->bodyOf(*o.image), {0, 0});
  inPlaceRelaunch();
}

void MainGame::frenzyaction() {
  for (auto& o : obs_) setObstacleBody(o, true);
  inPlaceRelaunch();
  for (auto& o : obs_) {
    o.image->setAlpha(0.5);
    o.image->toFront();
  }
  auto& w = physics_->world();
  for (size_t i = 0; i < 3; ++i) {
    flyTokens_[i]->setVisible(true);
    w.applyLinearImpulse(physics_->bodyOf(*flyTokens_[i]), {kStartPush[i] * dsign(), 0});
  }
  registerTimer("flytimes", stash.group().every(400, [this] { flytime(); }));
  n_.curfly = 0;
}

void MainGame::cancelfrenzyaction() {
  for (auto& o : obs_) setObstacleBody(o, false);
  inPlaceRelaunch();
  for (auto& o : obs_) {
    o.image->setAlpha(1);
    o.image->toFront();
  }
  stash.cancel("flytimes");
}

void MainGame::flytime() {
  for (size_t i = 0; i < 3; ++i) {
    const plat::Point p = onScreen(*flyTokens_[i]);
    if (p.x < -450 || p.x > W_ + 450 || p.y < 0 || p.y > H_) resettime(i);
  }
}

void MainGame::resettime(size_t i) {
  const double o = double(app.p.random().range(-80, 80));
  auto& w = physics_->world();
  const auto& t = flyTokens_[i];
  const plat::BodyId id = physics_->bodyOf(*t);
  const double x = launchEdge() + 380 * dsign();
  if (n_.duringpowerup && !n_.ispaused) {
    w.setLinearVelocity(id, {0, 0});
    w.setAngularVelocity(id, 0);
    t->setX(x);
    w.applyLinearImpulse(id, {kResetPush[i] * dsign(), 0});
    t->setY(cy_ + o);
    t->setVisible(true);
  } else if (!n_.duringpowerup || !n_.duringfrenzyob) {
    w.setLinearVelocity(id, {0, 0});
    w.setAngularVelocity(id, 0);
    t->setPosition(x, cy_ + o);
    t->setVisible(false);
  }
}

void MainGame::attachTokenHandlers() {
  detachTokenHandlers();
  for (size_t i = 0; i < 3; ++i) {
    if (!flyTokens_[i]) continue;
    tokenListeners_[i] = onBallContact(*flyTokens_[i], [this, i] { collidewithtime(i); });
  }
}

void MainGame::detachTokenHandlers() {
  for (auto& id : tokenListeners_) {
    physics_->world().removeCollisionListener(id);
    id = {};
  }
}

void MainGame::collidewithtime(size_t i) {
  detachTokenHandlers();
  app.data.timetokens += 1;
  showTimeTokens(false);
  app.saveData();
  app.adt.curtimes += 1;
  const double o = double(app.p.random().range(-80, 80));
  plat::TimerGroup& timers = stash.group();
  registerTimer("movetime", timers.after(1, [this, i, o] {
    const auto& t = flyTokens_[i];
    auto& w = physics_->world();
    w.setLinearVelocity(physics_->bodyOf(*t), {0, 0});
    w.setAngularVelocity(physics_->bodyOf(*t), 0);
    t->setPosition(launchEdge() + 451 * dsign(), cy_ + o);
  }));
  flyTokens_[i]->setVisible(n_.duringpowerup && n_.duringfrenzyob);
  registerTimer("addback", timers.after(50, [this] { attachTokenHandlers(); }));
}

}  // namespace vexil
