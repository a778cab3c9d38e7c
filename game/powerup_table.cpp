/*
 * Fills the power-up table and turns store tiers into countdown values. The table is built on the
 * first call and then shared by reference, so an added row shows up in later calls. PowerUps makes
 * its kinds from the table when constructed, so a new row has to be in place before that.
 */
#include <cmath>

#include "game/powerup.h"

namespace vexil {

std::vector<PowerUpRow>& powerUpTable() {
  static std::vector<PowerUpRow> table = [] {
    std::vector<PowerUpRow> t;
    t.push_back({.kind = "slowob",
                 .image = &Theme::slowob,
                 .activeField = "duringslowob",
                 .streakField = "conob",
                 .drawField = "randnum",
                 .restField = "slowobbally",
                 .flightTimer = "moveslowob",
                 .relistenTimer = "addslowoblistener",
                 .endDelayMs = 4,
                 .endTimer = "",
                 .upgrade = PowerUpUpgrade{"time1tier", &ProgressRecord::time1tier, "uot1", 10},
                 .endedDuringAchievement = 4,
                 .streakAchievement = 7,
                 .make = makeSlowDown});
    t.push_back({.kind = "frenzyob",
                 .image = &Theme::frenzyob,
                 .activeField = "duringfrenzyob",
                 .streakField = "contime",
                 .drawField = "randnum2",
                 .restField = "frenzyobbally",
                 .flightTimer = "movefrenzyob",
                 .relistenTimer = "addfrenzyoblistener",
                 .endDelayMs = 3,
                 .endTimer = "cancelfrenzyaction2",
                 .upgrade = PowerUpUpgrade{"time2tier", &ProgressRecord::time2tier, "uot2", 20},
                 .streakAchievement = 8,
                 .make = makeFrenzy});
    return t;
  }();
  return table;
}

// Tier 1 gives ceil(6 ln 2) = 5 steps of 500, so 2500; tier 2 gives 7 steps, so 3500. A row
// without an upgrade needs a fixedMs above 0, because countdownTick divides by the value.
int countdownMs(const PowerUpRow& row, const ProgressRecord& d) {
  if (!row.upgrade) return row.fixedMs;
  return static_cast<int>(std::ceil(6 * std::log(d.*row.upgrade->tier + 1.0))) * 500;
}

}  // namespace vexil
