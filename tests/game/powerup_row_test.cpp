// A power-up that comes in through one row of the table and this file: the freeze, which
// stops every obstacle where it is until its countdown ends.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "game/director.h"
#include "game/game.h"
#include "game/powerup.h"
#include "game/upgrades.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

struct Calls {
  int starts = 0, steps = 0, ends = 0;
};
Calls calls;

class Freeze : public PowerUp {
 public:
  void start() override {
    ++calls.starts;
    field().stopObstacles();
  }
  // The obstacles' checks still recycle and kick them: each tick holds them again.
  void step() override {
    ++calls.steps;
    field().stopObstacles();
  }
  void end() override {
    ++calls.ends;
    game().director.inPlaceRelaunch();
  }
};

PowerUpRow freezeRow() {
  return {.kind = "freezeob",
          .order = 3,
          .image = "spawnob",
          .activeField = "duringfreezeob",
          .streakField = "confreeze",
          .drawField = "randnum3",
          .restField = "freezeobbally",
          .flightTimer = "movefreezeob",
          .relistenTimer = "addfreezeoblistener",
          .endDelayMs = 4,
          .fixedMs = 2000,
          .make = [] { return std::unique_ptr<PowerUp>(new Freeze); }};
}

class PowerUpRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    powerUpTable().push_back(freezeRow());
    calls = {};
    h = std::make_unique<Harness>(Harness::Setup{
        .device = {.platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136}});
    h->launch();
    auto& d = h->app->data;
    d.ob3tier = 9;
    d.time3tier = 11;  // a roll every 9.3 s
    d.gamesplayed = 5;
    h->app->saveData();
    h->app->gotoScene("maingame", 0);
    h->wait(17);
    ASSERT_EQ(h->scene(), "maingame");
  }
  void TearDown() override {
    h.reset();
    powerUpTable().pop_back();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) h->wait(1000.0 / 60);
  }
  nlohmann::json state() { return gameState(*h->app); }
  nlohmann::json n() { return state()["n"]; }
  nlohmann::json body(const std::string& name) {
    const nlohmann::json s = state();
    for (const auto& b : s["bodies"])
      if (b["name"] == name) return b;
    return nullptr;
  }
  // Keeps the ball where nothing reaches it.
  void park() {
    if (auto b = named(*h->platform, "ball")) b->setPosition(-100000, -100000);
  }
  // Puts the ball on a power-up ball, far from the rest of the field, for the next step.
  void collect(const std::string& kind) {
    park();
    const auto b = named(*h->platform, kind);
    b->setPosition(3000, -3000);
    named(*h->platform, "ball")->setPosition(3000, -3000);
    frames(3);
    park();
  }
  bool obstaclesStill() {
    for (const auto& o : obstacles(*h->app))
      if (o.image->visible() && (body(o.name)["vx"] != 0 || body(o.name)["vy"] != 0)) return false;
    return true;
  }
  std::unique_ptr<Harness> h;
};

TEST_F(PowerUpRowTest, AThirdPowerUpFromOneRowIsRolledCollectedAndRunsItsCourse) {
  // Its fields and its ball are in the state line beside the other two.
  EXPECT_EQ(n()["duringfreezeob"], 0);
  EXPECT_TRUE(n().contains("freezeobbally"));
  EXPECT_TRUE(n().contains("duringslowob"));
  ASSERT_FALSE(body("freezeob").is_null());

  // The rolls send it across the field in its turn.
  bool launched = false;
  for (int f = 0; f < 60 * 600 && !launched; ++f) {
    frames(1);
    park();
    launched = body("freezeob")["vy"] != 0;
  }
  ASSERT_TRUE(launched) << "no roll launched the freeze in ten minutes";
  EXPECT_EQ(n()["curfly"], 1);
  ASSERT_TRUE(state()["timers"]["timers"].dump().find("movefreezeob") != std::string::npos);

  collect("freezeob");
  EXPECT_EQ(calls.starts, 1);
  EXPECT_EQ(n()["duringfreezeob"], 1);
  EXPECT_EQ(n()["duringpowerup"], 1);
  EXPECT_EQ(state()["countdown"]["kind"], "freezeob");
  EXPECT_EQ(state()["countdown"]["total"], 2000);
  frames(30);
  EXPECT_GT(calls.steps, 0);
  EXPECT_TRUE(obstaclesStill()) << "frozen where they are";
  EXPECT_EQ(calls.ends, 0);

  // 2000 ms of countdown: (ceil(2100 / 40) + 1) ticks of 80 ms.
  frames(60 * 4);
  EXPECT_EQ(calls.ends, 1);
  EXPECT_EQ(n()["duringfreezeob"], 0);
  EXPECT_TRUE(state()["countdown"].is_null());
  const int steps = calls.steps;
  frames(30);
  EXPECT_EQ(calls.steps, steps) << "no steps after the end";
  EXPECT_FALSE(obstaclesStill()) << "relaunched at its end";
  EXPECT_EQ(n()["confreeze"], 1);

  // The existing two still behave, and a collection of another kind breaks the freeze's run.
  frames(70);
  collect("slowob");
  EXPECT_EQ(n()["duringslowob"], 1);
  EXPECT_EQ(state()["countdown"]["kind"], "slowob");
  EXPECT_EQ(n()["conob"], 1);
  EXPECT_EQ(n()["confreeze"], 0);
  while (!state()["countdown"].is_null()) frames(1);
  frames(70);
  collect("frenzyob");
  EXPECT_EQ(n()["duringfrenzyob"], 1);
  for (const auto& o : obstacles(*h->app)) EXPECT_TRUE(o.ghost) << o.name;
  EXPECT_EQ(calls.starts, 1) << "the freeze ran once";
}

TEST_F(PowerUpRowTest, TheStoreSellsOnlyThePowerUpsWithAnUpgrade) {
  h->app->gotoScene("buystuff", 0);
  h->wait(1000);
  const auto prices = h->app->stateJson()["screen"]["prices"];
  EXPECT_TRUE(prices.contains("time1tier"));
  EXPECT_TRUE(prices.contains("time2tier"));
  EXPECT_EQ(prices.size(), upgradeTable().size()) << "the freeze has no tier to sell";
}

// The freeze's row comes and goes with the test, whatever the test's end.
struct WithFreezeRow {
  WithFreezeRow() { powerUpTable().push_back(freezeRow()); }
  ~WithFreezeRow() { powerUpTable().pop_back(); }
};

// One game with the freeze's row and one without, on the same seed and the same untouched
// field: the obstacles and the other rows' balls fly the same in every frame, and every part's
// stream has drawn as often. The freeze's ball crosses the field on its own rolls, and returns
// to rest before the next roll, so it keeps nobody's ball from flying.
TEST(PowerUpStreams, ANewRowLeavesEveryOtherRowsGameAsItWas) {
  const plat::DeviceInfo iPhone{
      .platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136};
  auto startGame = [&](Harness& h) {
    h.launch();
    h.app->data.ob3tier = 9;
    h.app->data.time3tier = 11;  // a roll every 9.3 s
    h.app->data.gamesplayed = 5;
    h.app->saveData();
    h.app->gotoScene("maingame", 0);
    h.wait(17);
    ASSERT_EQ(h.scene(), "maingame");
  };
  Harness plain({.device = iPhone});
  Harness with({.device = iPhone});
  ASSERT_NO_FATAL_FAILURE(startGame(plain));
  std::optional<WithFreezeRow> row(std::in_place);
  ASSERT_NO_FATAL_FAILURE(startGame(with));
  // Each game's table is read when its screen is made.
  row.reset();

  auto othersOf = [](const nlohmann::json& bodies) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& b : bodies)
      if (b["name"] != "freezeob") out.push_back(b);
    return out;
  };
  auto park = [](Harness& h) {
    if (auto b = named(*h.platform, "ball")) b->setPosition(-100000, -100000);
  };
  // Launches of each ball, counted when it starts to move.
  std::map<std::string, int> launches;
  std::map<std::string, bool> flying;
  int othersAfterFreeze = 0;
  for (int f = 0; f < 60 * 60 * 30; ++f) {
    for (Harness* h : {&plain, &with}) {
      park(*h);
      h->wait(1000.0 / 60);
    }
    const nlohmann::json seen = gameState(*with.app)["bodies"];
    for (const auto& b : seen) {
      const std::string name = b["name"];
      if (name != "slowob" && name != "frenzyob" && name != "freezeob") continue;
      const bool moving = b["vy"] != 0;
      if (moving && !flying[name]) {
        ++launches[name];
        if (name != "freezeob" && launches["freezeob"] > 0) ++othersAfterFreeze;
      }
      flying[name] = moving;
    }
    ASSERT_EQ(gameState(*plain.app)["bodies"], othersOf(seen)) << "frame " << f;
    if (othersAfterFreeze >= 2 && launches["slowob"] > 0 && launches["frenzyob"] > 0) break;
  }
  ASSERT_GT(launches["freezeob"], 0) << "the freeze never flew in half an hour";
  ASSERT_GE(othersAfterFreeze, 2) << "the other balls flew too seldom after the freeze";
  EXPECT_GT(launches["slowob"], 0);
  EXPECT_GT(launches["frenzyob"], 0);
  for (const char* part :
       {"obstacles", "director", "powerups", "powerup slowob", "powerup frenzyob"}) {
    plat::Random a = plain.platform->random(part), b = with.platform->random(part);
    EXPECT_EQ(a.next(), b.next()) << part << " has drawn a different number of times";
  }
}

}  // namespace
}  // namespace vexil::testing
