// The store for a player at the top tiers and counts: prices past a 32-bit int, a balance too
// small for one still sent to earn more, and no tier sold past the highest a record keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "game/upgrades.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// Every tier at `tier`, obstacle tokens `obtokens`, First Upgrade won; the store open on the
// obstacle tab.
void openStoreAt(Harness& h, int tier, std::int64_t obtokens) {
  h.launch();
  App& app = *h.app;
  ProgressRecord& d = app.data;
  for (const UpgradeRow& row : upgradeTable()) d.setTier(row.tier, tier);
  d.obtokens = obtokens;
  d.timetokens = kMaxCount;
  ASSERT_TRUE(app.saveData());
  app.ac.a[0] = true;  // no achievement screen after the purchase
  ASSERT_TRUE(app.saveAc());
  app.adt.option = 1;
  app.gotoScene("buystuff");
  h.wait(700);
  ASSERT_EQ(h.scene(), "buystuff");
}

void tapLives(Harness& h) {
  const auto buy = named(*h.platform, "buy ob3tier", "buystuff");
  ASSERT_TRUE(buy);
  const plat::Bounds b = buy->contentBounds();
  ASSERT_EQ(h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
                     std::to_string((b.yMin + b.yMax) / 2) + "\nwait 100\n"),
            0)
      << h.scriptErrors;
}

// The lives row's price button label.
std::string livesLabel(Harness& h) {
  const auto row = named(*h.platform, "ob3tier", "buystuff");
  const auto label = findObject(row, [](const plat::DisplayObject& o) {
    return dynamic_cast<const plat::Button*>(&o) && !o.name().starts_with("buy");
  });
  return label ? std::static_pointer_cast<plat::Button>(label)->label() : "";
}

TEST(StoreAtTheTop, TopTiersPriceWithoutOverflowAndABalanceShortStillLeaves) {
  struct Case {
    std::int64_t balance;
    const char* scene;  // where a tap on the lives row leads
  };
  constexpr int tier = kMaxTier - 1;
  constexpr std::int64_t livesPrice = std::int64_t{300} * tier;
  const Case cases[] = {
      {kMaxCount, "buystuff"},
      {livesPrice, "buystuff"},
      {livesPrice - 1, "freetokens"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    Harness h;
    openStoreAt(h, tier, c.balance);
    if (::testing::Test::HasFatalFailure()) return;
    App& app = *h.app;
    json prices = json::object();
    for (const UpgradeRow& row : upgradeTable()) prices[row.tier] = std::int64_t{row.base} * tier;
    EXPECT_EQ(prices["ob3tier"], livesPrice);
    EXPECT_EQ(gameState(app)["prices"], prices);
    tapLives(h);
    EXPECT_EQ(h.scene(), c.scene);
    const bool bought = c.balance >= livesPrice;
    const std::int64_t left = bought ? c.balance - livesPrice : c.balance;
    const json disk = json::parse(h.docs().read("chkftl2.hl1").value_or("null"));
    EXPECT_EQ(app.data.obtokens, left);
    EXPECT_EQ(disk["obtokens"], left);
    EXPECT_EQ(disk["ob3tier"], bought ? kMaxTier : tier);
    EXPECT_EQ(disk["timetokens"], kMaxCount) << "the other currency is untouched";
  }
}

// At the highest tier a record keeps, the price button says so and a tap takes nothing, not
// even with a balance that would not pay for another tier.
TEST(StoreAtTheTop, TheHighestTierIsNotSold) {
  for (const std::int64_t balance : {kMaxCount, std::int64_t{0}}) {
    SCOPED_TRACE(balance);
    Harness h;
    openStoreAt(h, kMaxTier - 1, std::int64_t{300} * (kMaxTier - 1));
    if (::testing::Test::HasFatalFailure()) return;
    App& app = *h.app;
    EXPECT_NE(livesLabel(h), app.adt.l.at("uom"));
    tapLives(h);  // buys the highest tier, and the balance is 0 now
    app.data.obtokens = balance;
    ASSERT_TRUE(app.saveData());
    EXPECT_EQ(livesLabel(h), app.adt.l.at("uom"));
    h.clearTrace();
    tapLives(h);
    tapLives(h);
    EXPECT_EQ(h.scene(), "buystuff");
    EXPECT_TRUE(h.events("sound").empty()) << "the tap is not taken";
    EXPECT_EQ(app.data.obtokens, balance);
    EXPECT_EQ(app.data.ob3tier, kMaxTier);
    EXPECT_EQ(gameState(app)["tiers"]["ob3tier"], kMaxTier);
    const json disk = json::parse(h.docs().read("chkftl2.hl1").value_or("null"));
    EXPECT_EQ(disk["ob3tier"], kMaxTier);
    EXPECT_EQ(disk["obtokens"], balance);
  }
}

}  // namespace
}  // namespace vexil::testing
