// What the player's input does while one screen is leaving and the next is coming in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "frame/screen.h"
#include "frame/ui.h"
#include "tests/support/find.h"
#include "tests/support/games.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

constexpr double kFrame = 1000.0 / 60;

// Holds the ball on the first obstacle until the last life goes and the game asks for the
// next screen; that screen is not shown yet.
void loseLastLife(Harness& h) {
  h.wait(1000);
  plat::DisplayPtr flying;
  for (const auto& o : obstacles(*h.app))
    if (o.image->visible()) flying = o.image;
  ASSERT_TRUE(flying) << "the first obstacle flies at 800 ms";
  for (int f = 0; f < 600 && !h.platform->scenes().changing(); ++f) {
    named(*h.platform, "ball")->setPosition(flying->x(), flying->y());
    h.wait(kFrame);
  }
  ASSERT_TRUE(h.platform->scenes().changing()) << "the last life was never lost";
}

// Pauses the game and taps one of the pause menu's buttons, dx from the centre.
void leaveByPauseMenu(Harness& h, double dx) {
  const double cx = h.platform->area().W / 2, cy = h.platform->area().H / 2;
  h.wait(2000);
  h.script(tapAt(20, 20) + "wait 700\n" + tapAt(cx + dx, cy));
  ASSERT_TRUE(h.platform->scenes().changing());
}

// A screen with one tap area in its top left corner that leaves for the menu.
class Probe : public Screen {
 public:
  explicit Probe(App& app) : Screen(app, "probe", {.returnTo = "menu"}) {}
  bool go(const std::string& to) {
    return leave(to, 400, [this] { ++slideOuts; });
  }
  using Screen::gone;
  int taps = 0, slideOuts = 0;

 protected:
  void build(plat::Group& root) override {
    root.insert(
        ui::tapArea(app, {.width = 100, .height = 100, .x = 50, .y = 50, .onRelease = [this] {
                            ++taps;
                            go("menu");
                          }}));
  }
};

// A screen leaves once: a second tap in the same frame is not taken, a second leave is
// refused, and the slide-out starts once; built again, the screen takes taps again.
TEST(LeavingTest, AScreenLeavesOnceUntilItIsBuiltAgain) {
  Harness h;
  h.launch();
  Probe* probe = nullptr;
  h.app->scenes().add("probe", [&] {
    auto p = std::make_unique<Probe>(*h.app);
    probe = p.get();
    return p;
  });
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    h.app->gotoScene("probe");
    h.wait(100);
    ASSERT_EQ(h.scene(), "probe");
    ASSERT_TRUE(probe);
    EXPECT_FALSE(probe->gone());
    h.clearTrace();
    probe->taps = probe->slideOuts = 0;
    ASSERT_EQ(h.script("tap 50 50\ntap 50 50\n"), 0) << h.scriptErrors;
    EXPECT_EQ(probe->taps, 1);
    EXPECT_EQ(probe->slideOuts, 1);
    EXPECT_TRUE(probe->gone());
    EXPECT_FALSE(probe->go("highscores"));
    EXPECT_EQ(probe->slideOuts, 1);
    h.wait(600);
    EXPECT_EQ(h.entered(), std::vector<std::string>{"menu"});
  }
}

// From the moment the game asks for the next screen until that screen has come in, the back
// key never acts on the game's stale target (the menu's quit confirmation): it waits for the
// next screen and does there what that screen's back key does. A restarted game comes in
// paused.
TEST(LeavingTest, BackKeyWhileTheGameIsLeftReachesTheNextScreen) {
  struct Case {
    const char* how;
    std::function<void(Harness&)> leave;
    std::vector<std::string> entered;  // once everything has settled
  };
  const Case cases[] = {
      {"last life", loseLastLife, {"gameover", "menu"}},
      {"restart", [](Harness& h) { leaveByPauseMenu(h, 80); }, {"restartgame", "maingame"}},
      {"stop", [](Harness& h) { leaveByPauseMenu(h, -80); }, {"menu", "menud"}},
  };
  for (const Case& c : cases) {
    for (const double afterMs : {0.0, kFrame, 200.0, 380.0}) {
      auto h = gameWithLives(1, true);
      h->clearTrace();
      c.leave(*h);
      if (::testing::Test::HasFatalFailure()) return;
      h->clearTrace();
      h->wait(afterMs);
      h->back();
      h->wait(1500);
      EXPECT_EQ(h->entered(), c.entered) << "back " << afterMs << " ms after the " << c.how;
      EXPECT_FALSE(h->exited()) << "back " << afterMs << " ms after the " << c.how;
      if (h->scene() == "maingame") {
        EXPECT_EQ(h->app->stateJson()["game"]["n"]["ispaused"], 1)
            << "back " << afterMs << " ms after the " << c.how;
      }
    }
  }
}

// Once the next screen has come in, the back key is its own again.
TEST(LeavingTest, BackKeyActsAgainOnceTheNextScreenIsIn) {
  auto h = gameWithLives(1, true);
  loseLastLife(*h);
  h->wait(600);
  ASSERT_EQ(h->scene(), "gameover");
  ASSERT_FALSE(h->platform->scenes().changing());
  h->clearTrace();
  h->back();
  h->wait(600);
  EXPECT_EQ(h->entered(), std::vector<std::string>{"menu"});
}

// The pause menu slides in and out over 600 ms; its buttons pass under a finger that stays
// where it tapped. A tap there during a slide is not taken by whatever button is passing.
TEST(LeavingTest, SlidingPauseMenuTakesNoTap) {
  struct Case {
    const char* what;
    bool resume;  // the menu slides out after a resume, in after a pause
  };
  for (const Case& c : {Case{"resume", true}, Case{"pause", false}}) {
    for (double gapMs = 20; gapMs < 600; gapMs += 40) {
      for (const double dx : {-80.0, 0.0, 80.0}) {
        auto h = gameWithLives(3, true);
        h->wait(2000);
        h->clearTrace();
        const double cx = h->platform->area().W / 2, cy = h->platform->area().H / 2;
        std::string taps = tapAt(20, 20);
        if (c.resume) taps += "wait 700\n" + tapAt(cx, cy);
        h->script(taps + "wait " + std::to_string(gapMs) + "\n" + tapAt(cx + dx, cy));
        h->wait(1500);
        const auto n = h->app->stateJson()["game"]["n"];
        const std::string where = std::string("a tap ") + std::to_string(gapMs) + " ms after " +
                                  c.what + " at dx " + std::to_string(dx);
        EXPECT_EQ(h->scene(), "maingame") << where;
        EXPECT_TRUE(h->entered().empty()) << where << " left the game";
        if (h->scene() == "maingame") {
          EXPECT_EQ(n["ispaused"], c.resume ? 0 : 1) << where;
        }
      }
    }
  }
}

// A record edited behind a verified run is found as a screen's module loads it: the app ends
// there, and the screen asked for is neither built nor entered, nor does its music start.
TEST(LeavingTest, CheatFoundWhileAScreenLoadsEndsTheAppThere) {
  for (const char* target : {"maingame", "menud", "gameover"})
    for (const double fadeMs : {0, 400}) {
      SCOPED_TRACE(std::string(target) + " with a fade of " + std::to_string(fadeMs));
      TempDir docs;
      {
        Harness first({.documents = &docs});
        first.launch();
      }
      Harness h({.documents = &docs});
      h.launch();
      ASSERT_EQ(h.app->adt.digest.firstlaunch, 1) << "a verified run";
      ASSERT_FALSE(h.platform->scenes().loaded(target));
      docs.write("chkftl2.hl1", R"({"obtokens":5000,"direction":"rtl"})");
      h.clearTrace();
      h.app->gotoScene(target, fadeMs);
      h.wait(1000);
      EXPECT_TRUE(h.exited()) << target;
      const auto lines = h.console();
      ASSERT_FALSE(lines.empty()) << target;
      EXPECT_EQ(lines.back(), "YOU CHEATED. ~load") << target << ": nothing more is said";
      EXPECT_TRUE(h.entered().empty()) << target << " was entered";
      EXPECT_TRUE(h.events("sound").empty()) << target << " played " << h.events("sound")[0];
      EXPECT_FALSE(h.platform->scenes().hasView(target)) << target << " was built";
    }
}

}  // namespace
}  // namespace vexil::testing
