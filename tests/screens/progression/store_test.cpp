/*
 * Plays through the store: prices and tiers, purchases with enough and too few tokens, the tabs,
 * the first purchase's achievement, a failed save and the ways out, and then measures how prices
 * and tier numbers are drawn. The fixture's open() saves the records a case needs and enters the
 * scene, buy() taps a row's price, and the results are compared in memory, on disk and on the
 * screen. One harness lives through a whole test, so open() may be called repeatedly and the trace
 * holds only what happened since its last call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/devices.h"
#include "frame/presentation.h"
#include "frame/theme/theme.h"
#include "game/achievements.h"
#include "game/upgrades.h"
#include "platform/media/offscreen.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// A player on the store, with the records the case gives.
class StoreTest : public ::testing::Test {
 protected:
  // The choice has to be made here, since the harness is a member and takes its setup on
  // construction; StoreInlineTest passes false.
  explicit StoreTest(bool behind = true) : h(Harness::Setup{.writeBehind = behind}) {}
  void SetUp() override { h.launch(); }

  // Saves the records as the case wants them and opens the store on `option`'s tab.
  void open(const std::function<void(ProgressRecord&)>& edit, int option = 0, bool a1 = true) {
    App& app = *h.app;
    // A scene is not entered again while it is shown.
    if (h.scene() == "buystuff") {
      // Going through another scene forces a new entry, so the store is built again from the
      // records edited below.
      app.gotoScene("info");
      h.wait(100);
    }
    edit(app.data);
    ASSERT_TRUE(app.saveData());
    // By default the first achievement counts as won, so a purchase stays on the store. Tests of
    // the first purchase pass false.
    app.ac.a[0] = a1;
    ASSERT_TRUE(app.saveAc());
    // Has to be set before the scene change, because the store picks its tab from it on entry and
    // may write another value back.
    app.adt.option = option;
    app.gotoScene("buystuff");
    h.wait(700);  // past the slide-in
    ASSERT_EQ(h.scene(), "buystuff");
    h.clearTrace();
  }

  json state() { return gameState(*h.app); }
  // A missing file becomes JSON null, so a comparison fails with a message instead of crashing the
  // test.
  json disk() { return json::parse(h.docs().read("chkftl2.hl1").value_or("null")); }

  void tapOn(const std::string& name) {
    // Searches the current scene, so the same helper also presses the reward on the notice that
    // follows a first purchase.
    auto o = named(*h.platform, name, h.scene());
    ASSERT_TRUE(o) << "no " << name << " on " << h.scene();
    const plat::Bounds b = o->contentBounds();
    ASSERT_EQ(h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
                       std::to_string((b.yMin + b.yMax) / 2) + "\n"),
              0)
        << h.scriptErrors;
  }
  void buy(const std::string& field) { tapOn("buy " + field); }

  // What a row shows: its tier line and the label of its price button.
  std::string shown(const std::string& field, plat::Kind kind) {
    // The bracketed results cannot match an expected text, so a missing row or label shows up in
    // the failure message instead of as a null pointer.
    auto row = named(*h.platform, field, "buystuff");
    if (!row) return "<no row>";
    auto found = findObject(row, [&](const plat::DisplayObject& o) {
      if (o.kind() != kind) return false;
      // Buttons without a label are passed over; the one wanted is the button that carries the
      // price.
      if (kind == plat::Kind::Button) return !static_cast<const plat::Button&>(o).label().empty();
      return static_cast<const plat::Text&>(o).text().rfind("Tier", 0) == 0;
    });
    if (!found) return "<none>";
    if (kind == plat::Kind::Button) return static_cast<plat::Button&>(*found).label();
    return static_cast<plat::Text&>(*found).text();
  }
  std::string tierLine(const std::string& field) { return shown(field, plat::Kind::Text); }
  std::string priceLabel(const std::string& field) { return shown(field, plat::Kind::Button); }

  // The balance the token bar shows beside the icon.
  std::string balanceShown(const std::string& icon) {
    // The balance is recognised by its shape: a group of exactly two children, the icon and then a
    // text. A price group starts with a button instead, so it does not match even though it also
    // holds an icon.
    auto pair = findObject(h.platform->scenes().view(h.scene()), [&](const plat::DisplayObject& o) {
      auto* g = dynamic_cast<const plat::Group*>(&o);
      if (!g || g->numChildren() != 2) return false;
      auto* img = dynamic_cast<const plat::Image*>(g->child(0).get());
      return img && img->file() == icon && g->child(1)->kind() == plat::Kind::Text;
    });
    if (!pair) return "<none>";
    return static_cast<const plat::Text&>(*static_cast<plat::Group&>(*pair).child(1)).text();
  }

  bool clicked() {
    for (const auto& e : h.events("sound"))
      if (e["file"] == "audio/sidestick01.mp3") return true;
    return false;
  }

  Harness h;
};

// Saves written when made, as in the browser, where a failed one is known at once.
class StoreInlineTest : public StoreTest {
 protected:
  StoreInlineTest() : StoreTest(false) {}
};

TEST_F(StoreTest, EntryMarksTheStoreOpenedAndShowsTheBasePrices) {
  open([](ProgressRecord& d) { d.storeopened = false; });
  EXPECT_EQ(disk()["storeopened"], true);
  json base = json::object();
  // Built from the upgrade table itself, so the test follows a change of base prices, except for
  // the 300 written out below.
  for (const UpgradeRow& row : upgradeTable()) base[row.tier] = row.base;
  EXPECT_EQ(state()["prices"], base);
  EXPECT_EQ(tierLine("time1tier"), "Tier 1 \u2192 Tier 2");
  EXPECT_EQ(priceLabel("ob3tier"), "300");
  EXPECT_EQ(h.app->returnTo, "menu");
  EXPECT_FALSE(clicked()) << "the first tab is opened without a click";
}

TEST_F(StoreTest, ExactBalanceBuysTheTierAndLeavesNothing) {
  struct Case {
    const char* field;
    int option;
    const char* currency;
    const char* icon;
    int price, next;
  };
  // The price is the base times the current tier: ob1tier costs 200 at tier 1 and 400 at tier 2,
  // time4tier 30 and then 60.
  const Case cases[] = {{"ob1tier", 1, "obtokens", "obtokenbtn", 200, 400},
                        {"time4tier", 0, "timetokens", "timetokenbtn", 30, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    open(
        [&](ProgressRecord& d) {
          // The currency under test gets exactly the price, so the purchase must leave 0; the
          // other gets 7, which must still be there afterwards.
          d.obtokens = c.currency == std::string("obtokens") ? c.price : 7;
          d.timetokens = c.currency == std::string("timetokens") ? c.price : 7;
        },
        c.option);
    buy(c.field);
    const json saved = disk();
    EXPECT_EQ(saved[c.currency], 0);
    EXPECT_EQ(saved[c.field], 2);
    EXPECT_EQ(saved[c.currency == std::string("obtokens") ? "timetokens" : "obtokens"], 7)
        << "the other currency pays nothing";
    EXPECT_EQ(state()["prices"][c.field], c.next);
    EXPECT_EQ(priceLabel(c.field), std::to_string(c.next));
    EXPECT_EQ(tierLine(c.field), "Tier 2 \u2192 Tier 3");
    // The case holds a symbolic name, because the image file depends on the theme in use.
    const std::string icon = c.icon == std::string("obtokenbtn") ? h.app->theme().obtokenbtn
                                                                 : h.app->theme().timetokenbtn;
    EXPECT_EQ(balanceShown(icon), "0");
    EXPECT_TRUE(clicked());
    h.wait(500);
    EXPECT_EQ(h.scene(), "buystuff") << "a later purchase stays on the store";
  }
}

TEST_F(StoreTest, OneTokenShortGoesToFreeTokensAndBackFindsTheSameTierAndPrice) {
  // One below the price of 200, the closest balance that must still be refused.
  open([](ProgressRecord& d) { d.obtokens = 199; }, 1);
  const double at = h.platform->now();
  buy("ob1tier");
  h.wait(100);
  EXPECT_EQ(h.scene(), "freetokens");
  ASSERT_FALSE(h.events("scene").empty());
  // Measures from the tap to the first scene event; a change with a fade would come later than 50
  // ms.
  EXPECT_LT(double(h.events("scene")[0]["t"]) - at, 50) << "at once, without a fade";
  EXPECT_EQ(h.console().front(), "not enough tokens");
  EXPECT_EQ(h.app->prevscene, "buystuff");
  h.back();
  h.wait(500);
  ASSERT_EQ(h.scene(), "buystuff");
  EXPECT_EQ(state()["tiers"]["ob1tier"], 1);
  EXPECT_EQ(priceLabel("ob1tier"), "200");
  EXPECT_EQ(tierLine("ob1tier"), "Tier 1 \u2192 Tier 2");
  EXPECT_EQ(disk()["obtokens"], 199);
  EXPECT_EQ(balanceShown(h.app->theme().obtokenbtn), "199");
}

TEST_F(StoreTest, LivesAtTierTenCostThreeThousandAndRaiseTheNextGamesLives) {
  open(
      [](ProgressRecord& d) {
        // At tier 10 the price is 300 times 10, which is the whole balance. Tier 11 then gives 11
        // lives and costs 3300.
        d.ob3tier = 10;
        d.obtokens = 3000;
      },
      1);
  EXPECT_EQ(state()["prices"]["ob3tier"], 3000);
  buy("ob3tier");
  EXPECT_EQ(h.app->adt.curlives, 11);
  EXPECT_EQ(disk()["ob3tier"], 11);
  EXPECT_EQ(disk()["obtokens"], 0);
  EXPECT_EQ(priceLabel("ob3tier"), "3300");
}

TEST_F(StoreTest, OptionPicksTheFirstTabAndTheBarSwitchesIt) {
  struct Case {
    int option;
    const char* tab;
    int optionAfter;
  };
  const double W = h.platform->area().W;
  // Both tabs stay in the tree side by side, so being found is not enough: a button counts as
  // shown when it lies within the width of the screen.
  auto onScreen = [&](const std::string& field) {
    const plat::Bounds b = named(*h.platform, "buy " + field, "buystuff")->contentBounds();
    return b.xMin >= 0 && b.xMax <= W;
  };
  // Option 2 stands for a value with no tab of its own: it opens the time tab, and the stored
  // option is set back to 0.
  for (const Case& c : {Case{1, "obstacle", 1}, Case{0, "time", 0}, Case{2, "time", 0}}) {
    SCOPED_TRACE("option " + std::to_string(c.option));
    open([](ProgressRecord&) {}, c.option);
    EXPECT_EQ(state()["tab"], c.tab);
    EXPECT_EQ(h.app->adt.option, c.optionAfter);
    EXPECT_EQ(onScreen("ob1tier"), c.option == 1);
    EXPECT_EQ(onScreen("time1tier"), c.option != 1);
  }
  tapOn("other tab");
  h.wait(300);
  EXPECT_TRUE(clicked());
  EXPECT_EQ(state()["tab"], "obstacle");
  EXPECT_EQ(h.app->adt.option, 1);
  EXPECT_TRUE(onScreen("ob1tier"));
  EXPECT_FALSE(onScreen("time1tier"));
  tapOn("other tab");
  h.wait(300);
  EXPECT_EQ(state()["tab"], "time");
  EXPECT_EQ(h.app->adt.option, 0);
  EXPECT_TRUE(onScreen("time1tier"));
}

TEST_F(StoreTest, RepeatedTapsBuyAtRisingPricesWhileTheBalanceLasts) {
  // The sum pays for four tiers at 10, 20, 30 and 40 and leaves 49, one short of the fifth price.
  open([](ProgressRecord& d) { d.timetokens = 10 + 20 + 30 + 40 + 49; });
  for (int bought : {10, 20, 30, 40}) {
    const int before = h.app->data.timetokens;
    buy("time1tier");
    // Memory and disk are compared after each tap, so a purchase that is charged but not saved
    // fails at once.
    EXPECT_EQ(h.app->data.timetokens, before - bought);
    EXPECT_EQ(disk()["timetokens"], before - bought);
  }
  EXPECT_EQ(disk()["time1tier"], 5);
  EXPECT_EQ(balanceShown(h.app->theme().timetokenbtn), "49");
  buy("time1tier");
  h.wait(100);
  EXPECT_EQ(h.scene(), "freetokens") << "the fifth tier costs 50";
  EXPECT_EQ(disk()["time1tier"], 5);
}

TEST_F(StoreTest, FirstPurchaseShowsFirstUpgradeWhoseRewardReturnsToTheStore) {
  // The 30 tokens run through the whole test: 10 for the first tier leaves 20, the reward of 5
  // makes 25, and the 20 for time2tier leaves 5.
  open([](ProgressRecord& d) { d.timetokens = 30; }, 0, /*a1=*/false);
  buy("time1tier");
  EXPECT_EQ(h.app->adt.curac, 1);
  EXPECT_TRUE(json::parse(*h.docs().read("acs.ac1"))["a1"]) << "won before the notice shows";
  EXPECT_EQ(disk()["time1tier"], 2) << "saved before the store is left";
  h.wait(1500);
  ASSERT_EQ(h.scene(), "achievementget");
  EXPECT_EQ(state()["achievement"], 1);
  tapOn("reward");
  h.wait(500);
  ASSERT_EQ(h.scene(), "buystuff");
  EXPECT_EQ(disk()["timetokens"], 20 + 5);
  EXPECT_EQ(balanceShown(h.app->theme().timetokenbtn), "25");
  // The reward has to be marked as taken as well as paid, or it could be collected again.
  EXPECT_EQ(rewardState(*h.app, 1), RewardState::Taken);
  buy("time2tier");
  h.wait(500);
  EXPECT_EQ(h.scene(), "buystuff") << "only the first purchase wins it";
  EXPECT_EQ(disk()["timetokens"], 5);
}

// The first purchase leaves for the notice: a second tap in the same frame neither buys the
// next tier nor leaves again.
TEST_F(StoreTest, TwoTapsInOneFrameOnTheFirstPurchaseBuyOneTier) {
  // Enough for the first tier and the second, so the second tap cannot be refused for lack of
  // tokens.
  open([](ProgressRecord& d) { d.timetokens = 10 + 20; }, 0, /*a1=*/false);
  // No wait between the two calls: the second tap arrives while the store is already on its way
  // out.
  buy("time1tier");
  buy("time1tier");
  EXPECT_EQ(disk()["time1tier"], 2);
  EXPECT_EQ(disk()["timetokens"], 20);
  EXPECT_EQ(h.app->data.timetokens, 20);
  h.wait(1500);
  // Exactly one entry; a second departure would add another scene to the list.
  EXPECT_EQ(h.entered(), std::vector<std::string>{"achievementget"});
  EXPECT_EQ(disk()["time1tier"], 2);
}

TEST_F(StoreInlineTest, PurchaseThatCannotBeSavedChangesNothing) {
  open([](ProgressRecord& d) { d.obtokens = 500; }, 1, /*a1=*/false);
  // Kept as raw text, so that any change to the file shows, not just one in the fields checked
  // below.
  const std::string before = *h.docs().read("chkftl2.hl1");
  // Returning false makes the step fail without an exception. Only the rename of the progress
  // record is refused, so its old file stays in place and the save reports failure.
  h.platform->files().setFaultHook([](plat::FileOp op, const std::string& name) {
    return !(name == "chkftl2.hl1" && op == plat::FileOp::Rename);
  });
  buy("ob3tier");
  EXPECT_EQ(*h.docs().read("chkftl2.hl1"), before);
  EXPECT_EQ(h.app->data.obtokens, 500);
  EXPECT_EQ(h.app->data.ob3tier, 1);
  // Lives follow the tier, so they too must stay at 1 when the purchase is undone.
  EXPECT_EQ(h.app->adt.curlives, 1);
  EXPECT_EQ(state()["tiers"]["ob3tier"], 1);
  EXPECT_EQ(priceLabel("ob3tier"), "300");
  EXPECT_EQ(tierLine("ob3tier"), "Tier 1 \u2192 Tier 2");
  EXPECT_EQ(balanceShown(h.app->theme().obtokenbtn), "500");
  EXPECT_EQ(h.console().back(), "purchase not saved");
  h.wait(500);
  EXPECT_EQ(h.scene(), "buystuff") << "nothing bought, nothing won";
  EXPECT_FALSE(h.app->ac.a[0]);
  // With the disk working again the same tap succeeds, 500 less 300 leaving 200, so the failed
  // attempt has not blocked the row.
  h.platform->files().setFaultHook(nullptr);
  buy("ob3tier");
  EXPECT_EQ(disk()["ob3tier"], 2);
  EXPECT_EQ(disk()["obtokens"], 200);
}

TEST_F(StoreTest, BackButtonAndBackKeyGoToTheMenuAndAddTokensToFreeTokens) {
  struct Case {
    const char* how;
    const char* scene;
  };
  for (const Case& c :
       {Case{"back button", "menu"}, Case{"back key", "menu"}, Case{"add tokens", "freetokens"}}) {
    SCOPED_TRACE(c.how);
    open([](ProgressRecord&) {});
    const double W = h.platform->area().W;
    const double at = h.platform->now();
    const std::string how = c.how;
    if (how == "back key") {
      h.back();
    } else {
      // The back button and the one that adds tokens sit at the same height, 31 from the left and
      // the right edge.
      ASSERT_EQ(h.script("tap " + std::to_string(how == "back button" ? 31 : W - 31) + " 31\n"), 0);
    }
    h.wait(600);
    EXPECT_EQ(h.scene(), c.scene);
    ASSERT_FALSE(h.events("scene").empty());
    // All three ways out take about 400 ms, unlike the immediate change when tokens are short.
    EXPECT_NEAR(double(h.events("scene")[0]["t"]) - at, 400, 34);
    EXPECT_TRUE(clicked());
    EXPECT_EQ(h.app->prevscene, "buystuff");
  }
}

// A price of five to seven digits keeps clear of the currency icon and inside its button on
// every device: a price too wide for the room the icon leaves is drawn smaller.
TEST(StorePrices, StandBetweenTheIconAndTheButtonsEndOnEveryDevice) {
  struct Row {
    const char* field;
    // A pointer to the field lets one loop set a different tier for each row.
    int ProgressRecord::*tier;
    int value;
    const char* price;
  };
  // The tiers are chosen for the length of their price: 200 times 50 gives five digits, 300 times
  // 9999 gives the seven of 2999700.
  const Row rows[] = {{"ob1tier", &ProgressRecord::ob1tier, 50, "10000"},
                      {"ob2tier", &ProgressRecord::ob2tier, 500, "100000"},
                      {"ob3tier", &ProgressRecord::ob3tier, 9999, "2999700"},
                      {"time4tier", &ProgressRecord::time4tier, 9999, "299970"}};
  for (const char* device : {"iphone4", "iphone5", "ipad", "android", "android-hd"}) {
    SCOPED_TRACE(device);
    // A new harness for each device, as the screen is part of its setup.
    Harness h({.device = *deviceProfile(device)});
    h.launch();
    App& app = *h.app;
    for (const Row& r : rows) app.data.*r.tier = r.value;
    ASSERT_TRUE(app.saveData());
    app.gotoScene("buystuff");
    h.wait(700);
    ASSERT_EQ(h.scene(), "buystuff");
    for (const Row& r : rows) {
      auto tap = named(*h.platform, std::string("buy ") + r.field, "buystuff");
      ASSERT_TRUE(tap) << r.field;
      // Relies on the order in which the row builds this group: the button's face first, then the
      // currency icon. The named object is the tap area laid over them.
      const plat::Group& group = *tap->parent();
      const auto& face = static_cast<const plat::Button&>(*group.child(0));
      const plat::Bounds button = face.contentBounds(), icon = group.child(1)->contentBounds();
      ASSERT_EQ(face.label(), r.price);
      // The label as it is drawn: in its font and size, centred past the icon's end.
      auto probe = h.platform->stage().insert(plat::newText(
          {.text = face.label(), .font = face.def().font, .size = face.def().fontSize}));
      const double w = probe->width();
      // The probe was put on the stage only to measure the label, so it goes before the next row
      // is looked at.
      h.platform->stage().remove(*probe);
      // The offset moves the label away from the middle of the button, so the room it takes has to
      // be measured from the shifted centre.
      const double centre = (button.xMin + button.xMax) / 2 + face.def().labelXOffset;
      EXPECT_GE(centre - w / 2, icon.xMax) << r.price << " runs under the icon";
      EXPECT_LE(centre + w / 2, button.xMax) << r.price << " runs off the button";
      // Shrinking alone could satisfy the two checks above, so the size may not fall below half
      // the usual one.
      EXPECT_GE(face.def().fontSize, app.adt.buttonTextSize * 0.5)
          << r.price << " is still readable";
    }
  }
}

// The lives icon's tier number stands out on the icon in every theme: it is drawn, then taken
// away, and where the two pictures differ the number's strokes contrast with the icon beneath.
TEST_F(StoreTest, TheTierNumberOnAnIconContrastsWithItInEveryTheme) {
  for (const ThemeRow& theme : h.app->themes.rows()) {
    // Set before open(), which leaves the store and enters it again, so the row is built with the
    // new theme's pictures.
    setTheme(*h.app, theme);
    SCOPED_TRACE(theme.name);
    open([](ProgressRecord& d) { d.ob3tier = 1; }, 1);
    auto row = named(*h.platform, "ob3tier", "buystuff");
    ASSERT_TRUE(row);
    // At tier 1 the number on the icon is the text "1" by itself; the tier line is a longer text
    // and does not match.
    auto number = findObject(row, [](const plat::DisplayObject& o) {
      auto* t = dynamic_cast<const plat::Text*>(&o);
      return t && t->text() == "1";
    });
    ASSERT_TRUE(number);
    TempDir dir;
    const std::string with = (dir.path() / "with.png").string();
    const std::string without = (dir.path() / "without.png").string();
    ASSERT_TRUE(h.host.screenshot(*h.platform, with));
    // Nothing else changes and no time is waited between the two pictures, so the pixels that
    // differ belong to the number.
    number->setVisible(false);
    ASSERT_TRUE(h.host.screenshot(*h.platform, without));
    number->setVisible(true);
    const auto a = plat::readPng(with), b = plat::readPng(without);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->w, b->w);
    // Relative luminance as WCAG defines it: the sRGB channels are made linear before they are
    // weighted, so 0 is black and 1 is white.
    auto luminance = [](plat::Rgba p) {
      auto lin = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b);
    };
    int changed = 0;
    // 1 is the ratio of two equal colours, the lowest there is.
    double strongest = 1;
    for (int y = 0; y < a->h; ++y)
      for (int x = 0; x < a->w; ++x) {
        const plat::Rgba p = a->at(x, y), q = b->at(x, y);
        if (p.r == q.r && p.g == q.g && p.b == q.b) continue;
        ++changed;
        const double l1 = luminance(p), l2 = luminance(q);
        // The lighter value goes on top, so the ratio is the same for light on dark and dark on
        // light; white on black would give 1.05 / 0.05 = 21.
        strongest = std::max(strongest, (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05));
      }
    // Without this a number that is hidden or not drawn would fail below as poor contrast, which
    // would point to the wrong cause.
    ASSERT_GT(changed, 20) << "the number is not drawn";
    // Antialiased edges blend into the icon; the strokes themselves must stand out.
    EXPECT_GE(strongest, 3) << "the number's strongest contrast on the icon";
  }
}

}  // namespace
}  // namespace vexil::testing
