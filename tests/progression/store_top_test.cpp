// The store for a player at the top tiers and counts: prices past a 32-bit int, and a balance
// too small for one still sent to earn more.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

TEST(StoreAtTheTop, TopTiersPriceWithoutOverflowAndABalanceShortStillLeaves) {
  struct Case {
    std::int64_t balance;
    const char* scene;  // where a tap on the lives row leads
  };
  // The 64-bit factor makes the product at least 64 bits wide whatever the type of kMaxTier.
  constexpr std::int64_t livesPrice = std::int64_t{300} * kMaxTier;
  // The two lower balances sit either side of the limit: the exact price still buys and leaves 0,
  // one token less buys nothing and leads to the other scene.
  const Case cases[] = {
      {kMaxCount, "buystuff"},
      {livesPrice, "buystuff"},
      {livesPrice - 1, "freetokens"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    Harness h;
    h.launch();
    App& app = *h.app;
    ProgressRecord& d = app.data;
    for (int ProgressRecord::*tier :
         {&ProgressRecord::ob1tier, &ProgressRecord::ob2tier, &ProgressRecord::ob3tier,
          &ProgressRecord::time1tier, &ProgressRecord::time2tier, &ProgressRecord::time3tier,
          &ProgressRecord::time4tier})
      d.*tier = kMaxTier;
    d.obtokens = c.balance;
    // Set to a known value so that the last check can show that a purchase paid in obtokens leaves
    // it alone.
    d.timetokens = kMaxCount;
    ASSERT_TRUE(app.saveData());
    app.ac.a[0] = true;  // no achievement screen after the purchase
    ASSERT_TRUE(app.saveAc());
    app.adt.option = 1;
    app.gotoScene("buystuff");
    h.wait(700);
    ASSERT_EQ(h.scene(), "buystuff");
    // Each price is a fixed amount times the tier held, so with all seven tiers at kMaxTier the
    // lives row costs livesPrice.
    EXPECT_EQ(gameState(app)["prices"], (json{{"ob1tier", 200 * kMaxTier},
                                              {"ob2tier", 200 * kMaxTier},
                                              {"ob3tier", livesPrice},
                                              {"time1tier", 10 * kMaxTier},
                                              {"time2tier", 20 * kMaxTier},
                                              {"time3tier", 25 * kMaxTier},
                                              {"time4tier", 30 * kMaxTier}}));

    const auto buy = named(*h.platform, "buy ob3tier", "buystuff");
    ASSERT_TRUE(buy);
    // The tap goes to the middle of the row's bounds, through the script, so it takes the route of
    // a player's touch instead of calling the purchase directly.
    const plat::Bounds b = buy->contentBounds();
    ASSERT_EQ(h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
                       std::to_string((b.yMin + b.yMax) / 2) + "\nwait 100\n"),
              0)
        << h.scriptErrors;
    EXPECT_EQ(h.scene(), c.scene);
    const bool bought = c.balance >= livesPrice;
    const std::int64_t left = bought ? c.balance - livesPrice : c.balance;
    // The record is read back from the documents as well as from memory, so a purchase that was
    // made but not saved fails here. A failed read becomes JSON null.
    const json disk = json::parse(h.docs().read("chkftl2.hl1").value_or("null"));
    EXPECT_EQ(app.data.obtokens, left);
    EXPECT_EQ(disk["obtokens"], left);
    // A purchase still adds one tier at kMaxTier: that constant is not a ceiling the store clamps
    // to.
    EXPECT_EQ(disk["ob3tier"], bought ? kMaxTier + 1 : kMaxTier);
    EXPECT_EQ(disk["timetokens"], kMaxCount) << "the other currency is untouched";
  }
}

}  // namespace
}  // namespace vexil::testing
