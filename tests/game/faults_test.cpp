// Faults a player met on the game screen, each shown by the smallest game that has it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "screens/game/maingame.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

const plat::DeviceInfo kIPhone{
    .platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136};
// Any device that is not an Apple one runs at 30 frames a second.
const plat::DeviceInfo kAndroid{
    .platform = "android", .model = "Pixel", .screenW = 640, .screenH = 1136};

struct Game {
  plat::DeviceInfo device = kIPhone;
  int ob3 = 1;
  int obtokens = 0;
  std::uint64_t seed = 1;
};

class FaultTest : public ::testing::Test {
 protected:
  void start(Game s = Game{}) {
    h = std::make_unique<Harness>(Harness::Setup{.device = s.device, .seed = s.seed});
    h->launch();
    auto& d = h->app->data;
    d.ob1tier = 1;
    d.ob2tier = 1;
    d.ob3tier = s.ob3;
    d.obtokens = s.obtokens;
    h->app->adt.curlives = s.ob3;
    h->app->saveData();
    h->app->gotoScene("maingame", 0);
    frame();
    ASSERT_EQ(h->scene(), "maingame");
    t0 = h->platform->now();
    game = dynamic_cast<MainGame*>(h->platform->scenes().scene("maingame"));
    ASSERT_NE(game, nullptr);
  }
  void frame() { h->wait(1000.0 / h->platform->area().fps); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Runs until ms after the game's creation.
  void until(double ms) { h->wait(t0 + ms - h->platform->now() + 1e-6); }
  plat::DisplayPtr ball() { return named(*h->platform, "ball"); }
  void park() {
    if (auto b = ball()) b->setPosition(-100000, -100000);
  }
  // Runs to the platform's time t with the ball, and any replacement of it, kept where
  // nothing reaches it.
  void parkedUntil(double t) {
    while (h->platform->now() < t - 1e-6) {
      park();
      frame();
    }
  }
  plat::BodyId body(const plat::DisplayObject& o) { return game->physics().bodyOf(o); }
  plat::PhysicsWorld& world() { return game->physics().world(); }
  plat::Vec2 velocity(const plat::DisplayObject& o) { return world().linearVelocity(body(o)); }
  SeenObstacle ob(const std::string& name) {
    for (const auto& o : obstacles(*h->app))
      if (o.name == name) return o;
    throw std::logic_error("no obstacle " + name);
  }
  SeenObstacle launched() {
    for (const auto& o : obstacles(*h->app))
      if (o.image->visible()) return o;
    throw std::logic_error("nothing launched");
  }
  // Puts the ball on a launched obstacle and lets the contact land.
  void hitNow() {
    const auto o = launched();
    ball()->setPosition(o.image->x(), o.image->y());
    frames(2);
  }
  json n() { return h->app->stateJson()["game"]["n"]; }
  int round() { return h->app->stateJson()["game"]["round"]; }
  double cx() { return h->platform->area().W / 2; }
  double cy() { return h->platform->area().H / 2; }
  std::string tap(double x, double y) {
    return "tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }
  void pause() { ASSERT_EQ(h->script(tap(20, 20) + "wait 700\n"), 0) << h->scriptErrors; }
  void resume() { ASSERT_EQ(h->script(tap(cx(), cy())), 0) << h->scriptErrors; }

  std::unique_ptr<Harness> h;
  MainGame* game = nullptr;
  double t0 = 0;
};

// At the lowest obstacle tier the largest push is 10 across and 1.5 up or down; an obstacle's
// momentum is its push, since nothing but the ball ever touches it.
TEST_F(FaultTest, EveryRelaunchAfterAResumeGivesOnePushWithinTheTable) {
  start();
  for (int i = 0; i < 1200 && round() < 4; ++i) {
    park();
    h->wait(100);
  }
  ASSERT_EQ(round(), 4);
  const double ppm = world().pixelsPerMetre();
  int beyond = 0;
  std::ostringstream first;
  for (int cycle = 0; cycle < 8; ++cycle) {
    pause();
    resume();
    for (int f = 0; f < 90; ++f) {
      park();
      frame();
      for (const auto& o : obstacles(*h->app)) {
        const double m = world().mass(body(*o.image)) / ppm;
        const plat::Vec2 v = velocity(*o.image);
        if (std::abs(v.x) * m <= 10 + 1e-3 && std::abs(v.y) * m <= 1.5 + 1e-3) continue;
        if (beyond++ == 0)
          first << o.name << " after resume " << cycle + 1 << " flies at " << v.x << ", " << v.y
                << " px/s, a push of " << v.x * m << ", " << v.y * m;
      }
    }
  }
  EXPECT_EQ(beyond, 0) << "frames with an obstacle beyond the table; the first: " << first.str();
}

// The stuck check kicks an obstacle slower than 40 px/s along both axes, whatever the frame
// rate; a little faster, it lets the obstacle fly on.
TEST_F(FaultTest, TheStuckCheckLimitIsFortyPixelsASecondAtEveryFrameRate) {
  struct Case {
    const char* device;
    plat::DeviceInfo info;
    double speed;
    bool kicked;
  };
  for (const Case& c :
       {Case{"iPhone", kIPhone, 38, true}, Case{"iPhone", kIPhone, 42, false},
        Case{"Android", kAndroid, 38, true}, Case{"Android", kAndroid, 42, false}}) {
    SCOPED_TRACE(std::string(c.device) + " at " + std::to_string(c.speed) + " px/s");
    start({.device = c.info});
    park();
    until(900);
    const auto p2 = ob("pentagon2");
    ASSERT_TRUE(p2.image->visible());
    // Without spin the picture's centre moves with the body.
    world().setAngularVelocity(body(*p2.image), 0);
    world().setLinearVelocity(body(*p2.image), {-c.speed, 0});
    // The check of 1000 ms samples twice and decides 100 ms after its start.
    until(1150);
    const plat::Vec2 v = velocity(*p2.image);
    const bool kicked = std::abs(v.x + c.speed) > 1e-3 || std::abs(v.y) > 1e-3;
    EXPECT_EQ(kicked, c.kicked) << "velocity " << v.x << ", " << v.y;
  }
}

// The back key and a hit land in the same frame: the pause comes first, so no life is lost.
TEST_F(FaultTest, APauseInTheFrameOfAContactCostsNoLife) {
  start({.ob3 = 3});
  until(1100);
  const auto p2 = launched();
  ball()->setPosition(p2.image->x(), p2.image->y());
  h->back();
  frames(2);
  EXPECT_EQ(h->app->adt.curlives, 3);
  h->wait(1000);
  EXPECT_EQ(h->app->adt.curlives, 3) << "nor later, while paused";
  EXPECT_EQ(n()["ispaused"], 1);
}

// The obstacle that the ball lands on in the frame of the pause would be pushed by the
// contact: it stays where the pause found it, and takes no drift into the game after the
// resume.
TEST_F(FaultTest, APausedFieldStaysStillFromTheFrameThePauseStarts) {
  start({.ob3 = 100});
  until(1100);
  const auto p2 = launched();
  // Without spin the picture's centre moves with the body.
  world().setAngularVelocity(body(*p2.image), 0);
  // On its upper half, whatever its turn: the contact's push has a downward part.
  ball()->setPosition(p2.image->x(), p2.image->y() - 0.75 * p2.image->height() / 2);
  h->back();
  frames(2);
  ASSERT_EQ(n()["ispaused"], 1);
  const double y0 = p2.image->y();
  std::ostringstream moving;
  for (int f = 0; f < 120 && moving.str().empty(); ++f) {
    frame();
    for (const auto& o : obstacles(*h->app)) {
      const plat::Vec2 v = velocity(*o.image);
      if ((v.x != 0 || v.y != 0) && moving.str().empty())
        moving << o.name << " at " << v.x << ", " << v.y << " px/s in paused frame " << f;
    }
  }
  EXPECT_EQ(moving.str(), "");
  EXPECT_EQ(p2.image->y(), y0) << "drifted while paused";
  resume();
  h->wait(150);
  EXPECT_EQ(velocity(*p2.image).y, 0) << "before its relaunch";
}

// However long a pause lasts, the game plays on after it in the same way: a minute's pause and
// one of a few seconds (both a whole number of every game timer's periods) leave the same
// field, frame by frame, on a plain field and during a frenzy, whose tokens fly on as they do.
TEST_F(FaultTest, AGameAfterAMinutesPausePlaysOnAsAfterAFewSeconds) {
  struct Case {
    const char* name;
    double pauseAt;
    bool frenzy;
  };
  for (const Case& c : {Case{"plain", 3000, false}, Case{"frenzy", 2000, true}}) {
    SCOPED_TRACE(c.name);
    // The bodies of the field in each frame of the three seconds after the resume.
    auto play = [&](double pauseMs) {
      start({.ob3 = 100, .seed = 5});
      if (c.frenzy) {
        until(1100);
        park();
        const auto b = named(*h->platform, "frenzyob");
        b->setPosition(3000, -3000);
        ball()->setPosition(3000, -3000);
        frames(2);
        park();
      }
      until(c.pauseAt);
      h->back();
      h->wait(700);
      EXPECT_EQ(n()["ispaused"], 1);
      std::map<std::string, plat::Point> held;
      for (const auto& o : obstacles(*h->app)) held[o.name] = {o.image->x(), o.image->y()};
      h->wait(pauseMs - 700);
      for (const auto& o : obstacles(*h->app)) {
        EXPECT_NEAR(o.image->x(), held[o.name].x, 1e-9) << o.name << " moved while paused";
        EXPECT_NEAR(o.image->y(), held[o.name].y, 1e-9) << o.name << " moved while paused";
      }
      resume();
      std::vector<json> seen;
      for (int f = 0; f < 180; ++f) {
        frame();
        seen.push_back(h->app->stateJson()["game"]["bodies"]);
      }
      return seen;
    };
    const auto brief = play(6000), long_ = play(60000);
    ASSERT_EQ(brief.size(), long_.size());
    std::string first;
    for (size_t f = 0; f < brief.size() && first.empty(); ++f) {
      ASSERT_EQ(brief[f].size(), long_[f].size());
      for (size_t i = 0; i < brief[f].size() && first.empty(); ++i)
        for (const auto& [key, v] : brief[f][i].items()) {
          const json& w = long_[f][i][key];
          // A token put away for the pause flies on out of sight until its reset.
          if (!brief[f][i]["visible"] && !long_[f][i]["visible"] && key != "visible") continue;
          // The clock's own rounding moves the sliding field by a few units in the 13th digit.
          const bool same = v.is_number() ? std::abs(double(v) - double(w)) < 1e-6 : v == w;
          if (!same) {
            first = std::string(brief[f][i]["name"]) + " " + key + " " + v.dump() + " and " +
                    w.dump() + " in frame " + std::to_string(f);
            break;
          }
        }
    }
    EXPECT_EQ(first, "") << "after a few seconds' pause and after a minute's";
  }
}

// An obstacle just past the start on the far side glides back over it as the new ball comes:
// the contact began while the hit handlers were off, so it is no hit, and it must not shove
// the ball either.
TEST_F(FaultTest, TheReplacementBallStaysAtRestWhileTheHitObstaclesGlideBack) {
  start({.ob3 = 1000});
  until(1100);
  const auto p2 = launched();
  const auto crate = ob("crateb");
  crate.image->setPosition(-75, cy());
  ball()->setPosition(p2.image->x(), p2.image->y());
  frames(2);
  ASSERT_EQ(h->app->adt.curlives, 999);
  const double hitAt = h->platform->now();
  std::ostringstream shoved;
  while (h->platform->now() < hitAt + 600 && shoved.str().empty()) {
    frame();
    if (!ball() || h->platform->now() < hitAt + 120) continue;
    const plat::Vec2 v = velocity(*ball());
    if (v.x != 0 || v.y != 0 || ball()->x() != 0.104 * 320 || ball()->y() != cy())
      shoved << "at " << ball()->x() << ", " << ball()->y() << " moving " << v.x << ", " << v.y
             << " px/s " << h->platform->now() - hitAt << " ms after the hit";
  }
  EXPECT_EQ(shoved.str(), "");
  EXPECT_EQ(h->app->adt.curlives, 999) << "the glide over the new ball is no hit";
}

// A double tap before the replacement ball is back at the start would be paid for and then
// undone by the respawn; one after it teleports as always.
TEST_F(FaultTest, ADoubleTapWhileTheBallRespawnsNeitherMovesNorCharges) {
  start({.ob3 = 3, .obtokens = 30});
  until(1100);
  const auto p2 = launched();
  ball()->setPosition(p2.image->x(), p2.image->y());
  frames(2);
  ASSERT_EQ(h->app->adt.curlives, 2);
  ASSERT_EQ(h->script("wait 40\ndoubletap 100 150\n"), 0) << h->scriptErrors;
  EXPECT_EQ(h->app->data.obtokens, 30) << "charged while respawning";
  h->wait(200);
  ASSERT_NE(ball(), nullptr);
  EXPECT_NEAR(ball()->x(), 0.104 * 320, 1e-3);
  // Past the platform's window for counting taps together.
  ASSERT_EQ(h->script("wait 400\ndoubletap 100 150\n"), 0);
  EXPECT_EQ(h->app->data.obtokens, 20);
  EXPECT_DOUBLE_EQ(ball()->x(), 100);
}

// The side walls stand 2 px in from the edges; the double-tap area reaches the edges.
TEST_F(FaultTest, ATeleportAgainstASideWallEndsInsideTheField) {
  for (const double x : {0.3, 1.8, 318.2, 319.7}) {
    SCOPED_TRACE("double tap at x " + std::to_string(x));
    start({.obtokens = 30});
    until(100);
    ASSERT_EQ(h->script("doubletap " + std::to_string(x) + " 150\n"), 0) << h->scriptErrors;
    EXPECT_EQ(h->app->data.obtokens, 20);
    h->wait(500);  // before the first obstacle flies
    EXPECT_GE(ball()->x(), 0);
    EXPECT_LE(ball()->x(), 320);
  }
}

// A second hit 500 ms after the first: its cover blinks its own 2000 ms.
TEST_F(FaultTest, EachRespawnKeepsItsCoverForItsFullTime) {
  start({.ob3 = 5});
  until(1100);
  hitNow();
  ASSERT_EQ(h->app->adt.curlives, 4);
  h->wait(500);
  hitNow();
  ASSERT_EQ(h->app->adt.curlives, 3);
  const double second = h->platform->now();
  const std::string file = h->app->theme().cover;
  const auto cover = findObject(h->platform->scenes().view("maingame"), [&](const auto& o) {
    auto* img = dynamic_cast<const plat::Image*>(&o);
    return img && img->file() == file;
  });
  ASSERT_NE(cover, nullptr);
  // No third hit: the replacement ball is back at the start 100 ms after each hit.
  parkedUntil(second + 1700);
  EXPECT_TRUE(cover->visible()) << "1700 ms after the second hit";
  parkedUntil(second + 2100);
  EXPECT_FALSE(cover->visible()) << "2100 ms after the second hit";
}

// A second hit 300 ms after the first: the first respawn's drag comes back 100 ms into the
// second one's, and must not.
TEST_F(FaultTest, EachRespawnGivesTheDragBackOnlyAfterItsOwnWait) {
  start({.ob3 = 5});
  until(1100);
  hitNow();
  h->wait(300);
  hitNow();
  ASSERT_EQ(h->app->adt.curlives, 3);
  const double second = h->platform->now();
  auto dragMoves = [&] {
    const double x0 = ball()->x(), y0 = ball()->y();
    auto& in = h->platform->input();
    in.touch(plat::TouchPhase::Began, 100, 300, h->platform->now());
    in.touch(plat::TouchPhase::Moved, 160, 300, h->platform->now());
    in.touch(plat::TouchPhase::Ended, 160, 300, h->platform->now());
    const bool moved = std::abs(ball()->x() - x0) + std::abs(ball()->y() - y0) > 1;
    frames(1);
    return moved;
  };
  h->wait(second + 200 - h->platform->now());
  EXPECT_FALSE(dragMoves()) << "200 ms after the second hit";
  h->wait(second + 450 - h->platform->now());
  EXPECT_TRUE(dragMoves()) << "450 ms after the second hit";
}

// Finger on the ball, back key, and the finger drags the ball onto an obstacle before the
// field has slid away: the game stays paused, costs no life and earns no token.
TEST_F(FaultTest, ADragOntoAnObstacleJustAfterPausingLeavesTheGamePaused) {
  start({.ob3 = 3});
  until(1100);
  const auto p2 = launched();
  for (int f = 0; f < 300 && p2.image->x() > 250; ++f) frame();
  ASSERT_LE(p2.image->x(), 250);
  const long long tokens = h->app->data.obtokens;
  const plat::Point b{ball()->x(), ball()->y()};
  std::ostringstream s;
  s << "touch began " << b.x << " " << b.y << "\nkey back down\nkey back up\nwait 34\n"
    << "touch moved " << p2.image->x() << " " << p2.image->y() << "\nwait 17\n"
    << "touch ended " << p2.image->x() << " " << p2.image->y() << "\n";
  ASSERT_EQ(h->script(s.str()), 0) << h->scriptErrors;
  h->wait(2000);
  EXPECT_EQ(n()["ispaused"], 1);
  EXPECT_EQ(h->app->adt.curlives, 3);
  EXPECT_EQ(h->app->data.obtokens, tokens);
}

}  // namespace
}  // namespace vexil::testing
