#include "game/powerups.h"

#include <cmath>

#include "game/ball.h"
#include "game/director.h"
#include "game/hud.h"
#include "game/scoring.h"

namespace vexil {

namespace {
// Horizontal pushes of the three tokens, times the direction sign.
constexpr double kStartPush[3] = {-2, -1.5, -3};
constexpr double kResetPush[3] = {-2, -1, -3};
}  // namespace

PowerUps::PowerUps(App& app, Field& field, Hud& hud, BallControl& ball, RoundDirector& director,
                   Scoring& scoring)
    : app_(app),
      f_(field),
      hud_(hud),
      ball_(ball),
      director_(director),
      scoring_(scoring),
      stash_(app.p) {}

void PowerUps::make() {
  PlayState& n = f_.n;
  restPositionDraw();
  auto makeBall = [&](const std::string& file, double y) {
    auto img = f_.stage->insert(
        plat::newImage({.file = file, .width = 50, .height = 50, .x = f_.cx + n.randx, .y = y}));
    img->setVisible(false);
    plat::BodyDef def;
    def.fixtures.push_back({.radius = 25,
                            .density = 0.9,
                            .friction = 0.5,
                            .bounce = 0.1,
                            .categoryBits = 4,
                            .maskBits = 1});
    f_.physics->addBody(img, def);
    return img;
  };
  slowBall_ = makeBall(app_.theme().slowob, n.slowobbally);
  slowBall_->setName("slowob");
  frenzyBall_ = makeBall(app_.theme().frenzyob, n.frenzyobbally);
  frenzyBall_->setName("frenzyob");
  stash_.after("makeslowobballvisible", 1000, [this] {
    slowBall_->setVisible(true);
    frenzyBall_->setVisible(true);
  });
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) restPositionDraw();
    auto img = f_.stage->insert(plat::newImage({.file = app_.theme().flytime,
                                                .width = 40,
                                                .height = 40,
                                                .x = f_.launchX(),
                                                .y = f_.cy + n.randy}));
    img->setName("flytime" + std::to_string(i + 1));
    img->setVisible(false);
    plat::BodyDef def;
    def.name = img->name();
    def.fixtures.push_back({.radius = 20,
                            .density = 0.9,
                            .friction = 0.5,
                            .bounce = 0.1,
                            .categoryBits = 4,
                            .maskBits = 1,
                            .isSensor = true});
    f_.physics->addBody(img, def);
    flyTokens_[i] = img;
  }
}

void PowerUps::restPositionDraw() {
  auto& r = app_.p.random();
  PlayState& n = f_.n;
  n.randx = double(r.range(-100, 100));
  n.randy = double(r.range(-80, 80));
  n.randnum = int(r.range(1, 2));
  n.randnum2 = int(r.range(1, 2));
  n.randx = double(r.range(-100, 100));
  n.slowobbally = n.randnum == 1 ? -120 : f_.H + 120;
  n.frenzyobbally = n.randnum2 == 1 ? -120 : f_.H + 120;
}

void PowerUps::drawPie(int K) {
  if (!pie_) {
    pie_ = f_.pieLayer->insert(std::make_shared<plat::Spokes>(359, 0.75 * f_.W, 5, 2, 1));
    pie_->setPosition(f_.cx, f_.cy);
  }
  pie_->paint(K, app_.theme().bkg, app_.theme().dp);
}

void PowerUps::removePie() {
  if (pie_) pie_->removeSelf();
  pie_.reset();
}

void PowerUps::reshape(bool ghost) {
  for (auto& o : f_.obs) {
    f_.setObstacleBody(o, ghost);
    scoring_.keepHitHandler(o);
  }
}

void PowerUps::hideTokens() {
  for (auto& t : flyTokens_) t->setVisible(false);
}

void PowerUps::putTokensAway() {
  for (auto& t : flyTokens_) {
    t->setX(-1000);
    t->setVisible(false);
  }
}

void PowerUps::removeAll() {
  detachCollection(true);
  detachCollection(false);
  detachTokenHandlers();
  for (auto& b : {slowBall_, frenzyBall_, flyTokens_[0], flyTokens_[1], flyTokens_[2]}) {
    if (!b) continue;
    f_.physics->removeBody(*b);
    b->removeSelf();
  }
  countdown_.reset();
}

void PowerUps::forget() {
  pie_.reset();
  slowBall_.reset();
  frenzyBall_.reset();
  flyTokens_ = {};
}

void PowerUps::scheduleRolls() {
  const double interval = std::floor(10 / std::pow(app_.data.time3tier + 1.0, 0.4) * 2500);
  stash_.keep("obs", stash_.group().after(2000, [this, interval] {
    stash_.keep("initiatetimer3", stash_.group().every(interval, [this] { movepower(); }));
  }));
}

void PowerUps::movepower() {
  if (f_.n.duringpowerup || f_.n.ispaused) return;
  auto& r = app_.p.random();
  const long long c = r.range(1, 3);
  if (c == 1 && f_.n.curfly == 0) launchPowerBall(r.range(1, 2) == 1);
}

void PowerUps::launchPowerBall(bool slow) {
  f_.n.curfly = 1;
  plat::TimerGroup& timers = stash_.group();
  // A new check every launch; the reference to the old one, left paused, is dropped.
  plat::TimerId id = timers.every(100, [this, slow] { flightCheck(slow); });
  (slow ? slowFlight_ : frenzyFlight_) = id;
  stash_.keep(slow ? "moveslowob" : "movefrenzyob", id);
  const auto& b = slow ? slowBall_ : frenzyBall_;
  const double dy = f_.onScreen(*b).y < f_.cy ? 2.5 : -2.5;
  f_.world().applyLinearImpulse(f_.bodyOf(*b), {0, dy});
  timers.resume(id);
}

void PowerUps::flightCheck(bool slow) {
  const auto& b = slow ? slowBall_ : frenzyBall_;
  const double y = f_.onScreen(*b).y;
  if ((y >= -150 && y <= f_.H + 150) || f_.n.duringpowerup || f_.n.ispaused) return;
  restPositionDraw();
  b->setPosition(f_.cx + f_.n.randx, slow ? f_.n.slowobbally : f_.n.frenzyobbally);
  f_.n.curfly = 0;
  auto& w = f_.world();
  w.setLinearVelocity(f_.bodyOf(*b), {0, 0});
  w.setAngularVelocity(f_.bodyOf(*b), 0);
  if (auto id = slow ? slowFlight_ : frenzyFlight_) stash_.group().pause(*id);
}

void PowerUps::attachCollection(bool slow) {
  detachCollection(slow);
  const auto& b = slow ? slowBall_ : frenzyBall_;
  if (!b) return;
  (slow ? slowListener_ : frenzyListener_) = ball_.onContact(*b, [this, slow] { collect(slow); });
}

void PowerUps::detachCollection(bool slow) {
  plat::ListenerId& id = slow ? slowListener_ : frenzyListener_;
  f_.world().removeCollisionListener(id);
  id = {};
}

void PowerUps::collect(bool slow) {
  detachCollection(slow);
  if (auto id = slow ? slowFlight_ : frenzyFlight_) stash_.group().pause(*id);
  plat::TimerGroup& timers = stash_.group();
  timers.after(2, [this, slow] {
    countdownStart(slow);
    const auto& b = slow ? slowBall_ : frenzyBall_;
    b->setX(-2000);
    restPositionDraw();
    auto& w = f_.world();
    w.setLinearVelocity(f_.bodyOf(*b), {0, 0});
    w.setAngularVelocity(f_.bodyOf(*b), 0);
    b->setPosition(f_.cx + f_.n.randx, slow ? f_.n.slowobbally : f_.n.frenzyobbally);
    ball_.stop();
    if (slow) {
      f_.n.duringslowob = 1;
      f_.n.conob += 1;
      f_.n.contime = 0;
    } else {
      f_.n.duringfrenzyob = 1;
      f_.n.contime += 1;
      f_.n.conob = 0;
    }
  });
  stash_.keep(slow ? "addslowoblistener" : "addfrenzyoblistener",
              timers.after(1000, [this, slow] { attachCollection(slow); }));
}

void PowerUps::countdownStart(bool slow) {
  f_.n.duringpowerup = 1;
  drawPie(360);  // every spoke in the background colour
  const Adt& a = app_.adt;
  countdown_ =
      Countdown{slow, slow ? a.slowobtime : a.frenzytime, slow ? a.slowobtimel : a.frenzytimel};
  plat::TimerGroup& timers = stash_.group();
  timers.after(1, [this, slow] {
    if (slow) {
      slowobaction();
    } else {
      frenzyaction();
    }
  });
  stash_.cancel("startobpie");
  stash_.keep("startobpie", timers.every(80, [this] { countdownTick(); }));
}

void PowerUps::countdownTick() {
  if (f_.n.ispaused || !countdown_) return;
  f_.n.duringpowerup = 1;
  Countdown& c = *countdown_;
  if (c.left <= -100) {
    const bool slow = c.slow;
    stopCountdown();
    if (slow) {
      stash_.group().after(4, [this] { cancelslowobaction(); });
    } else {
      stash_.keep("cancelfrenzyaction2", stash_.group().after(3, [this] { cancelfrenzyaction(); }));
    }
    f_.n.obsslowed = 0;
    f_.n.duringpowerup = 0;
    f_.n.duringslowob = 0;
    f_.n.duringfrenzyob = 0;
    return;
  }
  int K = 360 - static_cast<int>(std::ceil(360.0 * c.left / c.total));
  if (K == 0) K = 1;
  drawPie(K);
  c.left -= 40;
}

void PowerUps::stopCountdown() {
  stash_.cancel("startobpie");
  countdown_.reset();
  removePie();
}

std::optional<PowerUps::CountdownState> PowerUps::countdownState() const {
  if (!countdown_) return std::nullopt;
  const Countdown& c = *countdown_;
  const int ticks = c.left <= -100 ? 1 : static_cast<int>(std::ceil((c.left + 100) / 40.0)) + 1;
  return CountdownState{c.slow ? "slowob" : "frenzyob", c.left, c.total, ticks};
}

void PowerUps::slowobaction() {
  f_.n.duringslowob = 1;
  f_.stopObstacles();
  reshape(false);
  director_.inPlaceRelaunch();
  stash_.group().after(1, [this] { director_.inPlaceRelaunch(); });
  f_.n.curfly = 0;
}

void PowerUps::cancelslowobaction() {
  f_.n.duringslowob = 0;
  f_.stopObstacles();
  director_.inPlaceRelaunch();
}

void PowerUps::frenzyaction() {
  reshape(true);
  director_.inPlaceRelaunch();
  for (auto& o : f_.obs) {
    o.image->setAlpha(0.5);
    o.image->toFront();
  }
  auto& w = f_.world();
  for (size_t i = 0; i < 3; ++i) {
    flyTokens_[i]->setVisible(true);
    w.applyLinearImpulse(f_.bodyOf(*flyTokens_[i]), {kStartPush[i] * f_.dsign(), 0});
  }
  stash_.keep("flytimes", stash_.group().every(400, [this] { flytime(); }));
  f_.n.curfly = 0;
}

void PowerUps::cancelfrenzyaction() {
  reshape(false);
  director_.inPlaceRelaunch();
  for (auto& o : f_.obs) {
    o.image->setAlpha(1);
    o.image->toFront();
  }
  stash_.cancel("flytimes");
}

void PowerUps::flytime() {
  for (size_t i = 0; i < 3; ++i) {
    const plat::Point p = f_.onScreen(*flyTokens_[i]);
    if (p.x < -450 || p.x > f_.W + 450 || p.y < 0 || p.y > f_.H) resettime(i);
  }
}

void PowerUps::resettime(size_t i) {
  const double o = double(app_.p.random().range(-80, 80));
  auto& w = f_.world();
  const auto& t = flyTokens_[i];
  const plat::BodyId id = f_.bodyOf(*t);
  const double x = f_.launchEdge() + 380 * f_.dsign();
  if (f_.n.duringpowerup && !f_.n.ispaused) {
    w.setLinearVelocity(id, {0, 0});
    w.setAngularVelocity(id, 0);
    t->setX(x);
    w.applyLinearImpulse(id, {kResetPush[i] * f_.dsign(), 0});
    t->setY(f_.cy + o);
    t->setVisible(true);
  } else if (!f_.n.duringpowerup || !f_.n.duringfrenzyob) {
    w.setLinearVelocity(id, {0, 0});
    w.setAngularVelocity(id, 0);
    t->setPosition(x, f_.cy + o);
    t->setVisible(false);
  }
}

void PowerUps::attachTokenHandlers() {
  detachTokenHandlers();
  for (size_t i = 0; i < 3; ++i) {
    if (!flyTokens_[i]) continue;
    tokenListeners_[i] = ball_.onContact(*flyTokens_[i], [this, i] { collidewithtime(i); });
  }
}

void PowerUps::detachTokenHandlers() {
  for (auto& id : tokenListeners_) {
    f_.world().removeCollisionListener(id);
    id = {};
  }
}

void PowerUps::collidewithtime(size_t i) {
  detachTokenHandlers();
  addCount(app_.data.timetokens, 1);
  hud_.showTimeTokens(false);
  app_.saveData();
  app_.adt.curtimes += 1;
  const double o = double(app_.p.random().range(-80, 80));
  plat::TimerGroup& timers = stash_.group();
  stash_.keep("movetime", timers.after(1, [this, i, o] {
    const auto& t = flyTokens_[i];
    auto& w = f_.world();
    w.setLinearVelocity(f_.bodyOf(*t), {0, 0});
    w.setAngularVelocity(f_.bodyOf(*t), 0);
    t->setPosition(f_.launchEdge() + 451 * f_.dsign(), f_.cy + o);
  }));
  flyTokens_[i]->setVisible(f_.n.duringpowerup && f_.n.duringfrenzyob);
  stash_.keep("addback", timers.after(50, [this] { attachTokenHandlers(); }));
}

}  // namespace vexil
