// Whole games on the virtual clock: power-ups, lives, the end of a game, pausing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "screens/game/maingame.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

struct GameSetup {
  int ob3 = 1;
  int time1 = 1, time2 = 1, time3 = 1;
  int timeplayed = 0;
  int conob = 0;
};

// Games on an iPhone (60 frames a second) for one player, who may play several in a row.
class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h = std::make_unique<Harness>(Harness::Setup{
        .device = {.platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136}});
    h->launch();
  }
  void newGame(GameSetup s = GameSetup{}) {
    auto& d = h->app->data;
    d.ob3tier = s.ob3;
    d.time1tier = s.time1;
    d.time2tier = s.time2;
    d.time3tier = s.time3;
    d.timeplayed = s.timeplayed;
    d.gamesplayed = 5;
    h->app->saveData();
    h->app->gotoScene("maingame", 0);
    h->wait(17);
    ASSERT_EQ(h->scene(), "maingame");
    t0 = h->platform->now();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) h->wait(1000.0 / 60);
  }
  void until(double ms) { h->wait(t0 + ms - h->platform->now() + 1e-6); }
  plat::DisplayPtr ball() { return named(*h->platform, "ball"); }
  std::array<plat::DisplayPtr, 3> flyTokens() {
    return {named(*h->platform, "flytime1"), named(*h->platform, "flytime2"),
            named(*h->platform, "flytime3")};
  }
  int n(const std::string& key) { return h->app->stateJson()["game"]["n"][key]; }
  nlohmann::json countdown() { return h->app->stateJson()["game"]["countdown"]; }
  std::shared_ptr<plat::Spokes> livesRing() { return spokes(*h->platform, 14); }
  std::shared_ptr<plat::Spokes> pie() { return spokes(*h->platform, 0.75 * h->platform->area().W); }
  // Puts the ball on top of an object of the field, so that they touch in the next step.
  void touch(const plat::DisplayObject& o) {
    if (ball()) ball()->setPosition(o.x(), o.y());
    frames(2);
  }
  // Steers a power-up ball far from everything else, the other ball included, and
  // collects it there.
  void collect(bool slow) {
    park();
    const auto b = named(*h->platform, slow ? "slowob" : "frenzyob");
    b->setPosition(3000, -3000);
    touch(*b);
  }
  void park() {
    if (ball()) ball()->setPosition(-100000, -100000);
  }
  SeenObstacle launched() {
    for (const auto& o : obstacles(*h->app))
      if (o.image->visible()) return o;
    throw std::logic_error("nothing launched");
  }
  // Collects a power-up and gives the time its countdown ran, in ms.
  double runPowerUp(bool slow) {
    collect(slow);
    frames(1);
    EXPECT_EQ(n("duringpowerup"), 1) << "collected";
    const double start = h->platform->now();
    park();
    while (n("duringpowerup") && h->platform->now() - start < 30000) frames(1);
    return h->platform->now() - start;
  }
  std::unique_ptr<Harness> h;
  double t0 = 0;
};

TEST_F(PlayTest, PowerUpDurationsByTier) {
  struct Case {
    int tier;
    double ms;
  };
  for (const Case& c : {Case{1, 5280}, Case{2, 7280}, Case{3, 9280}, Case{5, 11280}}) {
    newGame({.ob3 = 9, .time1 = c.tier, .time2 = c.tier});
    until(1100);
    EXPECT_NEAR(runPowerUp(true), c.ms, 40) << "slow-down at tier " << c.tier;
    EXPECT_EQ(n("duringslowob"), 0);
    EXPECT_EQ(pie(), nullptr) << "the pie goes with the countdown";
    frames(70);  // the ball may be collected again after 1000 ms
    EXPECT_NEAR(runPowerUp(false), c.ms, 40) << "frenzy at tier " << c.tier;
    frames(2);
    for (const auto& o : obstacles(*h->app)) {
      EXPECT_FALSE(o.ghost) << o.name << " solid again after the frenzy";
      EXPECT_DOUBLE_EQ(o.image->alpha(), 1);
    }
    h->app->gotoScene("menu", 0);
    h->wait(50);
  }
}

TEST_F(PlayTest, FrenzyMakesGhostsThatCostNothing) {
  newGame({.ob3 = 1});
  until(1100);
  collect(false);
  frames(3);
  ASSERT_EQ(n("duringfrenzyob"), 1);
  for (const auto& o : obstacles(*h->app)) {
    EXPECT_TRUE(o.ghost);
    EXPECT_DOUBLE_EQ(o.image->alpha(), 0.5);
  }
  for (const auto& t : flyTokens()) EXPECT_TRUE(t->visible()) << "tokens fly in";
  touch(*launched().image);
  frames(5);
  EXPECT_EQ(h->app->adt.curlives, 1) << "a ghost costs no life";
  EXPECT_EQ(h->scene(), "maingame");
  // A flying token is worth one time token, saved at once.
  park();
  frames(2);
  const int before = h->app->data.timetokens;
  const long long earned = h->app->adt.curtimes;
  touch(*flyTokens()[0]);
  park();
  EXPECT_EQ(h->app->data.timetokens, before + 1);
  EXPECT_EQ(json::parse(*h->docs().read("chkftl2.hl1"))["timetokens"], before + 1);
  EXPECT_EQ(h->app->adt.curtimes, earned + 1);
}

TEST_F(PlayTest, LivesRingAfterAHit) {
  newGame({.ob3 = 3});
  until(1000);
  ASSERT_NE(livesRing(), nullptr);
  EXPECT_EQ(livesRing()->split(), 1) << "full lives: the whole ring in the text colour";
  touch(*launched().image);
  EXPECT_EQ(h->app->adt.curlives, 2);
  EXPECT_EQ(livesRing()->split(), 120);
  const Theme& t = h->app->theme();
  EXPECT_DOUBLE_EQ(livesRing()->colorOf(119).r, t.other.r);
  EXPECT_DOUBLE_EQ(livesRing()->colorOf(120).r, t.text.r);
  // The replacement ball comes back at the start, blinking, and can be hit 100 ms later.
  frames(10);
  ASSERT_NE(ball(), nullptr);
  EXPECT_NEAR(ball()->x(), 0.104 * 320, 1e-3);
  touch(*launched().image);
  EXPECT_EQ(h->app->adt.curlives, 1);
}

TEST_F(PlayTest, TheFirstAwardAndTickAfterARespawnAreSkipped) {
  newGame({.ob3 = 5});
  until(3000);
  touch(*launched().image);
  frames(8);  // past the replacement's return to the start
  park();
  const long long score = h->app->adt.score;
  frames(12);
  EXPECT_EQ(h->app->adt.score, score) << "the score stands still after a respawn";
  EXPECT_EQ(n("readytoaddob"), 1);
  const long long tokens = h->app->data.obtokens;
  // Wait for the first recycle after the respawn.
  for (int f = 0; f < 60 * 60 && h->app->data.obtokens == tokens && n("readytoaddob") == 1; ++f) {
    frames(1);
    park();
  }
  ASSERT_EQ(n("readytoaddob"), 0) << "no recycle came within a minute";
  EXPECT_EQ(h->app->data.obtokens, tokens) << "the first recycle earns nothing";
  frames(60);
  EXPECT_GT(h->app->adt.score, score) << "scoring resumes";
}

TEST_F(PlayTest, LastLifeLostDuringASlowDownUnlocksA4ButAnEarlierOneDoesNot) {
  newGame({.ob3 = 2});
  until(1100);
  collect(true);
  frames(3);
  ASSERT_EQ(n("duringslowob"), 1);
  touch(*launched().image);
  EXPECT_EQ(n("duringslowob"), 0) << "a lost life ends the slow-down";
  EXPECT_EQ(pie(), nullptr);
  EXPECT_FALSE(h->app->ac.a[3]);
  frames(8);
  park();
  frames(70);
  collect(true);
  frames(3);
  ASSERT_EQ(n("duringslowob"), 1);
  touch(*launched().image);
  EXPECT_TRUE(h->app->ac.a[3]) << "a4: died during a slow-down";
  EXPECT_EQ(h->app->adt.curac, 4);
  h->wait(600);
  EXPECT_EQ(h->scene(), "achievementget");
  EXPECT_TRUE(json::parse(*h->docs().read("acs.ac1"))["a4"]);
}

TEST_F(PlayTest, ScoreOfExactlyAHundredUnlocksA2AndAThousandWinsTheNotice) {
  newGame();
  until(900);
  park();
  h->app->adt.score = 100;
  ball()->setPosition(100, 200);
  touch(*launched().image);
  EXPECT_TRUE(h->app->ac.a[1]);
  EXPECT_EQ(h->app->adt.curac, 2);
  h->wait(600);
  EXPECT_EQ(h->scene(), "achievementget");

  newGame();
  until(900);
  h->app->adt.score = 1000;
  touch(*launched().image);
  EXPECT_TRUE(h->app->ac.a[8]);
  EXPECT_EQ(h->app->adt.curac, 9) << "the last one unlocked is announced";
  h->wait(600);

  newGame();
  until(900);
  h->app->adt.curac = 0;
  h->app->adt.score = 101;
  touch(*launched().image);
  EXPECT_EQ(h->app->adt.curac, 0);
  h->wait(600);
  EXPECT_EQ(h->scene(), "gameover") << "nothing won: straight to the game over screen";
}

TEST_F(PlayTest, FiftyNinePlusOneSecondsAcrossTwoGamesEarnOneTimeToken) {
  newGame({.ob3 = 1, .timeplayed = 0});
  park();
  h->wait(59000 + 100);
  EXPECT_EQ(h->app->data.timeplayed, 59);
  EXPECT_EQ(h->app->adt.curtimes, 0);
  const int tokens = h->app->data.timetokens;
  h->app->gotoScene("menu", 0);
  h->wait(100);
  h->app->gotoScene("maingame", 0);
  h->wait(1100);
  EXPECT_EQ(h->app->data.timetokens, tokens + 1);
  EXPECT_EQ(h->app->data.timeplayed, 0);
  EXPECT_EQ(h->app->adt.curtimes, 1);
}

TEST_F(PlayTest, ConobReachesFiveAcrossGamesAndAFrenzyResetsIt) {
  for (int i = 0; i < 5; ++i) {
    newGame({.ob3 = 1});
    until(1100);
    collect(true);
    frames(3);
    EXPECT_EQ(n("conob"), i + 1) << "game " << i;
    touch(*launched().image);  // the game ends during the slow-down
    h->wait(600);
    EXPECT_EQ(h->app->ac.a[6], i == 4) << "a7 after " << i + 1 << " slow-downs in a row";
  }
  EXPECT_TRUE(h->app->ac.a[6]) << "a7: five slow-downs in a row";
  newGame({.ob3 = 1});
  until(1100);
  collect(false);
  frames(3);
  EXPECT_EQ(n("conob"), 0);
  EXPECT_EQ(n("contime"), 1);
}

TEST_F(PlayTest, PauseFreezesTheGameAndOnlyTheMenuResumesIt) {
  newGame({.ob3 = 3});
  until(1100);
  collect(true);
  park();
  frames(30);
  ASSERT_FALSE(countdown().is_null());
  h->script("tap 20 20\nwait 700\n");
  ASSERT_EQ(n("ispaused"), 1);
  const int left = countdown()["left"];
  const long long score = h->app->adt.score;
  h->wait(3000);
  EXPECT_EQ(countdown()["left"], left) << "the countdown is frozen";
  EXPECT_EQ(h->app->adt.score, score);
  h->back();
  h->script("suspend\nresume\nwait 500\n");
  EXPECT_EQ(n("ispaused"), 1) << "the back key and the background leave it paused";
  h->script("tap 160 284\nwait 700\n");
  EXPECT_EQ(n("ispaused"), 0) << "resume";
  h->wait(500);
  EXPECT_LT(countdown()["left"], left) << "the countdown runs again";
  // The back key pauses a running game; a stop from the pause menu leads to the menu.
  h->back();
  h->wait(700);
  EXPECT_EQ(n("ispaused"), 1);
  h->script("tap 80 284\nwait 600\n");
  EXPECT_EQ(h->scene(), "menu");
  EXPECT_EQ(h->app->adt.score, 0);
  // The screen (and its play state) outlives the game; the next one shows what leaving left.
  h->app->gotoScene("maingame", 0);
  h->wait(17);
  ASSERT_EQ(h->scene(), "maingame");
  EXPECT_EQ(n("ispaused"), 0) << "leaving resets the pause for the next game";
}

// A window that loses the focus is suspended as one in the background: the game pauses and
// stays paused when the focus comes back. Each way of going away and coming back is told to
// the app once, whichever comes first, and it comes back only when both are over.
TEST_F(PlayTest, LosingTheFocusSuspendsAsTheBackgroundDoes) {
  newGame({.ob3 = 3});
  until(1100);
  h->script("focus lost\n");
  EXPECT_EQ(n("ispaused"), 1);
  const long long score = h->app->adt.score;
  h->wait(3000);
  EXPECT_EQ(h->app->adt.score, score);
  h->script("focus gained\nwait 500\n");
  EXPECT_EQ(n("ispaused"), 1) << "as after the background, the player resumes";

  struct Case {
    const char* script;
    const char* told;  // S suspend, R resume
  };
  const Case cases[] = {
      {"focus lost\nfocus gained\n", "SR"},
      {"focus lost\nfocus lost\nfocus gained\nfocus gained\n", "SR"},
      {"focus lost\nsuspend\nresume\nfocus gained\n", "SR"},
      {"suspend\nfocus lost\nresume\nfocus gained\n", "SR"},
      {"focus lost\nsuspend\nfocus gained\nresume\n", "SR"},
      {"suspend\nresume\n", "SR"},
  };
  std::string told;
  const int listener = h->platform->systemEvents.add(
      [&](plat::SystemEvent e) { told += e == plat::SystemEvent::Suspend ? "S" : "R"; });
  for (const Case& c : cases) {
    told.clear();
    ASSERT_EQ(h->script(c.script), 0) << h->scriptErrors;
    EXPECT_EQ(told, c.told) << c.script;
  }
  h->platform->systemEvents.remove(listener);
}

// The app goes away while a screen gives way to a new game: the suspend reaches the screen
// being left, so the game that comes in must see for itself that the app is away. It comes in
// paused, whichever way the player started it, however the app went away and at whatever
// moment of the change; one that comes in after the app is back plays.
TEST_F(PlayTest, AGameStartedWhileTheAppIsAwayComesInPaused) {
  struct Way {
    const char* name;
    std::function<void()> ready;  // up to the moment before the player's tap
    const char* tap;
    std::vector<int> moments;  // ms from the tap to the app going away
  };
  // Every case starts from the menu, with three lives.
  auto from = [&](const char* scene) {
    h->app->gotoScene("menu", 0);
    h->wait(1500);
    h->app->data.ob3tier = 3;
    h->app->data.gamesplayed = 5;
    h->app->adt.curlives = 3;
    h->app->saveData();
    if (std::string(scene) != "menu") h->app->gotoScene(scene, 0);
    h->wait(1500);
  };
  const Way ways[] = {
      {"restart",
       [&] {
         from("maingame");
         h->script("tap 20 20\nwait 700\n");
       },
       "tap 240 284\n",
       {0, 100, 200, 300, 330, 500}},
      {"start game", [&] { from("menu"); }, "press Start Game\n", {0, 17, 33, 100}},
      {"play again", [&] { from("gameover"); }, "press Play Again\n", {0, 17, 33, 100}},
  };
  struct Away {
    const char* go;
    const char* back;
  };
  for (const Way& way : ways)
    for (const Away& away : {Away{"suspend\n", "resume\n"}, Away{"focus lost\n", "focus gained\n"}})
      for (int ms : way.moments) {
        SCOPED_TRACE(std::string(way.name) + ", " + away.go + " after " + std::to_string(ms) +
                     " ms");
        way.ready();
        ASSERT_EQ(h->script(std::string(way.tap) + "wait " + std::to_string(ms) + "\n" + away.go +
                            "wait 10000\n"),
                  0)
            << h->scriptErrors;
        EXPECT_EQ(h->scene(), "maingame") << "the new game played on while the app was away";
        if (h->scene() != "maingame") {
          h->script(away.back);
          continue;
        }
        EXPECT_EQ(n("ispaused"), 1);
        EXPECT_EQ(h->app->adt.curlives, 3);
        ASSERT_EQ(h->script(std::string(away.back) + "wait 500\n"), 0);
        EXPECT_EQ(n("ispaused"), 1) << "the player resumes it";
      }
  // Away and back before the game comes in: nothing stops it.
  ways[0].ready();
  ASSERT_EQ(h->script("tap 240 284\nsuspend\nwait 100\nresume\nwait 1500\n"), 0);
  EXPECT_EQ(h->scene(), "maingame");
  EXPECT_EQ(n("ispaused"), 0);
}

TEST_F(PlayTest, RestartFromThePauseMenuStartsAFreshGame) {
  newGame({.ob3 = 3});
  until(3000);
  h->script("tap 20 20\nwait 700\ntap 240 284\nwait 1200\n");
  EXPECT_EQ(h->scene(), "maingame");
  EXPECT_EQ(h->entered().back(), "maingame");
  EXPECT_EQ(h->app->adt.score, 0);
  EXPECT_EQ(h->app->adt.curlives, 3);
  EXPECT_EQ(n("ispaused"), 0);
}

}  // namespace
}  // namespace vexil::testing

namespace vexil::testing {
namespace {

// Rolls come every floor(10 / (tier + 1)^0.4 * 2500) ms from 2 s on; a ball can only set off
// on one of them. Each case plays until three have set off.
TEST_F(PlayTest, PowerUpBallsSetOffOnlyOnTheRolls) {
  struct Case {
    int tier;
    double interval;
  };
  for (const Case& c : {Case{1, 18946}, Case{2, 16109}, Case{6, 11478}}) {
    newGame({.ob3 = 1, .time3 = c.tier});
    park();
    int launches = 0;
    int lastCurfly = 0;
    for (int f = 0; f < 60 * 60 * 30 && launches < 3; ++f) {
      frames(1);
      park();
      const int curfly = n("curfly");
      if (curfly && !lastCurfly) {
        ++launches;
        const double since = h->platform->now() - t0 - 2000;
        const double k = std::round(since / c.interval);
        EXPECT_GE(k, 1) << "tier " << c.tier;
        EXPECT_NEAR(since, k * c.interval, 17) << "tier " << c.tier << ": a launch between rolls";
      }
      lastCurfly = curfly;
    }
    EXPECT_EQ(launches, 3) << "tier " << c.tier << ": too few in half an hour";
    h->app->gotoScene("menu", 0);
    h->wait(50);
  }
}

}  // namespace
}  // namespace vexil::testing
