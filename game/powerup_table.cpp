#include <algorithm>
#include <cmath>

#include "engine/exactmath.h"
#include "game/powerup.h"

namespace vexil {

// Every file of game/powerups/ defines the row its name gives.
#define VEXIL_POWERUP_ROW(name) PowerUpRow name##Row();
#include "powerup_rows.inc"
#undef VEXIL_POWERUP_ROW

std::vector<PowerUpRow>& powerUpTable() {
  static std::vector<PowerUpRow> table = [] {
    std::vector<PowerUpRow> t;
#define VEXIL_POWERUP_ROW(name) t.push_back(name##Row());
#include "powerup_rows.inc"
#undef VEXIL_POWERUP_ROW
    // The files come in the order of their names; the rows in the order they roll.
    std::stable_sort(t.begin(), t.end(),
                     [](const PowerUpRow& a, const PowerUpRow& b) { return a.order < b.order; });
    return t;
  }();
  return table;
}

const PowerUpRow* findPowerUp(std::string_view kind) {
  for (const PowerUpRow& row : powerUpTable())
    if (row.kind == kind) return &row;
  return nullptr;
}

int countdownMs(const PowerUpRow& row, const ProgressRecord& d) {
  if (!row.upgrade) return row.fixedMs;
  return static_cast<int>(std::ceil(6 * plat::exact::log(d.tier(row.upgrade->tier) + 1.0))) * 500;
}

}  // namespace vexil
