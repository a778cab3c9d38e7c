/*
 * Rolls for, flies, collects and times the power-up balls, and hands each kind's behaviour to its
 * PowerUp object. A roll that hits launches a ball; touching it runs collect(), which starts the
 * countdown, and the countdown's ticks drive the kind's step() and finally its end(). Two
 * play-state flags keep launches apart: powerUpFlying while a ball is out, duringpowerup while a
 * countdown runs. A kind is known throughout by its index in kinds_, which is also the table's
 * order. make() has to come before scheduleRolls() and attach(), and removeAll() before forget().
 */
#include "game/powerups.h"

#include <cmath>

#include "engine/exactmath.h"
#include "game/game.h"

namespace vexil {

namespace {

// At every roll each row's ball lands on one of this many sides, and one of them launches it.
constexpr long long kRollSides = 6;

// A row draws only from the stream named after it, so that no row moves another's draws.
std::string streamName(const PowerUpRow& row) {
  return "powerup " + row.kind;
}

}  // namespace

PowerUps& PowerUp::all() {
  return game_->powerUps;
}
Field& PowerUp::field() {
  return game_->field;
}
Stash& PowerUp::stash() {
  return game_->powerUps.stash();
}
// The same stream serves the kind's rolls and rest places, so an extra draw here shifts this
// kind's later rolls but no other kind's.
plat::Random& PowerUp::random() {
  return *game_->powerUps.kinds_[index_].random;
}
bool PowerUp::active() const {
  return game_->powerUps.kinds_[index_].active != 0;
}
void PowerUp::setActive(bool on) {
  game_->powerUps.kinds_[index_].active = on ? 1 : 0;
}

// Each Kind copies its row, so an index into kinds_ stands for the same kind as long as this
// object lives.
PowerUps::PowerUps(Game& game) : Part(game), random_(app_.p.random("powerups")) {
  for (const PowerUpRow& row : powerUpTable())
    kinds_.push_back(Kind{.row = row, .random = &app_.p.random(streamName(row))});
}

PowerUps::~PowerUps() = default;

void PowerUps::make() {
  const Theme& theme = app_.theme();
  // This draw comes first because it sets randx and restY for the balls below, and randy, which a
  // kind's own make() may use.
  restPositionDraw(random_, nullptr);
  for (size_t k = 0; k < kinds_.size(); ++k) {
    Kind& kind = kinds_[k];
    kind.countdownMs = countdownMs(kind.row, app_.data);
    auto img = f_.stage->insert(plat::newImage({.file = theme.picture(kind.row.image),
                                                .width = 50,
                                                .height = 50,
                                                .x = f_.cx + f_.n.randx,
                                                .y = kind.restY}));
    img->setName(kind.row.kind);
    img->setVisible(false);
    plat::BodyDef def;
    def.fixtures.push_back({.radius = 25,
                            .density = 0.9,
                            .friction = 0.5,
                            .bounce = 0.1,
                            .categoryBits = 4,
                            .maskBits = 1});
    f_.physics->addBody(img, def);
    kind.ball = img;
    kind.impl = kind.row.make();
    kind.impl->game_ = &g_;
    kind.impl->index_ = k;
  }
  stash_.after("makeslowobballvisible", 1000, [this] {
    for (auto& kind : kinds_) kind.ball->setVisible(true);
  });
  // A separate pass, so that every ball and kind object exists before any kind makes its own
  // things.
  for (auto& kind : kinds_) kind.impl->make();
}

// The first randx is overwritten by the last, yet it uses up a value of r: dropping it would shift
// every draw that follows. A side draw of 1 rests the ball at y -120, a 2 at H + 120, both inside
// the 150 margin that flightCheck() allows, so a resting ball does not count as gone.
void PowerUps::restPositionDraw(plat::Random& r, Kind* only) {
  PlayState& n = f_.n;
  n.randx = double(r.range(-100, 100));
  n.randy = double(r.range(-80, 80));
  for (auto& kind : kinds_) {
    if (only && &kind != only) continue;
    kind.draw = int(kind.random->range(1, 2));
    kind.restY = kind.draw == 1 ? -120 : f_.H + 120;
  }
  n.randx = double(r.range(-100, 100));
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

// Giving an obstacle another body would lose its hit handler, so the handler is put back for each
// one; keepHitHandler() adds it only while hits are being listened for.
void PowerUps::reshape(bool ghost) {
  for (auto& o : f_.obs) {
    f_.setObstacleBody(o, ghost);
    g_.scoring.keepHitHandler(o);
  }
}

PowerUp* PowerUps::running() {
  const auto k = activeKind();
  return k ? kinds_[*k].impl.get() : nullptr;
}

void PowerUps::lifeLost() {
  for (auto& kind : kinds_)
    if (kind.impl) kind.impl->lifeLost();
}

void PowerUps::putAway() {
  for (auto& kind : kinds_)
    if (kind.impl) kind.impl->putAway();
}

// Listeners go first, then each body before its image. The pointers themselves stay set until
// forget().
void PowerUps::removeAll() {
  detachCollections();
  for (auto& kind : kinds_) {
    if (!kind.ball) continue;
    f_.physics->removeBody(*kind.ball);
    kind.ball->removeSelf();
  }
  for (auto& kind : kinds_)
    if (kind.impl) kind.impl->remove();
  countdown_.reset();
}

void PowerUps::forget() {
  pie_.reset();
  for (auto& kind : kinds_) {
    kind.ball.reset();
    kind.impl.reset();
  }
}

void PowerUps::scheduleRolls() {
  // Higher tiers roll more often: tier 0 gives 25000 ms, tier 3 gives floor(25000 / 4^0.4) = 14358
  // ms. The value is fixed when the rolls are scheduled, and the first roll comes one interval
  // after the 2000 ms wait.
  const double interval = std::floor(10 / plat::exact::pow(app_.data.time3tier + 1.0, 0.4) * 2500);
  stash_.keep("obs", stash_.group().after(2000, [this, interval] {
    stash_.keep("initiatetimer3", stash_.group().every(interval, [this] { movepower(); }));
  }));
}

void PowerUps::movepower() {
  if (f_.n.ispaused) return;
  // Every row rolls at every roll, even while it may not fly, so that its rolls are the same
  // whatever the other rows do; the first row in the table that hits takes the field.
  for (size_t k = 0; k < kinds_.size(); ++k) {
    const bool hit = kinds_[k].random->range(1, kRollSides) == 1;
    if (hit && !f_.n.duringpowerup && f_.n.powerUpFlying == 0) launchPowerBall(k);
  }
}

void PowerUps::launchPowerBall(size_t k) {
  Kind& kind = kinds_[k];
  // Set at once, so that a later row hitting in the same roll finds the field taken.
  f_.n.powerUpFlying = 1;
  plat::TimerGroup& timers = stash_.group();
  // A new check every launch; the reference to the old one, left paused, is dropped.
  plat::TimerId id = timers.every(100, [this, k] { flightCheck(k); });
  kind.flight = id;
  stash_.keep(kind.row.flightTimer, id);
  // The push points across the field from whichever side the ball rests on.
  const double dy = f_.onScreen(*kind.ball).y < f_.cy ? 2.5 : -2.5;
  f_.world().applyLinearImpulse(f_.bodyOf(*kind.ball), {0, dy});
  timers.resume(id);
}

void PowerUps::toRest(Kind& kind) {
  auto& w = f_.world();
  w.setLinearVelocity(f_.bodyOf(*kind.ball), {0, 0});
  w.setAngularVelocity(f_.bodyOf(*kind.ball), 0);
}

void PowerUps::flightCheck(size_t k) {
  Kind& kind = kinds_[k];
  const double y = f_.onScreen(*kind.ball).y;
  // A ball that has left waits out a pause or a running power-up before it draws a new rest place,
  // and powerUpFlying stays up until then.
  if ((y >= -150 && y <= f_.H + 150) || f_.n.duringpowerup || f_.n.ispaused) return;
  restPositionDraw(*kind.random, &kind);
  kind.ball->setPosition(f_.cx + f_.n.randx, kind.restY);
  f_.n.powerUpFlying = 0;
  toRest(kind);
  if (kind.flight) stash_.group().pause(*kind.flight);
}

void PowerUps::attach() {
  attachCollections();
  for (auto& kind : kinds_)
    if (kind.impl) kind.impl->attach();
}

void PowerUps::attachCollections() {
  for (size_t k = 0; k < kinds_.size(); ++k) attachCollection(k);
}

void PowerUps::detachCollections() {
  for (size_t k = 0; k < kinds_.size(); ++k) detachCollection(k);
}

// Detaching first keeps one listener for each ball however often this is called.
void PowerUps::attachCollection(size_t k) {
  detachCollection(k);
  Kind& kind = kinds_[k];
  if (!kind.ball) return;
  kind.listener = g_.ball.onContact(*kind.ball, [this, k] { collect(k); });
}

void PowerUps::detachCollection(size_t k) {
  kinds_[k].listener.reset();
}

// The listener goes at once so that one touch counts once, and returns after 1000 ms, when the
// ball is back at rest. With the flight check paused, nothing in this class lowers powerUpFlying
// for a collected ball: the kind's start() has to do it.
void PowerUps::collect(size_t k) {
  detachCollection(k);
  if (auto id = kinds_[k].flight) stash_.group().pause(*id);
  plat::TimerGroup& timers = stash_.group();
  // Moving bodies waits for a timer, outside the contact callback. countdownStart() only schedules
  // the kind's start(), so the active flag set below is already up when start() runs.
  timers.after(2, [this, k] {
    countdownStart(k);
    Kind& kind = kinds_[k];
    kind.ball->setX(-2000);
    restPositionDraw(*kind.random, &kind);
    toRest(kind);
    kind.ball->setPosition(f_.cx + f_.n.randx, kind.restY);
    g_.ball.stop();
    kind.active = 1;
    // Only collections of one kind in a row count.
    for (auto& other : kinds_) other.streak = &other == &kind ? other.streak + 1 : 0;
  });
  stash_.keep(kinds_[k].row.relistenTimer, timers.after(1000, [this, k] { attachCollection(k); }));
}

void PowerUps::countdownStart(size_t k) {
  f_.n.duringpowerup = 1;
  drawPie(360);  // every spoke in the background colour
  countdown_ = Countdown{k, kinds_[k].countdownMs, kinds_[k].countdownMs};
  plat::TimerGroup& timers = stash_.group();
  timers.after(1, [this, k] { kinds_[k].impl->start(); });
  // Cancelled by name first, or an earlier ticker would go on running beside the new one and the
  // countdown would go twice as fast.
  stash_.cancel("startobpie");
  stash_.keep("startobpie", timers.every(80, [this] { countdownTick(); }));
}

// Each 80 ms tick takes 40 off the countdown, so it lasts about twice its nominal value. It ends
// at -100 rather than 0: a total of 2500 takes 65 ticks to get there and one more to finish, about
// 5280 ms.
void PowerUps::countdownTick() {
  if (f_.n.ispaused || !countdown_) return;
  f_.n.duringpowerup = 1;
  Countdown& c = *countdown_;
  if (c.left <= -100) {
    // Copied out because stopCountdown() destroys the countdown that c refers to.
    const size_t k = c.kind;
    const PowerUpRow& row = kinds_[k].row;
    stopCountdown();
    const plat::TimerId id = stash_.group().after(row.endDelayMs, [this, k] { end(k); });
    if (!row.endTimer.empty()) stash_.keep(row.endTimer, id);
    // SlowDown counts its skip draws here, so the next slow-down has to start from 0.
    f_.n.obsslowed = 0;
    f_.n.duringpowerup = 0;
    clearActive();
    return;
  }
  // K grows as time runs out: with a total of 2500, 2500 left gives 0, raised to 1, and 1250 left
  // gives 180.
  int K = 360 - static_cast<int>(std::ceil(360.0 * c.left / c.total));
  if (K == 0) K = 1;
  drawPie(K);
  c.left -= 40;
  kinds_[c.kind].impl->step();
}

// Does not run the kind's end(): the caller schedules that itself, as countdownTick() and
// Scoring::hit() do.
void PowerUps::stopCountdown() {
  stash_.cancel("startobpie");
  countdown_.reset();
  removePie();
}

std::optional<size_t> PowerUps::activeKind() const {
  for (size_t k = 0; k < kinds_.size(); ++k)
    if (kinds_[k].active) return k;
  return std::nullopt;
}

void PowerUps::end(size_t k) {
  if (kinds_[k].impl) kinds_[k].impl->end();
}

void PowerUps::clearActive() {
  for (auto& kind : kinds_) kind.active = 0;
}

void PowerUps::left() {
  for (auto& kind : kinds_)
    if (kind.impl) kind.impl->left();
}

// Numbers count from 1, so number 4 reads a[3], and 0 or less means the row has none. The first
// loop needs the active flags still up; Scoring::hit() calls gameEnd() before its own
// clearActive(). The second needs five collections in a row.
std::vector<int> PowerUps::achievementsWon(const AchievementRecord& ac) const {
  std::vector<int> won;
  auto open = [&ac](int number) { return number > 0 && !ac.a[size_t(number - 1)]; };
  for (const auto& kind : kinds_)
    if (open(kind.row.endedDuringAchievement) && kind.active == 1)
      won.push_back(kind.row.endedDuringAchievement);
  for (const auto& kind : kinds_)
    if (open(kind.row.streakAchievement) && kind.streak >= 5)
      won.push_back(kind.row.streakAchievement);
  return won;
}

std::optional<PowerUps::CountdownState> PowerUps::countdownState() const {
  if (!countdown_) return std::nullopt;
  const Countdown& c = *countdown_;
  // Ticks still to come, counting the one that finishes: 2500 left gives ceil(2600 / 40) + 1 = 66.
  const int ticks = c.left <= -100 ? 1 : static_cast<int>(std::ceil((c.left + 100) / 40.0)) + 1;
  return CountdownState{kinds_[c.kind].row.kind, c.left, c.total, ticks};
}

void PowerUps::stateFields(nlohmann::json& n) const {
  for (const auto& kind : kinds_) {
    n[kind.row.activeField] = kind.active;
    n[kind.row.streakField] = kind.streak;
    n[kind.row.drawField] = kind.draw;
    n[kind.row.restField] = kind.restY;
  }
}

std::vector<std::pair<std::string, std::shared_ptr<plat::Image>>> PowerUps::bodies() const {
  std::vector<std::pair<std::string, std::shared_ptr<plat::Image>>> out;
  for (const auto& kind : kinds_) out.emplace_back(kind.row.kind, kind.ball);
  for (const auto& kind : kinds_)
    if (kind.impl) kind.impl->bodies(out);
  return out;
}

}  // namespace vexil
