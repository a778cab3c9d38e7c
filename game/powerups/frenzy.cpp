// The frenzy: the obstacles turn into ghosts that cost nothing, and three time tokens fly
// across the field, each worth one when the ball touches it.
#include <array>

#include "game/game.h"
#include "game/powerup.h"

namespace vexil {

namespace {

// Horizontal pushes of the three tokens, times the direction sign.
constexpr double kStartPush[3] = {-2, -1.5, -3};
// Only the second token differs from its first launch, coming back slower at -1 instead of -1.5.
constexpr double kResetPush[3] = {-2, -1, -3};

// The tokens are made once and reused: start() pushes them off, flytime() sends back those that
// left the field, and a touch parks one out of bounds for flytime() to find. Whether a token is
// relaunched or merely put away depends on duringpowerup, which the countdown controls.
class Frenzy : public PowerUp {
 public:
  // The tokens, hidden at the launch edge: the first takes the offset of the balls' rest-place
  // draw, the others offsets of their own.
  void make() override {
    Field& f = field();
    for (size_t i = 0; i < 3; ++i) {
      // Only the second and third tokens draw from this kind's stream, so making the tokens costs
      // it two values.
      const double o = i == 0 ? f.n.randy : double(random().range(-80, 80));
      auto img = f.stage->insert(plat::newImage({.file = game().app.theme().flytime,
                                                 .width = 40,
                                                 .height = 40,
                                                 .x = f.launchX(),
                                                 .y = f.cy + o}));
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
      f.physics->addBody(img, def);
      tokens_[i] = img;
    }
  }

  void attach() override { attachTokenHandlers(); }

  // The ghost bodies go in before the relaunch, so that its pushes act on them. The tokens are not
  // placed here; they leave from wherever they were last put.
  void start() override {
    Field& f = field();
    all().reshape(true);
    game().director.inPlaceRelaunch();
    for (auto& o : f.obs) {
      o.image->setAlpha(0.5);
      o.image->toFront();
    }
    auto& w = f.world();
    for (size_t i = 0; i < 3; ++i) {
      tokens_[i]->setVisible(true);
      w.applyLinearImpulse(f.bodyOf(*tokens_[i]), {kStartPush[i] * f.dsign(), 0});
    }
    stash().keep("flytimes", stash().group().every(400, [this] { flytime(); }));
    // collect() paused the ball's flight check, so the flag is lowered here; until the countdown
    // ends, duringpowerup alone holds back new launches.
    f.n.powerUpFlying = 0;
  }

  // The tokens still on the field fly on, collectable, until they leave it.
  void end() override {
    Field& f = field();
    all().reshape(false);
    game().director.inPlaceRelaunch();
    for (auto& o : f.obs) {
      o.image->setAlpha(1);
      o.image->toFront();
    }
    // Without this check, a token that leaves the field is not brought back.
    stash().cancel("flytimes");
  }

  void lifeLost() override {
    for (auto& t : tokens_) t->setVisible(false);
  }

  // An x of -1000 is beyond the -450 bound in flytime(), so if the frenzy goes on after a pause,
  // the next check relaunches the token.
  void putAway() override {
    for (auto& t : tokens_) {
      t->setX(-1000);
      t->setVisible(false);
    }
  }

  void remove() override {
    detachTokenHandlers();
    // A token is null if make() has not run.
    for (auto& t : tokens_) {
      if (!t) continue;
      field().physics->removeBody(*t);
      t->removeSelf();
    }
  }

  void bodies(std::vector<std::pair<std::string, std::shared_ptr<plat::Image>>>& out) override {
    for (size_t i = 0; i < 3; ++i) out.emplace_back("flytime" + std::to_string(i + 1), tokens_[i]);
  }

 private:
  void flytime() {
    Field& f = field();
    for (size_t i = 0; i < 3; ++i) {
      const plat::Point p = f.onScreen(*tokens_[i]);
      // The 450 margin has to exceed the 380 of a relaunch and stay below the 451 of a collected
      // token. With the launch edge at W and dsign() 1, a relaunched token at W + 380 is left to
      // fly, while a collected one at W + 451 is sent back.
      if (p.x < -450 || p.x > f.W + 450 || p.y < 0 || p.y > f.H) resettime(i);
    }
  }

  void resettime(size_t i) {
    Field& f = field();
    // Paused during a frenzy, a token waits for the resume and draws nothing: the draws that
    // follow must not depend on how long the pause lasts.
    if (f.n.ispaused && f.n.duringpowerup && active()) return;
    const double o = double(random().range(-80, 80));
    auto& w = f.world();
    const auto& t = tokens_[i];
    const plat::BodyId id = f.bodyOf(*t);
    const double x = f.launchEdge() + 380 * f.dsign();
    // Once the countdown is over duringpowerup is down, but this check still runs until end()
    // cancels it a few milliseconds later; a token caught in between is hidden at the edge without
    // a push.
    if (f.n.duringpowerup && !f.n.ispaused) {
      w.setLinearVelocity(id, {0, 0});
      w.setAngularVelocity(id, 0);
      t->setX(x);
      // The impulse adds to whatever speed the body has, so the velocity is zeroed first to give
      // every relaunch the same pace.
      w.applyLinearImpulse(id, {kResetPush[i] * f.dsign(), 0});
      t->setY(f.cy + o);
      t->setVisible(true);
    } else {
      w.setLinearVelocity(id, {0, 0});
      w.setAngularVelocity(id, 0);
      t->setPosition(x, f.cy + o);
      t->setVisible(false);
    }
  }

  void attachTokenHandlers() {
    detachTokenHandlers();
    for (size_t i = 0; i < 3; ++i) {
      if (!tokens_[i]) continue;
      listeners_[i] = game().ball.onContact(*tokens_[i], [this, i] { collidewithtime(i); });
    }
  }

  void detachTokenHandlers() {
    for (auto& listener : listeners_) listener.reset();
  }

  // All three handlers come off for 50 ms, so one touch pays once, and a second token touched in
  // that time pays nothing. The touched token is moved after 1 ms, well before the handlers
  // return.
  void collidewithtime(size_t i) {
    App& app = game().app;
    detachTokenHandlers();
    addCount(app.data.timetokens, 1);
    game().hud.showTimeTokens(false);
    app.saveData();
    app.adt.curtimes += 1;
    // Drawn at the touch and carried into the timer, so its place in the stream does not depend on
    // when the timer fires.
    const double o = double(random().range(-80, 80));
    plat::TimerGroup& timers = stash().group();
    stash().keep("movetime", timers.after(1, [this, i, o] {
      Field& f = field();
      const auto& t = tokens_[i];
      auto& w = f.world();
      w.setLinearVelocity(f.bodyOf(*t), {0, 0});
      w.setAngularVelocity(f.bodyOf(*t), 0);
      t->setPosition(f.launchEdge() + 451 * f.dsign(), f.cy + o);
    }));
    // A token caught after the frenzy has ended vanishes; during it, the token stays visible for
    // its next flight.
    tokens_[i]->setVisible(field().n.duringpowerup && active());
    stash().keep("addback", timers.after(50, [this] { attachTokenHandlers(); }));
  }

  std::array<std::shared_ptr<plat::Image>, 3> tokens_;
  std::array<plat::Subscription, 3> listeners_;
};

}  // namespace

// Order 2 puts this row behind the slow-down's 1, so when both hit in one roll the slow-down's
// ball flies. The countdown grows with time2tier: tier 1 gives ceil(6 ln 2) = 5 steps of 500, or
// 2500, and tier 3 gives 4500.
PowerUpRow frenzyRow() {
  return {.kind = "frenzyob",
          .order = 2,
          .image = "frenzyob",
          .activeField = "duringfrenzyob",
          .streakField = "contime",
          .drawField = "randnum2",
          .restField = "frenzyobbally",
          .flightTimer = "movefrenzyob",
          .relistenTimer = "addfrenzyoblistener",
          .endDelayMs = 3,
          .endTimer = "cancelfrenzyaction2",
          .upgrade = PowerUpUpgrade{.tier = "time2tier", .name = "uot2", .base = 20},
          .streakAchievement = 8,
          .make = [] { return std::unique_ptr<PowerUp>(std::make_unique<Frenzy>()); }};
}

}  // namespace vexil
