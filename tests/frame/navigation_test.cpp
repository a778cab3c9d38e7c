#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

TEST(BackKey, ReleaseBeforeAnyPressIsNotHandledAndTheMarkStays) {
  Harness h;
  h.launch();
  ASSERT_EQ(h.scene(), "initial1");
  EXPECT_FALSE(h.key("back", false)) << "a release before any press is not handled";
  EXPECT_TRUE(h.key("back", true));
  EXPECT_TRUE(h.key("back", false));
  h.wait(500);
  EXPECT_EQ(h.scene(), "menu")
      << "on the first launch back on the first tutorial page goes to the menu";
  // The mark is never cleared: a lone release is acted on from now on.
  EXPECT_TRUE(h.key("back", false));
  h.wait(100);
  EXPECT_EQ(h.scene(), "menud");
  EXPECT_FALSE(h.key("home", true)) << "other keys are not handled";
}

TEST(BackKey, EndsTheAppOnTheLaunchCheckAndDuringStartUp) {
  {
    Harness h;
    h.start();
    h.back();  // before the launch check is even entered
    EXPECT_TRUE(h.exited());
  }
  Harness h;
  h.start();
  h.wait(500);
  ASSERT_EQ(h.scene(), "chkftl");
  h.back();
  EXPECT_TRUE(h.exited());
  EXPECT_EQ(h.events("exit").size(), 1u);
}

// Where the back key leads from each screen, with the fade it takes there.
TEST(BackKey, TargetOfEachScreen) {
  struct Case {
    const char* from;
    const char* to;
    double fadeMs;
  };
  const Case cases[] = {
      {"com13", "menu", 400},
      {"initial2", "menu", 400},
      {"initial5", "menu", 400},
      {"initial6", "buystuff", 400},
      {"initial8", "menu", 400},
      {"menu", "menud", 0},
      {"menud", "menu", 400},
      {"gameover", "menu", 400},
      {"highscores", "menu", 400},
      {"info", "menu", 400},
      {"buystuff", "menu", 400},
      {"achievements", "menu", 700},  // the details close first, 300 ms before it leaves
      {"achievementget", "gameover", 400},
      {"freetokens", "buystuff", 400},
  };
  for (const Case& c : cases) {
    Harness h;
    h.launch();
    h.app->prevscene = "buystuff";  // where the free-tokens screen returns to
    h.app->gotoScene(c.from, 0);
    h.wait(100);
    ASSERT_EQ(h.scene(), c.from);
    h.clearTrace();
    const double pressedAt = h.platform->now();
    h.back();
    h.wait(c.fadeMs + 100);
    ASSERT_FALSE(h.entered().empty()) << "back on " << c.from << " went nowhere";
    EXPECT_EQ(h.entered().front(), c.to) << "back on " << c.from;
    const double t = h.events("scene").front()["t"];
    EXPECT_NEAR(t - pressedAt, c.fadeMs, 34) << "fade from " << c.from;
  }
}

// The line each screen writes when it is entered (most make it from their names; the launch
// check, the quit confirmation and the relays write none), and what it leaves in prevscene.
TEST(Navigation, ConsoleLineAndPrevsceneOfEachScreen) {
  struct Case {
    const char* scene;
    const char* console;  // empty: none
    const char* prevscene;
  };
  const Case cases[] = {
      {"menu", "Menu Scene", "menud"},
      {"menud", "", "before"},
      {"com13", "COM!#", "before"},
      {"initial2", "Initial2 Scene", "before"},
      {"initial3", "Initial3 Scene", "before"},
      {"initial8", "Initial8 Scene", "before"},
      {"maingame", "Maingame Scene", "before"},
      {"gameover", "Gameover Scene", "before"},
      {"highscores", "Highscores Scene", "highscores"},
      {"achievements", "Achievements Scene", "achievements"},
      {"achievementget", "Achievementget Scene", "before"},
      {"buystuff", "Buystuff Scene", "buystuff"},
      {"info", "Info Scene", "info"},
      {"freetokens", "Freetokens Scene", "before"},
      {"restartinfo", "", "before"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.launch();
    h.app->gotoScene(c.scene, 0);
    h.clearTrace();
    h.wait(50);
    ASSERT_EQ(h.scene(), c.scene);
    std::vector<std::string> lines;
    for (const std::string& line : h.console())
      if (line.find("Scene") != std::string::npos || line == "COM!#") lines.push_back(line);
    const std::vector<std::string> expected =
        *c.console ? std::vector<std::string>{c.console} : std::vector<std::string>{};
    EXPECT_EQ(lines, expected) << c.scene;
    h.app->prevscene = "before";
    // Left for a screen that writes no prevscene of its own.
    h.app->gotoScene("restartgame", 0);
    h.wait(50);
    EXPECT_EQ(h.app->prevscene, c.prevscene) << c.scene;
  }
}

TEST(Relay, RebuildsTheTargetAfter300msWithA300msFade) {
  Harness h;
  h.launch();
  h.app->gotoScene("info", 0);
  h.wait(100);
  auto before = h.platform->scenes().view("info");
  h.clearTrace();
  h.app->gotoScene("restartinfo", 0);
  h.wait(1000);
  EXPECT_EQ(h.entered(), (std::vector<std::string>{"restartinfo", "info"}));
  const double relayAt = h.events("scene")[0]["t"];
  const double infoAt = h.events("scene")[1]["t"];
  EXPECT_NEAR(infoAt - relayAt, 600, 34) << "300 ms timer, then a 300 ms fade";
  EXPECT_NE(h.platform->scenes().view("info"), before) << "the target is built afresh";
  EXPECT_EQ(h.scene(), "info");
}

TEST(Relay, GameAndTutorialRelaysResetTheScore) {
  for (const char* relay : {"restartgame", "restartinitial3"}) {
    Harness h;
    h.launch();
    h.app->adt.score = 42;
    h.app->gotoScene(relay, 0);
    h.wait(100);
    EXPECT_EQ(h.app->adt.score, 0) << relay;
  }
  Harness h;
  h.launch();
  h.app->adt.score = 42;
  h.app->gotoScene("restartinfo", 0);
  h.wait(100);
  EXPECT_EQ(h.app->adt.score, 42);
}

// A relay sets no back action of its own: the back key does what the screen before it did,
// even when that screen's module has been unloaded meanwhile. The game's relay is the
// exception: the game takes its back key itself, so the key waits for the rebuilt game.
TEST(Relay, BackKeyDoesWhatTheScreenBeforeDid) {
  struct Case {
    const char* before;
    const char* relay;
    const char* expected;
  };
  for (const Case& c :
       {Case{"menu", "restartgame", "maingame"}, Case{"buystuff", "restartinfo", "menu"},
        Case{"initial2", "restartinitial3", "menu"}}) {
    Harness h;
    h.launch();
    h.app->gotoScene(c.before, 0);
    h.wait(100);
    h.app->scenes().removeAll();  // the modules of everything but the current screen go
    h.app->gotoScene(c.relay, 0);
    h.wait(50);
    ASSERT_EQ(h.scene(), c.relay);
    h.clearTrace();
    h.back();
    h.wait(800);
    ASSERT_FALSE(h.entered().empty()) << "back on " << c.relay << " after " << c.before;
    EXPECT_EQ(h.entered().front(), c.expected) << "back on " << c.relay << " after " << c.before;
  }
}

// Leaving a screen cancels its timers at once; its slide-out still plays through the fade.
TEST(Navigation, LeavingCancelsTheScreensTimersButNotItsSlideOut) {
  Harness h;
  h.launch();
  h.app->gotoScene("menu", 0);
  h.wait(100);  // before its late icons show at 760 ms
  ASSERT_EQ(h.scene(), "menu");
  auto menu = h.platform->scenes().view("menu");
  const std::size_t before = h.platform->timers().pendingCount();
  ASSERT_GE(before, 1u) << "the menu waits to show its late icons";
  h.script("press " + h.app->adt.l.at("hs") + "\nwait 50\n");
  ASSERT_EQ(h.scene(), "highscores");
  EXPECT_LT(h.platform->timers().pendingCount(), before) << "the menu's timers went with it";
  EXPECT_GT(h.platform->transitions().count(), 0u) << "its slide-out plays during the fade";
  h.wait(600);
  EXPECT_FALSE(h.platform->scenes().hasView("menu")) << "purged once the next screen is in";
}

TEST(Navigation, MenuModuleResetsTheHandOffFieldsWhenItLoads) {
  Harness h;
  h.launch();
  h.app->adt.score = 5;
  h.app->adt.curobs = 3;
  h.app->adt.acget = true;
  h.app->adt.curac = 4;
  h.app->adt.option = 1;
  h.app->gotoScene("menu", 0);
  h.wait(50);
  EXPECT_EQ(h.app->adt.score, 0);
  EXPECT_EQ(h.app->adt.curobs, 0);
  EXPECT_FALSE(h.app->adt.acget);
  EXPECT_EQ(h.app->adt.curac, 0);
  EXPECT_EQ(h.app->adt.option, 0);
}

TEST(HeadlessScript, StateThenBackOnTheLaunchCheckEnds) {
  Harness h;
  h.start();
  EXPECT_EQ(h.script("wait 100\nstate\nkey back down\nkey back up\nstate\n"), 0) << h.scriptErrors;
  const auto states = h.events("state");
  ASSERT_EQ(states.size(), 1u) << "the run ends at the exit";
  const auto& s = states[0];
  EXPECT_EQ(s["scene"], "chkftl");
  EXPECT_EQ(s["content"]["W"], 320);
  for (const char* key : {"platform", "model", "returnTo", "prevscene", "adt", "files", "objects"})
    EXPECT_TRUE(s.contains(key)) << key;
  EXPECT_EQ(s["files"]["best.score"], nullptr);
  EXPECT_TRUE(s["files"]["chkftl2.hl1"].is_object());
  EXPECT_EQ(h.trace.kept().back()["event"], "exit");
}

TEST(HeadlessScript, BadScriptsNameTheLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"wait 10\nfly 1 2\n", "test:2: unknown command"},
      {"# comment\ntap 10 x\n", "test:2: \"x\" is not a number"},
      {"wait\n", "test:1: wait takes 1"},
      {"touch hover 1 2\n", "test:1: unexpected \"hover\""},
      {"touch began 1 2 3 4\n", "test:1: touch takes 3 or 4 argument(s), got 5"},
      {"drag 1 2 3 4 5 -1\n", "test:1: drag needs a whole touch id"},
      {"touch began 1 2 1.5\n", "test:1: touch needs a whole touch id"},
      {"wait 2000\npress Nothing Here\n", "test:2: press: nothing tappable"},
      {"alert 1\n", "test:1: alert: no alert is open"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.start();
    EXPECT_EQ(h.script(c.script), 2) << c.script;
    EXPECT_NE(h.scriptErrors.find(c.message), std::string::npos)
        << "expected \"" << c.message << "\", got \"" << h.scriptErrors << "\"";
  }
}

}  // namespace
}  // namespace vexil::testing

namespace vexil::testing {
namespace {

// Every scene a route can lead to is a screen of its own.
TEST(Scenes, EveryNameARouteUsesIsRegistered) {
  Harness h;
  h.start();
  for (const char* name : {"chkftl",          "menu",       "menud",     "maingame",
                           "restartgame",     "gameover",   "buystuff",  "achievementget",
                           "achievements",    "highscores", "info",      "restartinfo",
                           "com13",           "initial1",   "initial2",  "initial3",
                           "restartinitial3", "initial4",   "initial5",  "initial6",
                           "initial7",        "initial8",   "freetokens"})
    EXPECT_TRUE(h.platform->scenes().known(name)) << name;
}

}  // namespace
}  // namespace vexil::testing
