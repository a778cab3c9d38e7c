/*
 * Everything here runs on timers. A 100 ms check launches the current round's obstacle once, and
 * from then on a 50 ms check per obstacle sends it back to the launch place whenever it leaves the
 * field. Recycles of pentagon2 raise the cycle count, and a 500 ms check compares that count with
 * a table to move to the next stage after a breather. Launches, recycles and re-kicks all draw
 * into the shared mo_, so each draws just before it pushes. Launch and progress checks do nothing
 * until newProgression() has made a record.
 */
#include "game/director.h"

#include <cmath>

#include "engine/exactmath.h"
#include "game/game.h"

namespace vexil {

namespace {

struct Step {
  const char* key;
  int fromRound, fromStage;
  // The step fires once cyc is greater than this. cyc starts at 1, so the first row's 2 takes two
  // recycles of pentagon2.
  int cycAbove;
  double breatherMs;
  int toRound, toStage;
};

// Row i uses Progression::flags[i], so the number of rows, that array and the loop in
// progressCheck() must agree.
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
// Row k belongs to round k + 1 and shares its index with n.moved. A stagger above 800 ms would
// outlast the 801 ms after which staggeredRelaunch() resumes the launch check.
const RoundLaunch kRounds[8] = {
    {"pentagon2", 50, "move01ob"}, {"cratea", 200, "move02ob"},   {"triangle2", 350, "move03ob"},
    {"triangle", 500, "move04ob"}, {"pentagon", 650, "move05ob"}, {"cratea2", 800, "move06ob"},
    {"crateb", 650, "move07ob"},   {"crateb2", 750, "move08ob"},
};

}  // namespace

RoundDirector::RoundDirector(Game& game) : Part(game), random_(app_.p.random("director")) {}

void RoundDirector::start() {
  PlayState& n = f_.n;
  n.obsslowed = 0;
  // Set before moveobstacles(), which takes the scale K from it.
  n.exprs = 0.22;
  moveobstacles();
  n.initiateobs = 0;
  n.moved.fill(0);
  stash_.every("chkprogress", 500, [this] { progressCheck(); });
  stash_.every("initiateobs", 100, [this] { launchCheck(); });
}

void RoundDirector::startStuckCheck() {
  stash_.every("nobcheck", 500, [this] { nobcheck(); });
}

void RoundDirector::stopLaunches() {
  stash_.cancel("initiateobs");
}

void RoundDirector::pauseLaunches() {
  stash_.pause("initiateobs");
}

void RoundDirector::leave() {
  // Without a record, launchCheck(), progressCheck() and a breather still pending return at once.
  prog_.reset();
  stash_.pause("initiateobs");
  for (auto& o : f_.obs) {
    if (o.check) stash_.group().pause(*o.check);
    o.check.reset();
  }
}

void setMotionTier(Motion& mo, int ob2tier, double exprs) {
  // Every tier above 5 counts as 20. With exprs at 0.22, tier 1 gives K = 30 and tier 20 about
  // 15.5, so a higher tier means a weaker push.
  mo.tier = ob2tier <= 5 ? ob2tier : 20;
  mo.K = 30 / plat::exact::pow(mo.tier, exprs);
}

void RoundDirector::moveobstacles() {
  setMotionTier(mo_, app_.data.ob2tier, f_.n.exprs);
  motionDraw();
}

void drawMotion(plat::Random& r, bool rtl, PlayState& n, Motion& mo, PowerUp* running) {
  const double K = mo.K;
  auto coin = [&r] { return r.range(1, 2) == 1 ? -0.25 : 0.25; };
  // The ordinary draw is made only when no power-up runs or the running one declines by returning
  // false; randy is drawn either way.
  if (!running || !running->drawPush(r, rtl, n, mo)) {
    mo.randmovex = double(rtl ? r.range(-0.35 * K, -0.15 * K) : r.range(0.15 * K, 0.35 * K));
    mo.randmovey = double(r.range(-K / 15, K / 15));
    mo.randang = double(r.range(1, 100));
    // At tier 20 the vertical push becomes -0.25 or 0.25, never zero. The value it replaces has
    // already been drawn, and leaving that draw out would shift every later one from r.
    if (mo.tier == 20) mo.randmovey = coin();
    if (mo.randmovey == 2) mo.randmovey = 1.5;
    if (mo.randmovey == -2) mo.randmovey = -1.5;
  }
  mo.randy = double(r.range(-55, 55));
}

void RoundDirector::motionDraw() {
  drawMotion(random_, f_.rtl, f_.n, mo_, g_.powerUps.running());
}

void RoundDirector::iniob(Obstacle& o) {
  o.image->setVisible(true);
  o.waiting = false;
  motionDraw();
  auto& w = f_.world();
  const plat::BodyId id = f_.bodyOf(*o.image);
  // A launch is the obstacle's one push, whatever moved it before.
  w.setLinearVelocity(id, {0, 0});
  w.applyLinearImpulse(id, {mo_.randmovex, mo_.randmovey});
  w.setAngularVelocity(id, mo_.randang);
}

void RoundDirector::launchOp(Obstacle& o) {
  iniob(o);
  plat::TimerGroup& timers = stash_.group();
  // An obstacle keeps one check timer across relaunches; a second one would award tokens and count
  // cycles twice. The timer holds a pointer to the obstacle, which must stay in place while it
  // runs.
  if (!o.check || !timers.alive(*o.check)) {
    Obstacle* self = &o;
    o.check = timers.every(50, [this, self] { outOfFieldCheck(*self); });
  }
  // A relaunch arrives here with the check paused, so a timer that is reused has to be resumed.
  timers.resume(*o.check);
}

void RoundDirector::outOfFieldCheck(Obstacle& o) {
  const plat::Point p = f_.onScreen(*o.image);
  // Out means more than 81 px past the top, the bottom or the side the obstacle flies towards. The
  // side it comes from is not tested.
  const bool left = p.y < -81 || p.y > f_.H + 81 || (f_.rtl ? p.x < -81 : p.x > f_.W + 81);
  if (!left || f_.n.ispaused) return;
  g_.scoring.awardObstacleToken();
  motionDraw();
  auto& w = f_.world();
  const plat::BodyId id = f_.bodyOf(*o.image);
  o.image->setX(f_.launchX());
  w.setLinearVelocity(id, {0, 0});
  w.applyLinearImpulse(id, {mo_.randmovex, mo_.randmovey});
  w.setAngularVelocity(id, mo_.randang);
  o.image->setY(f_.cy + mo_.randy);
  // Only this obstacle advances the cycle count, so its recycles alone set the pace of the stages.
  if (std::string(o.roster->name) == "pentagon2" && prog_) prog_->cyc += 1;
}

void RoundDirector::launchCheck() {
  if (f_.n.ispaused || !prog_) return;
  f_.n.initiateobs += 10;
  for (int k = 0; k < 8; ++k) {
    // The first launch also waits for the counter: at 10 per tick it passes 75 on the eighth tick,
    // about 800 ms after the start. Later rounds launch at the first tick that sees them.
    const bool due =
        prog_->round == k + 1 && !f_.n.moved[size_t(k)] && (k > 0 || f_.n.initiateobs > 75);
    if (!due) continue;
    launchOp(*f_.byName(kRounds[k].name));
    f_.n.moved[size_t(k)] = 1;
    f_.n.obsactivated = k + 1;
    if (k == 0) {
      prog_->round = 1;
      prog_->cyc = 1;
    }
  }
}

void RoundDirector::progressCheck() {
  if (!prog_) return;
  plat::TimerGroup& timers = stash_.group();
  for (size_t i = 0; i < 22; ++i) {
    const Step& s = kSteps[i];
    if (prog_->flags[i] || prog_->round != s.fromRound || prog_->stage != s.fromStage ||
        prog_->cyc <= s.cycAbove)
      continue;
    // A breather: no recycles and no kicks until it ends.
    auto checksOf = [this, from = s.fromRound] {
      std::vector<plat::TimerId> ids;
      for (auto& o : f_.obs)
        if (o.check && o.roster->firstRound <= from) ids.push_back(*o.check);
      return ids;
    };
    stash_.pause("nobcheck");
    for (plat::TimerId id : checksOf()) timers.pause(id);
    // Set before the breather ends, because the round and stage stay unchanged until then and the
    // next 500 ms check would schedule the same step again.
    prog_->flags[i] = 1;
    stash_.after(s.key, s.breatherMs, [this, &s, checksOf] {
      if (!prog_) return;
      prog_->round = s.toRound;
      prog_->stage = s.toStage;
      prog_->cyc = 1;
      plat::TimerGroup& t = stash_.group();
      stash_.resume("nobcheck");
      // The checks are looked up afresh, so a timer made or dropped during the breather is not
      // missed or resumed by a stale id.
      for (plat::TimerId id : checksOf()) t.resume(id);
    });
  }
}

void RoundDirector::removelisteners() {
  for (auto& o : f_.obs)
    if (o.image && o.image->visible() && o.check) stash_.group().pause(*o.check);
}

void RoundDirector::inPlaceRelaunch() {
  f_.stopObstacles();
  for (auto& o : f_.obs) {
    if (!o.image->visible() || !o.check) continue;
    // launchOp() resumes this check after the new push.
    stash_.group().pause(*o.check);
    launchOp(o);
  }
}

void RoundDirector::staggeredRelaunch() {
  removelisteners();
  stash_.pause("initiateobs");
  f_.stopObstacles();
  if (f_.n.ispaused) return;
  for (int k = 0; k < 8; ++k) {
    // A relaunch still waiting from an earlier resume or respawn is superseded.
    stash_.cancel(kRounds[k].staggerKey);
    if (!f_.n.moved[size_t(k)]) continue;
    Obstacle* o = f_.byName(kRounds[k].name);
    // Keeps nobcheck() from kicking an obstacle that stands still only because its turn has not
    // come; iniob() clears it.
    o->waiting = true;
    // Paused meanwhile, it waits on for the resume's own relaunch.
    stash_.after(kRounds[k].staggerKey, kRounds[k].staggerMs, [this, o] {
      if (!f_.n.ispaused) launchOp(*o);
    });
  }
  // One millisecond after the longest stagger, so no new obstacle is launched among the
  // relaunches.
  stash_.after("resumeini", 801, [this] { stash_.resume("initiateobs"); });
}

void RoundDirector::nobcheck() {
  // The samples are shared with the two callbacks below, which run after this function has
  // returned.
  auto first = std::make_shared<std::array<plat::Point, 8>>();
  auto second = std::make_shared<std::array<plat::Point, 8>>();
  for (size_t i = 0; i < 8; ++i) (*first)[i] = f_.onScreen(*f_.obs[i].image);
  const bool pausedAtStart = f_.n.ispaused != 0;
  // The samples fall on frames, so the time between them is the frames', not the timer's.
  const double firstAt = app_.p.now();
  // Should the second sample not have run, this stays 0, the limit is 0 and every obstacle counts
  // as moving.
  auto elapsed = std::make_shared<double>(0);
  plat::TimerGroup& timers = stash_.group();
  timers.after(75, [this, second, firstAt, elapsed] {
    *elapsed = app_.p.now() - firstAt;
    for (size_t i = 0; i < 8; ++i)
      if (f_.obs[i].image) (*second)[i] = f_.onScreen(*f_.obs[i].image);
  });
  timers.after(100, [this, first, second, elapsed, pausedAtStart] {
    if (pausedAtStart) return;
    // Slower than 40 px/s along both axes is stuck.
    const double limit = 40 * *elapsed / 1000;
    auto& w = f_.world();
    for (size_t i = 0; i < 8; ++i) {
      Obstacle& o = f_.obs[i];
      if (!o.image || !o.image->visible() || o.waiting) continue;
      // Enough movement along either axis clears the obstacle. With 75 ms between samples the
      // limit is 3 px, with 100 ms it is 4 px.
      if (std::abs((*second)[i].x - (*first)[i].x) >= limit ||
          std::abs((*second)[i].y - (*first)[i].y) >= limit)
        continue;
      const plat::BodyId id = f_.bodyOf(*o.image);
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
