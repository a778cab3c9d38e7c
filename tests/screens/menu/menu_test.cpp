/*
 * Launches the whole app on a temporary documents directory and checks where the menu's controls
 * lead and what they leave behind. The harnesses share that directory, so one run hands state to
 * the next through the saved files. A test edits the progress record if it needs to, launches into
 * the menu, drives it by script lines or the back key, and reads the result from the scene, the
 * event trace or the file.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frame/storage/records.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// A returning player on the menu: a first run, then a second one that lands on the menu.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      Harness first({.documents = &docs});
      first.launch();
    }
    // An empty change: what counts is the second launch, after the first harness has closed at the
    // end of its block.
    edit([](json&) {});
  }
  // Changes the progress record between runs, keeping its digest genuine.
  template <class F>
  void edit(F f) {
    Harness h({.documents = &docs});
    h.launch();
    // Starts from the values the launched app holds, so fields that f leaves alone keep them.
    json p = ProgressRecord{h.app->data}.toJson();
    f(p);
    h.app->storage.saveTable(p, "chkftl2.hl1");
  }
  std::unique_ptr<Harness> onMenu() {
    auto h = std::make_unique<Harness>(Harness::Setup{.documents = &docs});
    h->launch();
    EXPECT_EQ(h->scene(), "menu");
    h->wait(1000);  // past the slide-in and the 760 ms reveal
    h->clearTrace();
    return h;
  }
  int press(Harness& h, const std::string& label) { return h.script("press " + label + "\n"); }
  json progress() { return json::parse(*docs.read("chkftl2.hl1")); }
  TempDir docs;
};

// Exactly one game played leads to the lesson; both 0 and 2 go straight to the game.
TEST_F(MenuTest, StartGameGoesToTheGameOrToTheTeleportLesson) {
  struct Case {
    int gamesplayed;
    const char* scene;
  };
  for (const Case& c : {Case{0, "maingame"}, Case{1, "initial7"}, Case{2, "maingame"}}) {
    edit([&](json& p) { p["gamesplayed"] = c.gamesplayed; });
    auto h = onMenu();
    // Set to 1 first, so that the 0 expected below can only come from the press.
    h->app->sfx.backgroundplay = 1;
    ASSERT_EQ(press(*h, "Start Game"), 0) << h->scriptErrors;
    EXPECT_EQ(h->app->sfx.backgroundplay, 0);
    h->wait(500);
    EXPECT_EQ(h->scene(), c.scene) << "gamesplayed " << c.gamesplayed;
  }
}

// The first tap saves visitedstore, which the second launch reads back from disk, so its tap skips
// the introductory pages. The right tab gives option 1 and the left one 0.
TEST_F(MenuTest, FirstTokenTapShowsTheStorePagesThenTheStoreOnThatTab) {
  auto h = onMenu();
  const double W = h->platform->area().W, H = h->platform->area().H;
  h->script("tap " + std::to_string(W - 60) + " " + std::to_string(H - 20) + "\nwait 500\n");
  EXPECT_EQ(h->scene(), "initial4");
  EXPECT_EQ(progress()["visitedstore"], 1);
  EXPECT_EQ(h->app->adt.option, 1);
  auto again = onMenu();
  again->script("tap 60 " + std::to_string(H - 20) + "\nwait 500\n");
  EXPECT_EQ(again->scene(), "buystuff");
  EXPECT_EQ(again->app->adt.option, 0);
}

TEST_F(MenuTest, FadesAndTheLateIcons) {
  struct Case {
    const char* how;
    const char* scene;
    double fade;
  };
  const Case cases[] = {{"press High Scores", "highscores", 400},
                        {"tap 20 -20", "info", 400},
                        {"tap -20 -20", "achievements", 200}};
  for (const Case& c : cases) {
    auto h = onMenu();
    std::string how = c.how;
    const double W = h->platform->area().W, H = h->platform->area().H;
    // Icon taps are given from the bottom corners.
    if (how == "tap 20 -20") how = "tap 20 " + std::to_string(H - 20);
    if (how == "tap -20 -20") how = "tap " + std::to_string(W - 20) + " " + std::to_string(H - 20);
    // Taken before the tap, so the scene event's time minus this is the fade. With 34 ms of
    // tolerance, a 400 ms fade passes from 366 to 434 ms.
    const double at = h->platform->now();
    ASSERT_EQ(h->script(how + "\nwait 600\n"), 0) << h->scriptErrors;
    ASSERT_EQ(h->entered(), std::vector<std::string>{c.scene}) << how;
    EXPECT_NEAR(double(h->events("scene")[0]["t"]) - at, c.fade, 34) << how;
  }
  // Before the icons are revealed their taps do nothing.
  Harness early({.documents = &docs});
  // Skips onMenu and its one-second wait, so the tap lands before the reveal.
  early.launch();
  early.clearTrace();
  early.script("tap 20 " + std::to_string(early.platform->area().H - 20) + "\nwait 600\n");
  EXPECT_EQ(early.scene(), "menu");
}

TEST_F(MenuTest, QuitConfirmation) {
  auto h = onMenu();
  h->back();
  h->wait(50);
  EXPECT_EQ(h->scene(), "menud") << "the quit confirmation comes at once";
  h->wait(500);
  // The trace keeps growing, so this count marks where the sounds of the confirmation's controls
  // begin.
  const auto clicksBefore = h->events("sound").size();
  ASSERT_EQ(press(*h, "No"), 0) << h->scriptErrors;
  h->wait(500);
  EXPECT_EQ(h->scene(), "menu");
  EXPECT_EQ(h->entered().back(), "menu");
  for (size_t i = clicksBefore; i < h->events("sound").size(); ++i)
    EXPECT_NE(h->events("sound")[i]["file"], "audio/sidestick01.mp3")
        << "no control of the quit confirmation clicks";
  h->wait(1000);
  h->back();
  h->wait(500);
  h->back();
  h->wait(500);
  EXPECT_EQ(h->scene(), "menu") << "the back key on the confirmation means No";
  h->back();
  h->wait(500);
  ASSERT_EQ(press(*h, "Yes"), 0) << h->scriptErrors;
  EXPECT_TRUE(h->exited());
}

TEST_F(MenuTest, LogsInToTheGameServiceWhenItsModuleLoads) {
  edit([](json& p) { p["gcopened"] = true; });
  auto h = onMenu();
  EXPECT_EQ(progress()["gcopened"], false) << "the login's answer clears gcopened";
  Harness android({.device = {.platform = "android"}, .documents = &docs});
  // Launched directly because onMenu clears the trace, and with it the calls made during launch.
  android.launch();
  std::vector<std::string> calls;
  for (const auto& e : android.events("gameservice")) calls.push_back(e["call"]);
  EXPECT_EQ(calls, (std::vector<std::string>{"init", "login", "loadLocalPlayer"}));
}

}  // namespace
}  // namespace vexil::testing
