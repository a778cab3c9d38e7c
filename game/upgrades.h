// What the store sells: tiers of the progress record, each on the tab of the currency that
// pays for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/storage/records.h"
#include "frame/theme/theme.h"
#include "game/currency.h"

namespace vexil {

// One row of the store.
struct UpgradeRow {
  Currency currency;
  std::string tier;  // the tier's name in the progress record
  std::string name;  // text-table key of its row
  std::string icon;  // its picture, by role (Theme::picture)
  double iconSize = 50;
  int base = 0;        // the price of tier 2; each tier after costs as much again
  bool lives = false;  // its tier is the number of lives a game starts with
};

// The store's rows in their order on each tab: the obstacle tokens' upgrades, and for time
// tokens the power-ups' durations in the order of their table, then the rest.
std::vector<UpgradeRow> upgradeTable();

// The pictures the power-ups and the store's rows name, as files of the theme.
std::vector<std::string> rowPictures(const Theme& theme);

std::int64_t upgradePrice(const UpgradeRow& row, const ProgressRecord& d);

}  // namespace vexil
