// The round director: launches, recycles, rounds and stages, re-kicks.
#include <cmath>

#include "game/maingame.h"

namespace vexil {

namespace {

struct Step {
  const char* key;
  int fromRound, fromStage;
  int cycAbove;
  double breatherMs;
  int toRound, toStage;
};

const Step kSteps[22] = {
    {"switch113", 1, 1, 2, 1000, 2, 1}, {"switch214", 2, 1, 1, 1000, 2, 2},
    {"switch223", 2, 2, 1, 1000, 2, 3}, {"switch234", 2, 3, 1, 1000, 3, 1},
    {"switch314", 3, 1, 1, 1000, 3, 2}, {"switch323", 3, 2, 1, 1000, 3, 3},
    {"switch334", 3, 3, 1, 1000, 4, 1}, {"switch414", 4, 1, 1, 1000, 4, 2},
    {"switch423", 4, 2, 1, 1000, 4, 3}, {"switch434", 4, 3, 1, 1000, 5, 1},
    {"switch514", 5, 1, 1, 1000, 5, 2}, {"switch523", 5, 2, 1, 1000, 5, 3},
    {"switch533", 5, 3, 2, 3000, 6, 1}, {"switch614", 6, 1, 1, 1000, 6, 2},
    {"switch623", 6, 2, 1, 1000, 6, 3}, {"switch633", 6, 3, 2, 1000, 7, 1},
    {"switch713", 7, 1, 1, 1000, 7, 2}, {"switch722", 7, 2, 1, 1000, 7, 3},
    {"switch734", 7, 3, 3, 3000, 8, 1}, {"switch816", 8, 1, 4, 1000, 8, 2},
    {"switch826", 8, 2, 4, 1000, 8, 3}, {"switch836", 8, 3, 4, 3000, 9, 1},
};

// The obstacle launched in each round, and its delay in a staggered relaunch.
struct RoundLaunch {
  const char* name;
  double staggerMs;
  const char* staggerKey;
};
const RoundLaunch kRounds[8] = {
    {"pentagon2", 50, "move01ob"}, {"cratea", 200, "move02ob"},   {"triangle2", 350, "move03ob"},
    {"triangle", 500, "move04ob"}, {"pentagon", 650, "move05ob"}, {"cratea2", 800, "move06ob"},
    {"crateb", 650, "move07ob"},   {"crateb2", 750, "move08ob"},
};

}  // namespace

MainGame::Obstacle* MainGame::byName(const std::string& name) {
  for (auto& o : obs_)
    if (o.roster && name == o.roster->name) return &o;
  return nullptr;
}

void MainGame::moveobstacles() {
  mo_.tier = app.data.ob2tier <= 5 ? app.data.ob2tier : 20;
  mo_.K = 30 / std::pow(mo_.tier, n_.exprs);
  motionDraw();
}

void MainGame::motionDraw() {
  auto& r = app.p.random();
  const double K = mo_.K;
  auto coin = [&r] { return r.range(1, 2) == 1 ? -0.25 : 0.25; };
  if (n_.duringslowob && n_.obsslowed < n_.obsactivated) {
    // Skip draw: the last push and spin stand.
    n_.obsslowed += 1;
  } else if (n_.duringslowob) {
    auto drawX = [&] {
      return double(rtl_ ? r.range(-0.07 * K, -0.05 * K) : r.range(0.05 * K, 0.07 * K));
    };
    mo_.randmovex = drawX();
    mo_.randmovey = double(r.range(-K / 30, K / 30));
    mo_.randang = double(r.range(1, 100));
    if (mo_.tier == 20) mo_.randmovey = coin();
    if (mo_.randmovex == 0) mo_.randmovex = drawX();
  } else {
    mo_.randmovex = double(rtl_ ? r.range(-0.35 * K, -0.15 * K) : r.range(0.15 * K, 0.35 * K));
    mo_.randmovey = double(r.range(-K / 15, K / 15));
    mo_.randang = double(r.range(1, 100));
    if (mo_.tier == 20) mo_.randmovey = coin();
    if (mo_.randmovey == 2) mo_.randmovey = 1.5;
    if (mo_.randmovey == -2) mo_.randmovey = -1.5;
  }
  mo_.randy = double(r.range(-55, 55));
}

void MainGame::iniob(Obstacle& o) {
  o.image->setVisible(true);
  motionDraw();
  auto& w = physics_->world();
  const plat::BodyId id = physics_->bodyOf(*o.image);
  w.applyLinearImpulse(id, {mo_.randmovex, mo_.randmovey});
  w.setAngularVelocity(id, mo_.randang);
}

void MainGame::launchOp(Obstacle& o) {
  iniob(o);
  plat::TimerGroup& timers = stash.group();
  if (!o.check || !timers.alive(*o.check)) {
    Obstacle* self = &o;
    o.check = timers.every(50, [this, self] { outOfFieldCheck(*self); });
  }
  timers.resume(*o.check);
}

void MainGame::outOfFieldCheck(Obstacle& o) {
  const plat::Point p = onScreen(*o.image);
  const bool left = p.y < -81 || p.y > H_ + 81 || (rtl_ ? p.x < -81 : p.x > W_ + 81);
  if (!left || n_.ispaused) return;
  awardObstacleToken();
  motionDraw();
  auto& w = physics_->world();
  const plat::BodyId id = physics_->bodyOf(*o.image);
  o.image->setX(launchX());
  w.setLinearVelocity(id, {0, 0});
  w.applyLinearImpulse(id, {mo_.randmovex, mo_.randmovey});
  w.setAngularVelocity(id, mo_.randang);
  o.image->setY(cy_ + mo_.randy);
  if (std::string(o.roster->name) == "pentagon2" && prog_) prog_->cyc += 1;
}

void MainGame::launchCheck() {
  if (n_.ispaused || !prog_) return;
  n_.initiateobs += 10;
  for (int k = 0; k < 8; ++k) {
    const bool due =
        prog_->round == k + 1 && !n_.moved[size_t(k)] && (k > 0 || n_.initiateobs > 75);
    if (!due) continue;
    launchOp(*byName(kRounds[k].name));
    n_.moved[size_t(k)] = 1;
    n_.obsactivated = k + 1;
    if (k == 0) {
      prog_->round = 1;
      prog_->cyc = 1;
    }
  }
}

void MainGame::progressCheck() {
  if (!prog_) return;
  plat::TimerGroup& timers = stash.group();
  for (size_t i = 0; i < 22; ++i) {
    const Step& s = kSteps[i];
    if (prog_->flags[i] || prog_->round != s.fromRound || prog_->stage != s.fromStage ||
        prog_->cyc <= s.cycAbove)
      continue;
    // A breather: no recycles and no kicks until it ends.
    auto checksOf = [this, from = s.fromRound] {
      std::vector<plat::TimerId> ids;
      for (auto& o : obs_)
        if (o.check && o.roster->firstRound <= from) ids.push_back(*o.check);
      return ids;
    };
    stash.pause("nobcheck");
    for (plat::TimerId id : checksOf()) timers.pause(id);
    prog_->flags[i] = 1;
    registerTimer(s.key, timers.after(s.breatherMs, [this, &s, checksOf] {
      if (!prog_) return;
      prog_->round = s.toRound;
      prog_->stage = s.toStage;
      prog_->cyc = 1;
      plat::TimerGroup& t = stash.group();
      stash.resume("nobcheck");
      for (plat::TimerId id : checksOf()) t.resume(id);
    }));
  }
}

void MainGame::removelisteners() {
  for (auto& o : obs_)
    if (o.image && o.image->visible() && o.check) stash.group().pause(*o.check);
}

void MainGame::inPlaceRelaunch() {
  auto& w = physics_->world();
  for (auto& o : obs_) w.setLinearVelocity(physics_->bodyOf(*o.image), {0, 0});
  for (auto& o : obs_) {
    if (!o.image->visible() || !o.check) continue;
    stash.group().pause(*o.check);
    launchOp(o);
  }
}

void MainGame::staggeredRelaunch() {
  removelisteners();
  plat::TimerGroup& timers = stash.group();
  stash.pause("initiateobs");
  auto& w = physics_->world();
  for (auto& o : obs_) w.setLinearVelocity(physics_->bodyOf(*o.image), {0, 0});
  if (n_.ispaused) return;
  for (int k = 0; k < 8; ++k) {
    if (!n_.moved[size_t(k)]) continue;
    Obstacle* o = byName(kRounds[k].name);
    registerTimer(kRounds[k].staggerKey,
                  timers.after(kRounds[k].staggerMs, [this, o] { launchOp(*o); }));
  }
  registerTimer("resumeini", timers.after(801, [this] { stash.resume("initiateobs"); }));
}

void MainGame::nobcheck() {
  auto first = std::make_shared<std::array<plat::Point, 8>>();
  auto second = std::make_shared<std::array<plat::Point, 8>>();
  for (size_t i = 0; i < 8; ++i) (*first)[i] = onScreen(*obs_[i].image);
  const bool pausedAtStart = n_.ispaused != 0;
  plat::TimerGroup& timers = stash.group();
  timers.after(75, [this, second] {
    for (size_t i = 0; i < 8; ++i)
      if (obs_[i].image) (*second)[i] = onScreen(*obs_[i].image);
  });
  timers.after(100, [this, first, second, pausedAtStart] {
    if (pausedAtStart) return;
    auto& w = physics_->world();
    for (size_t i = 0; i < 8; ++i) {
      Obstacle& o = obs_[i];
      if (!o.image || !o.image->visible()) continue;
      if (std::abs((*second)[i].x - (*first)[i].x) >= 3 ||
          std::abs((*second)[i].y - (*first)[i].y) >= 3)
        continue;
      const plat::BodyId id = physics_->bodyOf(*o.image);
      o.image->setVisible(true);
      w.setAngularVelocity(id, 0);
      w.setLinearVelocity(id, {0, 0});
      motionDraw();
      w.setAngularVelocity(id, mo_.randang);
      w.applyLinearImpulse(id, {mo_.randmovex, mo_.randmovey});
    }
  });
}

}  // namespace vexil
