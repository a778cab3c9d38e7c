// The slow-down: every obstacle relaunched with a much smaller push while it runs.
#include "game/director.h"
#include "game/game.h"
#include "game/powerup.h"

namespace vexil {

namespace {

class SlowDown : public PowerUp {
 public:
  void start() override {
    setActive(true);
    Field& f = field();
    f.stopObstacles();
    all().reshape(false);
    // The first pass gives the obstacles already flying their skip draws, the second their
    // own slow ones.
    game().director.inPlaceRelaunch();
    stash().group().after(1, [this] { game().director.inPlaceRelaunch(); });
    f.n.powerUpFlying = 0;
  }

  void end() override {
    setActive(false);
    field().stopObstacles();
    game().director.inPlaceRelaunch();
  }

  // Its flag steers the director's draws.
  void left() override { setActive(false); }

  bool drawPush(plat::Random& r, bool rtl, PlayState& n, Motion& mo) override {
    if (n.obsslowed < n.obsactivated) {
      // Skip draw: the last push and spin stand.
      n.obsslowed += 1;
      return true;
    }
    const double K = mo.K;
    auto drawX = [&] {
      return double(rtl ? r.range(-0.07 * K, -0.05 * K) : r.range(0.05 * K, 0.07 * K));
    };
    mo.randmovex = drawX();
    mo.randmovey = double(r.range(-K / 30, K / 30));
    mo.randang = double(r.range(1, 100));
    if (mo.tier == 20) mo.randmovey = r.range(1, 2) == 1 ? -0.25 : 0.25;
    if (mo.randmovex == 0) mo.randmovex = drawX();
    return true;
  }
};

}  // namespace

PowerUpRow slowdownRow() {
  return {.kind = "slowob",
          .order = 1,
          .image = "slowobstacle",
          .activeField = "duringslowob",
          .streakField = "conob",
          .drawField = "randnum",
          .restField = "slowobbally",
          .flightTimer = "moveslowob",
          .relistenTimer = "addslowoblistener",
          .endDelayMs = 4,
          .endTimer = "",
          .upgrade = PowerUpUpgrade{.tier = "time1tier", .name = "uot1", .base = 10},
          .endedDuringAchievement = 4,
          .streakAchievement = 7,
          .make = [] { return std::unique_ptr<PowerUp>(std::make_unique<SlowDown>()); }};
}

}  // namespace vexil
