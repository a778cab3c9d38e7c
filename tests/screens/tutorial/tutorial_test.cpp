// The tutorial's explanation pages: each segment comes once, where it belongs, and the gift
// before the teleport lesson is paid once.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game/gifts.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// The folder outlives each run, so what one Harness saves is what the next launch loads. The tests
// let one run go before they start another.
class TutorialTest : public ::testing::Test {
 protected:
  // A launch on the folder; the first one is a new player's.
  std::unique_ptr<Harness> run() {
    auto h = std::make_unique<Harness>(Harness::Setup{.documents = &docs});
    h->launch();
    return h;
  }
  // A returning player on the menu, the progress record changed first by `f`.
  template <class F>
  std::unique_ptr<Harness> onMenu(F f) {
    // On an empty folder this launch only creates the records and ends at the semicolon; a first
    // launch shows the tutorial, not the menu.
    if (!docs.read("chkftl2.hl1")) run();
    {
      // The record is changed through the app, not in the file: a launch takes a record edited
      // from outside for cheating and resets it.
      auto h = run();
      f(h->app->data);
      h->app->saveData();
    }
    auto h = run();
    EXPECT_EQ(h->scene(), "menu");
    h->wait(1000);  // past the menu's slide-in and the reveal of its token bar
    return h;
  }
  std::unique_ptr<Harness> onMenu() {
    return onMenu([](ProgressRecord&) {});
  }
  // Goes to a page directly and lets its fade-ins end.
  static void show(Harness& h, const std::string& page) {
    h.app->gotoScene(page);
    h.wait(800);
    ASSERT_EQ(h.scene(), page);
  }
  // Taps the middle of the object's bounds and does not wait, so a second tap can follow while the
  // page is still leaving.
  static void tapNamed(Harness& h, const std::string& name, const std::string& scene) {
    auto o = named(*h.platform, name, scene);
    ASSERT_TRUE(o) << "no " << name << " on " << scene;
    const plat::Bounds b = o->contentBounds();
    h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
             std::to_string((b.yMin + b.yMax) / 2) + "\n");
  }
  // The wait outlasts the slowest page change in the tests, 800 ms, so the next page is in place
  // on return.
  static void press(Harness& h, const std::string& label) {
    ASSERT_EQ(h.script("press " + label + "\nwait 1200\n"), 0) << h.scriptErrors;
  }
  // Half 0 is the left one, which opens the store on "time"; half 1 is the right one, for
  // "obstacle".
  static void tapTokenHalf(Harness& h, int half) {
    const double W = h.platform->area().W, H = h.platform->area().H;
    h.script("tap " + std::to_string(half == 0 ? 60 : W - 60) + " " + std::to_string(H - 20) +
             "\nwait 1200\n");
  }
  json progress() { return json::parse(*docs.read("chkftl2.hl1")); }
  TempDir docs;
};

TEST_F(TutorialTest, EachSegmentComesOnceInItsPlace) {
  {
    // The block ends this run in the drag lesson, which is the quitting that the next launch has
    // to cope with.
    auto h = run();
    EXPECT_EQ(h->entered(), (std::vector<std::string>{"chkftl", "initial1"}));
    h->wait(500);
    press(*h, "Great.");
    EXPECT_EQ(h->scene(), "initial2");
    press(*h, "Great.");
    EXPECT_EQ(h->scene(), "initial3");
  }
  // Quitting in the drag lesson ends the first-launch segment all the same.
  auto h = run();
  EXPECT_EQ(h->scene(), "menu");
  h->wait(1000);
  tapTokenHalf(*h, 1);
  EXPECT_EQ(h->scene(), "initial4");
  press(*h, "Sure.");
  EXPECT_EQ(h->scene(), "initial5");
  press(*h, "Sure.");
  EXPECT_EQ(h->scene(), "initial6");
  press(*h, "Great.");
  EXPECT_EQ(h->scene(), "buystuff");
  EXPECT_EQ(gameState(*h->app)["tab"], "obstacle") << "the store opens on the half tapped";
  h->back();
  h->wait(1500);
  ASSERT_EQ(h->scene(), "menu");
  tapTokenHalf(*h, 0);
  EXPECT_EQ(h->scene(), "buystuff") << "the store segment comes once";
  EXPECT_EQ(gameState(*h->app)["tab"], "time");
  h->back();
  h->wait(1500);
  // No game has been played on this folder yet, which is what keeps the teleport segment away.
  ASSERT_EQ(h->script("press Start Game\nwait 600\n"), 0) << h->scriptErrors;
  EXPECT_EQ(h->scene(), "maingame") << "the first game starts without the teleport segment";
  h.reset();

  h = run();
  EXPECT_EQ(h->scene(), "menu");
  h->wait(1000);
  // The run before was ended in the middle of its game, and that game still counts as the first.
  ASSERT_EQ(h->script("press Start Game\nwait 600\n"), 0) << h->scriptErrors;
  EXPECT_EQ(h->scene(), "initial7") << "the second game starts with the teleport segment";
  tapNamed(*h, "gift", "initial7");
  h->wait(500);
  EXPECT_EQ(h->scene(), "initial8");
}

TEST_F(TutorialTest, EitherHalfOpensTheStoreSegmentOnItsTab) {
  for (int half : {0, 1}) {
    // The folder is shared by both rounds, so the mark left by the first has to be taken back for
    // the segment to come again.
    auto h = onMenu([](ProgressRecord& d) { d.visitedstore = 0; });
    tapTokenHalf(*h, half);
    EXPECT_EQ(h->scene(), "initial4");
    // Read from disk while the first page is up: quitting inside the segment would not bring it
    // back.
    EXPECT_EQ(progress()["visitedstore"], 1) << "saved before the segment starts";
    press(*h, "Sure.");
    // A score set by hand, since a score that was 0 anyway would not show that entering initial6
    // clears it.
    h->app->adt.score = 77;
    press(*h, "Sure.");
    EXPECT_EQ(h->app->adt.score, 0) << "the last page's module clears the score";
    press(*h, "Great.");
    ASSERT_EQ(h->scene(), "buystuff");
    // The half tapped on the menu has to survive three pages to choose the tab.
    EXPECT_EQ(gameState(*h->app)["tab"], half == 0 ? "time" : "obstacle");
  }
}

TEST_F(TutorialTest, EachPageLeadsOnAfterItsFadesWithoutAClick) {
  struct Case {
    const char* page;
    const char* how;  // a label to press, or the gift
    const char* next;
    double afterMs;  // from the tap to the next page's entry: fade-outs, then the cross-fade
  };
  const Case cases[] = {
      {"initial1", "Great.", "initial2", 300}, {"initial2", "Great.", "initial3", 300},
      {"initial4", "Sure.", "initial5", 400},  {"initial5", "Sure.", "initial6", 400},
      {"initial6", "Great.", "buystuff", 800}, {"initial7", "gift", "initial8", 200},
  };
  auto h = onMenu([](ProgressRecord& d) { d.obtokens = 50; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    show(*h, c.page);
    // With the trace empty, the first scene event below is the next page's entry and entered()
    // holds that page alone.
    h->clearTrace();
    const double at = h->platform->now();
    if (std::string(c.how) == "gift") {
      tapNamed(*h, "gift", c.page);
    } else {
      ASSERT_EQ(h->script(std::string("press ") + c.how + "\n"), 0) << h->scriptErrors;
    }
    h->wait(1200);
    ASSERT_EQ(h->entered(), std::vector<std::string>{c.next});
    // The tolerance is about two frames at 60 per second: initial1 must hand over between 266 and
    // 334 ms after the press.
    EXPECT_NEAR(double(h->events("scene")[0]["t"]) - at, c.afterMs, 34);
    for (const auto& s : h->events("sound"))
      EXPECT_NE(s["file"], "audio/sidestick01.mp3") << "a tutorial page clicked";
  }
}

TEST_F(TutorialTest, BackKeyLeavesEveryPageForItsTarget) {
  auto h = onMenu();
  for (const char* page :
       {"initial1", "initial2", "initial4", "initial5", "initial6", "initial7"}) {
    SCOPED_TRACE(page);
    show(*h, page);
    h->back();
    h->wait(600);
    // initial6 is the last page before the store, so its back key goes on to the store; the others
    // give up their segment for the menu.
    EXPECT_EQ(h->scene(), std::string(page) == "initial6" ? "buystuff" : "menu");
  }
}

TEST_F(TutorialTest, TokenPagesBlinkOverTheirPartOfTheBar) {
  struct Case {
    const char* page;
    double from, to;  // of the content width
  };
  // initial4 covers the right half of the bar, initial5 the left half and initial6 the whole of
  // it.
  const Case cases[] = {{"initial4", 0.5, 1}, {"initial5", 0, 0.5}, {"initial6", 0, 1}};
  auto h = onMenu();
  const double W = h->platform->area().W, H = h->platform->area().H;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    show(*h, c.page);
    auto cover = named(*h->platform, "cover", c.page);
    ASSERT_TRUE(cover);
    const plat::Bounds b = cover->contentBounds();
    EXPECT_NEAR(b.xMin, c.from * W, 0.5);
    EXPECT_NEAR(b.xMax, c.to * W, 0.5);
    EXPECT_NEAR(b.yMax, H, 0.5);
    // Both start at the opposite extreme, so the first sample replaces them. Ten samples over 2 s
    // then have to catch the cover both nearly clear and nearly solid.
    double low = 1, high = 0;
    for (int i = 0; i < 10; ++i) {
      h->wait(200);
      low = std::min(low, cover->alpha());
      high = std::max(high, cover->alpha());
    }
    EXPECT_LT(low, 0.2);
    EXPECT_GT(high, 0.8);
  }
}

TEST_F(TutorialTest, PicturesShrinkWithTheBallSizeTier) {
  for (int tier : {1, 3}) {
    auto h = onMenu([tier](ProgressRecord& d) { d.ob1tier = tier; });
    // Twice the ball's radius: 60 / 2^0.25 = 50.5 at tier 1 and 60 / 4^0.25 = 42.4 at tier 3.
    const double side = 2 * 30 / std::pow(tier + 1, 0.25);
    for (const char* page : {"initial1", "initial2"}) {
      show(*h, page);
      auto picture = named(*h->platform, "picture", page);
      ASSERT_TRUE(picture) << page;
      EXPECT_NEAR(picture->width(), side, 1e-9) << page << " at tier " << tier;
    }
  }
}

TEST_F(TutorialTest, TheGiftIsPaidOnceEver) {
  // One game played makes Start Game lead to initial7, and 5 tokens plus the gift of 200 give the
  // 205 expected throughout.
  auto h = onMenu([](ProgressRecord& d) {
    d.gamesplayed = 1;
    d.obtokens = 5;
  });
  // Takes the run as a parameter because h is replaced by a relaunch further down.
  auto startGame = [&](Harness& on) {
    ASSERT_EQ(on.script("press Start Game\nwait 600\n"), 0) << on.scriptErrors;
    ASSERT_EQ(on.scene(), "initial7");
  };
  startGame(*h);
  tapNamed(*h, "gift", "initial7");
  // Sent at once, while the page is still on its way out, so only the paid mark or a page that no
  // longer answers can stop a second payment.
  tapNamed(*h, "gift", "initial7");
  h->wait(500);
  EXPECT_EQ(h->scene(), "initial8");
  EXPECT_EQ(progress()["obtokens"], 205) << "two taps pay once";

  // Back to the menu from the lesson, and the segment again: the gift is not paid again.
  h->back();
  h->wait(1500);
  ASSERT_EQ(h->scene(), "menu");
  // The lesson was left without a game being played, so the segment comes up again and offers the
  // same gift.
  startGame(*h);
  tapNamed(*h, "gift", "initial7");
  h->wait(500);
  EXPECT_EQ(h->scene(), "initial8") << "the page goes on as usual";
  EXPECT_EQ(progress()["obtokens"], 205);
  h.reset();

  // A new launch knows of the payment only from what was saved.
  h = run();
  h->wait(1000);
  startGame(*h);
  tapNamed(*h, "gift", "initial7");
  h->wait(500);
  EXPECT_EQ(progress()["obtokens"], 205) << "nor after a relaunch";
  EXPECT_TRUE(giftPaid(*h->app, Gift::TutorialTokens));
}

}  // namespace
}  // namespace vexil::testing
