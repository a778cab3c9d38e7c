/*
 * Builds the store's rows from two sources: fixed entries written out here and the upgrades that
 * power-ups carry in their own table. The list is put together again on each call and is the same
 * each time. A price needs only a row and the progress record, since it grows in a straight line
 * with the tier held there.
 */
#include "game/upgrades.h"

#include "game/powerup.h"

namespace vexil {

std::vector<UpgradeRow> upgradeTable() {
  std::vector<UpgradeRow> rows = {
      {.currency = Currency::Obstacle,
       .tier = "ob1tier",
       .name = "uoo1",
       .icon = "shrinkball",
       .base = 200},
      {.currency = Currency::Obstacle,
       .tier = "ob2tier",
       .name = "uoo2",
       .icon = "shrinkobstacle",
       .iconSize = 60,
       .base = 200},
      {.currency = Currency::Obstacle,
       .tier = "ob3tier",
       .name = "uoo3",
       .icon = "ball",
       .base = 300,
       .lives = true},
  };
  // A power-up without an upgrade gets no row. The others show the power-up's own picture, so
  // store and field stay alike.
  for (const PowerUpRow& p : powerUpTable())
    if (const auto& u = p.upgrade)
      rows.push_back({.currency = Currency::Time,
                      .tier = u->tier,
                      .name = u->name,
                      .icon = p.image,
                      .base = u->base});
  rows.push_back({.currency = Currency::Time,
                  .tier = "time3tier",
                  .name = "uot3",
                  .icon = "spawnob",
                  .base = 25});
  rows.push_back({.currency = Currency::Time,
                  .tier = "time4tier",
                  .name = "uot4",
                  .icon = "scoremul",
                  .base = 30});
  return rows;
}

// A power-up with an upgrade puts its picture in twice, once from each table; duplicates stay in
// the list.
std::vector<std::string> rowPictures(const Theme& theme) {
  std::vector<std::string> files;
  for (const PowerUpRow& p : powerUpTable()) files.push_back(theme.picture(p.image));
  for (const UpgradeRow& u : upgradeTable()) files.push_back(theme.picture(u.icon));
  return files;
}

std::int64_t upgradePrice(const UpgradeRow& row, const ProgressRecord& d) {
  // Widened before the multiplication, so the product is formed in 64 bits. With base 200, tier 1
  // pays 200 for the next tier and tier 3 pays 600.
  return std::int64_t{row.base} * d.tier(row.tier);
}

}  // namespace vexil
