#include "screens/game/maingame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

struct Tiers {
  int ob1 = 1, ob2 = 1, ob3 = 1;
  int obtokens = 0;
  std::string direction = "rtl";
};

// A game on an iPhone (60 frames a second), started from a fresh player with some tiers.
class GameTest : public ::testing::Test {
 protected:
  void start(Tiers t = Tiers{}) {
    h = std::make_unique<Harness>(Harness::Setup{
        .device = {.platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136}});
    h->launch();
    h->app->data.ob1tier = t.ob1;
    h->app->data.ob2tier = t.ob2;
    h->app->data.ob3tier = t.ob3;
    h->app->data.obtokens = t.obtokens;
    h->app->data.direction = t.direction;
    h->app->saveData();
    h->app->gotoScene("maingame", 0);
    h->clearTrace();
    stepFrame();
    ASSERT_EQ(h->scene(), "maingame");
    t0 = h->platform->now();
    game = dynamic_cast<MainGame*>(h->platform->scenes().scene("maingame"));
    ASSERT_NE(game, nullptr);
  }
  plat::DisplayPtr ball() { return named(*h->platform, "ball"); }
  // Puts the ball where nothing reaches it, for tests of what flies around it.
  void parkBall() { ball()->setPosition(-100000, -100000); }
  void stepFrame() { h->wait(1000.0 / 60); }
  // Runs until ms after the game's creation.
  void until(double ms) { h->wait(t0 + ms - h->platform->now() + 1e-6); }
  SeenObstacle ob(const std::string& name) {
    for (const auto& o : obstacles(*h->app))
      if (o.name == name) return o;
    throw std::logic_error("no obstacle " + name);
  }
  plat::Vec2 velocity(const plat::DisplayObject& o) {
    return game->physics().world().linearVelocity(game->physics().bodyOf(o));
  }
  json gameState() { return h->app->stateJson()["game"]; }
  struct Progress {
    int round, stage, cyc;
  };
  Progress progression() {
    const json g = gameState();
    return {g["round"], g["stage"], g["cyc"]};
  }
  double W() { return h->platform->area().W; }
  double H() { return h->platform->area().H; }

  std::unique_ptr<Harness> h;
  MainGame* game = nullptr;
  double t0 = 0;
};

TEST_F(GameTest, TimelineOfAnUntouchedGame) {
  start();
  const auto p2 = ob("pentagon2");
  auto topBarY = [&] {
    const json objects = h->app->stateJson()["objects"];
    for (const auto& o : objects)
      if (o.value("image", "").rfind("images/lightbutton", 0) == 0 && o["width"] == W() &&
          o["y"] < 100)
        return double(o["y"]);
    return -1000.0;
  };
  until(249);
  EXPECT_LT(topBarY(), -600) << "the display is still off the top";
  EXPECT_FALSE(p2.image->visible());
  until(751);
  EXPECT_DOUBLE_EQ(topBarY(), 20) << "the display has slid in by 750 ms";
  EXPECT_EQ(h->app->adt.score, 0);
  until(799);
  EXPECT_FALSE(p2.image->visible()) << "nothing flies before 800 ms";
  until(800);
  EXPECT_TRUE(p2.image->visible()) << "pentagon2 is launched at 800 ms";
  stepFrame();
  EXPECT_LT(velocity(*p2.image).x, 0) << "and flies from right to left";
  until(1000);
  EXPECT_EQ(h->app->adt.score, 1) << "the first point comes 250 ms after scoring starts";
  for (const char* name : {"cratea", "cratea2", "pentagon", "triangle", "triangle2", "crateb"})
    EXPECT_FALSE(ob(name).image->visible()) << name << " waits for its round";
  const json g = gameState();
  EXPECT_EQ(g["round"], 1);
  EXPECT_EQ(g["n"]["obsactivated"], 1);
  std::set<std::string> timers;
  for (const auto& k : g["timers"]["timers"]) timers.insert(k);
  for (const char* k :
       {"chkprogress", "initiateobs", "initiatetimer", "initiatetimer2", "nobcheck", "mbo4"})
    EXPECT_TRUE(timers.count(k)) << k;
  // The ball, the eight obstacles, a ball for each power-up and the frenzy's three tokens.
  EXPECT_EQ(g["bodies"].size(), 9 + powerUpTable().size() + 3);
}

// Each round's obstacle is launched at the first launch-check tick after the round begins,
// and the game passes through all 22 steps, with their breathers, to round 9.
TEST_F(GameTest, ProgressesThroughTheStepsToRoundNine) {
  start();
  parkBall();
  struct Seen {
    int round, stage;
    double at;
  };
  std::vector<Seen> changes;
  std::map<std::string, double> launchedAt;
  int lastRound = 1, lastStage = 1;
  for (int f = 0; f < 60 * 60 * 15 && lastRound < 9; ++f) {
    stepFrame();
    const Progress p = progression();
    if (p.round != lastRound || p.stage != lastStage) {
      changes.push_back({p.round, p.stage, h->platform->now()});
      EXPECT_EQ(p.cyc, 1) << "a new stage starts at cycle 1";
      lastRound = p.round;
      lastStage = p.stage;
    }
    for (const auto& o : obstacles(*h->app))
      if (o.image->visible() && !launchedAt.count(o.name)) launchedAt[o.name] = h->platform->now();
  }
  const std::vector<std::pair<int, int>> want = {
      {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 1}, {4, 2}, {4, 3}, {5, 1}, {5, 2},
      {5, 3}, {6, 1}, {6, 2}, {6, 3}, {7, 1}, {7, 2}, {7, 3}, {8, 1}, {8, 2}, {8, 3}, {9, 1}};
  ASSERT_EQ(changes.size(), want.size()) << "reached round " << lastRound;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(changes[i].round, want[i].first) << "step " << i;
    EXPECT_EQ(changes[i].stage, want[i].second) << "step " << i;
  }
  // The obstacle of round k is launched within one 100 ms tick of the round's start.
  const char* byRound[] = {"cratea",  "triangle2", "triangle", "pentagon",
                           "cratea2", "crateb",    "crateb2"};
  for (int k = 2; k <= 8; ++k) {
    double roundAt = 0;
    for (const auto& c : changes)
      if (c.round == k && c.stage == 1) roundAt = c.at;
    const double at = launchedAt[byRound[k - 2]];
    EXPECT_GE(at, roundAt) << byRound[k - 2];
    EXPECT_LE(at - roundAt, 100 + 17) << byRound[k - 2];
  }
  for (const auto& o : obstacles(*h->app)) EXPECT_TRUE(o.image->visible()) << o.name;
  // Round 9 is final.
  h->wait(30000);
  EXPECT_EQ(progression().round, 9);
  EXPECT_EQ(progression().stage, 1);
}

TEST_F(GameTest, EveryRecycleComesBackAtTheLaunchEdgeAndEarnsAToken) {
  start({.obtokens = 100});
  parkBall();
  std::map<std::string, plat::Point> last;  // where each obstacle was in the last frame
  int recycles = 0, tokensBefore = h->app->data.obtokens;
  for (int f = 0; f < 60 * 90; ++f) {
    stepFrame();
    for (const auto& o : obstacles(*h->app)) {
      const plat::Point p = o.image->localToContent(0, 0);
      // Nothing flies 50 px in a frame: a jump that long is a recycle.
      if (last.count(o.name) && std::hypot(p.x - last[o.name].x, p.y - last[o.name].y) > 50) {
        ++recycles;
        EXPECT_NEAR(p.x, W() + 60, 20) << o.name << " recycled at the launch x";
      }
      last[o.name] = p;
    }
  }
  EXPECT_GT(recycles, 10);
  EXPECT_EQ(h->app->data.obtokens - tokensBefore, recycles);
  EXPECT_EQ(h->app->adt.curobs, recycles);
  const json saved = json::parse(*h->docs().read("chkftl2.hl1"));
  EXPECT_EQ(saved["obtokens"], h->app->data.obtokens) << "each token is saved at once";
}

TEST_F(GameTest, StuckObstaclesAreKicked) {
  start();
  parkBall();
  until(900);
  const auto p2 = ob("pentagon2");
  auto& w = game->physics().world();
  w.setLinearVelocity(game->physics().bodyOf(*p2.image), {0, 0});
  h->wait(700);  // one stuck check and its 100 ms
  const plat::Vec2 v = velocity(*p2.image);
  EXPECT_GT(std::abs(v.x) + std::abs(v.y), 1) << "a still obstacle gets a fresh push";
}

// The ball waits above the first obstacle's reach: launched at 800 ms 80 from the middle at
// most, at most 40 px/s up, it stays below y 150 until this test ends, whatever the seed.
TEST_F(GameTest, TeleportChargesTenTokensExceptOnTheBallsCentre) {
  start({.obtokens = 25});
  until(1000);
  h->clearTrace();
  ASSERT_EQ(h->script("doubletap 200 70\n"), 0) << h->scriptErrors;
  EXPECT_EQ(h->app->data.obtokens, 15);
  EXPECT_DOUBLE_EQ(ball()->x(), 200);
  EXPECT_DOUBLE_EQ(ball()->y(), 70);
  EXPECT_EQ(h->app->adt.ballLeftAlone, 0);
  EXPECT_EQ(json::parse(*h->docs().read("chkftl2.hl1"))["obtokens"], 15);
  h->wait(100);  // the ball sits still; its centre is exactly the last tap
  ASSERT_EQ(h->script("doubletap 200 70\n"), 0);
  EXPECT_EQ(h->app->data.obtokens, 15) << "a tap on the very centre costs nothing";
  h->wait(500);
  EXPECT_EQ(h->app->adt.ballLeftAlone, 1) << "nm is back 500 ms after a teleport";
  bool clicked = false;
  for (const auto& e : h->events("sound"))
    clicked |= e.value("file", "") == "audio/sidestick01.mp3";
  EXPECT_TRUE(clicked);
  // Below ten tokens a double tap only clicks. Any point but the centre also lands
  // beyond the side wall: teleports are not clamped.
  h->app->data.obtokens = 9;
  ASSERT_EQ(h->script("doubletap 5 100\n"), 0);
  EXPECT_EQ(h->app->data.obtokens, 9);
  EXPECT_DOUBLE_EQ(ball()->x(), 200);
  h->app->data.obtokens = 20;
  ASSERT_EQ(h->script("wait 500\ndoubletap 5 100\n"), 0);
  EXPECT_DOUBLE_EQ(ball()->x(), 5);
}

// All before the first obstacle flies, so nothing hits the ball meanwhile.
TEST_F(GameTest, DragIsClampedToTheField) {
  start();
  until(100);
  const double r = ball()->width() / 2;
  const double bx = ball()->x(), by = ball()->y();
  struct Case {
    double inside_x, inside_y;  // a move still over the field's drag area, past the clamp
    double far_x, far_y;        // then far beyond the edge, where moves no longer arrive
    double x, y;                // where the ball stops (-1: not checked)
  };
  const Case cases[] = {
      {bx - (bx - 12), by, -2000, by, r, -1},
      {W() - 12, by, W() + 2000, by, W() - r, -1},
      {bx, 5, bx, -2000, -1, 40 + r},
      {bx, H() - 5, bx, H() + 2000, -1, H() - 40 - r},
  };
  for (const Case& c : cases) {
    ball()->setPosition(bx, by);
    auto pt = [](double x, double y) { return std::to_string(x) + " " + std::to_string(y); };
    const std::string script =
        "touch began " + pt(bx, by) + "\ntouch moved " + pt(c.inside_x, c.inside_y) +
        "\ntouch moved " + pt(c.far_x, c.far_y) + "\ntouch ended " + pt(c.far_x, c.far_y) + "\n";
    ASSERT_EQ(h->script(script), 0) << h->scriptErrors;
    if (c.x >= 0) {
      EXPECT_NEAR(ball()->x(), c.x, 1e-9) << script;
    }
    if (c.y >= 0) {
      EXPECT_NEAR(ball()->y(), c.y, 1e-9) << script;
    }
    EXPECT_EQ(h->app->adt.ballLeftAlone, 0)
        << "a finger lifted outside the field does not end the drag";
    ASSERT_EQ(h->script("touch began 160 300\ntouch ended 160 300\n"), 0);
    EXPECT_EQ(h->app->adt.ballLeftAlone, 1) << "a later touch on the field ends it";
  }
  // A drag from the score text on the top bar moves the ball; one from the outer column not.
  ball()->setPosition(100, 200);
  ASSERT_EQ(h->script("touch began " + std::to_string(W() / 2) + " 20\ntouch moved " +
                      std::to_string(W() / 2 + 30) + " 60\ntouch ended " +
                      std::to_string(W() / 2 + 30) + " 60\n"),
            0);
  EXPECT_NEAR(ball()->x(), 130, 1e-9);
  ASSERT_EQ(h->script("touch began 5 300\ntouch moved 60 300\ntouch ended 60 300\n"), 0);
  EXPECT_NEAR(ball()->x(), 130, 1e-9);
  EXPECT_LT(h->platform->now() - t0, 800) << "the drags must be over before obstacles fly";
}

// Real touch: each finger is its own touch. The finger that took the ball keeps it; another
// on the field moves nothing, and one on the pause button pauses meanwhile.
TEST_F(GameTest, ASecondFingerLeavesTheDragToTheFirst) {
  start();
  until(100);
  ball()->setPosition(160, 300);
  ASSERT_EQ(h->script("touch began 160 320 1\n"
                      "touch began 250 200 2\n"
                      "touch moved 150 220 2\n"
                      "touch moved 180 340 1\n"),
            0)
      << h->scriptErrors;
  EXPECT_NEAR(ball()->x(), 180, 1e-9) << "the ball keeps the first finger's offset";
  EXPECT_NEAR(ball()->y(), 320, 1e-9);
  ASSERT_EQ(h->script("touch ended 150 220 2\ntouch moved 190 350 1\n"), 0);
  EXPECT_EQ(h->app->adt.ballLeftAlone, 0)
      << "the second finger's lift does not end the first one's drag";
  EXPECT_NEAR(ball()->x(), 190, 1e-9);
  // A drag as a whole with its own id, while finger 1 still holds the ball.
  ASSERT_EQ(h->script("drag 250 400 100 400 100 3\n"), 0);
  EXPECT_NEAR(ball()->x(), 190, 1e-9);
  ASSERT_EQ(h->script("touch ended 190 350 1\n"), 0);
  EXPECT_EQ(h->app->adt.ballLeftAlone, 1);
  ASSERT_EQ(h->script("drag 190 330 100 330 100 3\n"), 0);
  EXPECT_NEAR(ball()->x(), 100, 1e-9) << "a new finger takes the ball once the first is up";

  until(700);
  ASSERT_EQ(h->script("touch began 100 330 4\nwait 50\ntap 20 20\nwait 50\n"), 0);
  EXPECT_EQ(gameState()["n"]["ispaused"], 1) << "a tap beside a held ball reaches the button";
}

TEST_F(GameTest, SizesFollowTheTiers) {
  struct Case {
    int tier;
    double r;
  };
  for (const Case& c :
       {Case{1, 27.04}, Case{2, 25.44}, Case{3, 24.37}, Case{5, 22.93}, Case{10, 20.94}}) {
    start({.ob1 = c.tier, .ob2 = c.tier});
    EXPECT_NEAR(ball()->width() / 2, c.r, 0.005) << "tier " << c.tier;
    EXPECT_NEAR(ball()->width(), 2 * c.r, 0.01);
    const double s = obstacleScale(c.tier);
    for (const RosterEntry& r : kRoster)
      EXPECT_NEAR(ob(r.name).image->width(), 2 * r.baseHalfSize * s, 1e-9) << r.name;
    // The body is 3 px smaller than the picture and of the immovable first-ball density.
    const double m = game->physics().world().mass(game->physics().bodyOf(*ball()));
    const double rm = (c.r - 3) / 60;
    EXPECT_NEAR(m / (M_PI * rm * rm), 1e11, 1e11 * 0.01);
  }
}

TEST_F(GameTest, LeftToRightMirrorsTheField) {
  start({.direction = "ltr"});
  EXPECT_NEAR(ball()->x(), W() - 0.104 * W(), 1e-9);
  for (const auto& o : obstacles(*h->app)) EXPECT_DOUBLE_EQ(o.image->x(), -60) << o.name;
  until(900);
  EXPECT_GT(velocity(*ob("pentagon2").image).x, 0);
}

// Every motion tier draws exactly the pushes of its table, normal and slowed.
TEST_F(GameTest, MotionDrawsFollowTheirTable) {
  struct Case {
    int ob2;
    std::set<double> nx, ny, sx, sy;
  };
  const Case cases[] = {
      {1, {-10, -9, -8, -7, -6, -5, -4}, {-1.5, -1, 0, 1, 1.5}, {-2, -1}, {-1, 0, 1}},
      {2, {-9, -8, -7, -6, -5, -4, -3}, {-1, 0, 1}, {-1}, {0}},
      {3, {-8, -7, -6, -5, -4, -3}, {-1, 0, 1}, {-1}, {0}},
      {4, {-7, -6, -5, -4, -3}, {-1, 0, 1}, {-1}, {0}},
      {5, {-7, -6, -5, -4, -3}, {-1, 0, 1}, {-1}, {0}},
      {6, {-5, -4, -3, -2}, {-0.25, 0.25}, {-1, 0}, {-0.25, 0.25}},
      {12, {-5, -4, -3, -2}, {-0.25, 0.25}, {-1, 0}, {-0.25, 0.25}},
  };
  const auto slowDown = findPowerUp("slowob")->make();
  for (const Case& c : cases) {
    // A right-to-left game's draws at its start, before anything flies.
    plat::Random random(1);
    PlayState n;
    Motion mo;
    setMotionTier(mo, c.ob2, n.exprs);
    std::set<double> nx, ny, sx, sy, spin, randy;
    for (int i = 0; i < 4000; ++i) {
      drawMotion(random, true, n, mo);
      nx.insert(mo.randmovex);
      ny.insert(mo.randmovey);
      spin.insert(mo.randang);
      randy.insert(mo.randy);
    }
    n.obsslowed = n.obsactivated;
    int zeros = 0;
    for (int i = 0; i < 4000; ++i) {
      drawMotion(random, true, n, mo, slowDown.get());
      sx.insert(mo.randmovex);
      sy.insert(mo.randmovey);
      zeros += mo.randmovex == 0;
    }
    EXPECT_EQ(nx, c.nx) << "normal x, ob2tier " << c.ob2;
    EXPECT_EQ(ny, c.ny) << "normal y, ob2tier " << c.ob2;
    EXPECT_EQ(sx, c.sx) << "slow x, ob2tier " << c.ob2;
    EXPECT_EQ(sy, c.sy) << "slow y, ob2tier " << c.ob2;
    EXPECT_EQ(spin.size(), 100u);
    EXPECT_EQ(*spin.begin(), 1);
    EXPECT_EQ(randy.size(), 111u);
    if (c.ob2 >= 6) {
      EXPECT_NEAR(zeros / 4000.0, 0.25, 0.03) << "a zero push after the re-draw";
    }
  }
}

TEST_F(GameTest, SkipDrawsCountUpAndKeepThePush) {
  start();
  until(900);
  ASSERT_EQ(gameState()["n"]["obsactivated"], 1);
  // The slow-down begins with one obstacle flying: its push stands through the first draw.
  plat::Random random(1);
  PlayState n;
  n.obsactivated = 1;
  Motion mo;
  setMotionTier(mo, 1, n.exprs);
  drawMotion(random, true, n, mo);
  const double x = mo.randmovex;
  n.obsslowed = 0;
  drawMotion(random, true, n, mo, findPowerUp("slowob")->make().get());
  EXPECT_EQ(n.obsslowed, 1);
  EXPECT_EQ(mo.randmovex, x) << "a skip draw keeps the last push";
}

}  // namespace
}  // namespace vexil::testing
