/*
 * Plays the drag lesson (scene initial3) and the teleport lesson (initial8) with scripted touches
 * and checks what is shown, paid and saved. The fixture launches a new player for each test;
 * open() then saves the wanted balance and tier and jumps to a lesson. From there a test drives
 * the scene with run() or dragBallTo() and reads it back from memory, from the state line or from
 * the record on disk. Opening a lesson again within a test keeps the same app and folder, so a
 * gift paid earlier stays paid. The last test does without the fixture and plays a script file
 * from a fresh start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "game/gifts.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// std::to_string writes six decimals, so a point reaches the script rounded to a millionth.
std::string at(double x, double y) {
  return std::to_string(x) + " " + std::to_string(y);
}

// A new player's first launch, then straight to one of the lessons.
class LessonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.launch();
    W = h.platform->area().W;
    H = h.platform->area().H;
  }
  // Saving before the jump makes memory and file start from the same balance. The trace is cleared
  // last, so entered() and events() hold only what happens after the lesson is up. A failed ASSERT
  // returns from open() alone; the calling test runs on.
  void open(const std::string& lesson, int obtokens = 0, int ob2tier = 1) {
    h.app->data.obtokens = obtokens;
    h.app->data.ob2tier = ob2tier;
    ASSERT_TRUE(h.app->saveData());
    h.app->gotoScene(lesson);
    h.wait(100);
    ASSERT_EQ(h.scene(), lesson);
    h.clearTrace();
  }
  void run(const std::string& script) { ASSERT_EQ(h.script(script), 0) << h.scriptErrors; }
  json own() { return gameState(*h.app); }
  // Reads the file rather than app->data, so a balance changed in memory but never saved is
  // noticed.
  long long savedObTokens() {
    return json::parse(*h.docs().read("chkftl2.hl1"))["obtokens"].get<long long>();
  }
  // The texts and labels on show in the lesson.
  std::vector<std::string> texts() {
    // The order of the state's objects is kept, because the teleport test compares its lines as a
    // list.
    std::vector<std::string> out;
    const json state = h.app->stateJson();
    for (const auto& o : state["objects"])
      if (o.contains("text")) out.push_back(o["text"]);
    return out;
  }
  // Whether the lesson shows the text, on one line or broken over several.
  bool shows(const std::string& text) {
    std::string all;
    // The space after each piece lets a sentence match across objects: "Every teleportation costs"
    // and "10 obstacle tokens." join into one searchable line.
    for (const std::string& t : texts()) all += t + " ";
    return all.find(text) != std::string::npos;
  }
  // The ball is held, pulled to (x, y) and let go there.
  void dragBallTo(double x, double y) {
    // Works only while the ball stands at its starting place (50, H / 2), since the touch has to
    // begin on it.
    run("touch began " + at(50, H / 2) + "\ntouch moved " + at(x, y) + "\nwait 600\ntouch ended " +
        at(x, y) + "\n");
  }

  Harness h;
  // Overwritten in SetUp() with the real content area; the crate's start at W + 60 and the ball's
  // height H / 2 follow from it.
  double W = 320, H = 480;
};

TEST_F(LessonTest, TheCrateWaitsForATouchOnTheBall) {
  struct Case {
    const char* what;
    std::string script;
  };
  // The second touch begins away from the ball and then slides to the ball's height, 100 units to
  // its right: moving and lifting count for nothing unless the touch began on the ball.
  const Case cases[] = {
      {"no touch", "wait 10000\n"},
      {"a touch off the ball", "touch began 200 100\ntouch moved 150 " + std::to_string(H / 2) +
                                   "\ntouch ended 150 " + std::to_string(H / 2) + "\nwait 10000\n"},
  };
  for (const Case& c : cases) {
    open("initial3");
    run(c.script);
    EXPECT_EQ(h.scene(), "initial3") << c.what;
    const json s = own();
    EXPECT_EQ(s["isstarted"], 0) << c.what;
    EXPECT_EQ(s["crate"], (json{{"x", W + 60}, {"y", H / 2}})) << c.what;
    EXPECT_TRUE(shows("Drag the ball around.")) << c.what;
  }
}

TEST_F(LessonTest, EveryHitStartsTheLessonOverAndPaysNothing) {
  open("initial3", 5);
  // open() is called once, before the loop, so the second and third attempts play on the lesson
  // that the restart itself built.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Touched and let go where it stands: the crate flies into it.
    run("touch began " + at(50, H / 2) + "\ntouch ended " + at(50, H / 2) + "\n");
    EXPECT_EQ(own()["isstarted"], 1);
    EXPECT_FALSE(shows("Drag the ball around.")) << "the line goes with the launch";
    run("wait 3500\n");
    // The trace is not cleared between attempts, so the count of restarts grows with them: 1, 2,
    // 3.
    const auto entered = h.entered();
    EXPECT_EQ(std::count(entered.begin(), entered.end(), "restartinitial3"), attempt)
        << "one hit, one restart";
    ASSERT_EQ(h.scene(), "initial3") << "attempt " << attempt;
    const json s = own();
    EXPECT_EQ(s["isstarted"], 0) << "attempt " << attempt;
    EXPECT_EQ(s["crate"], (json{{"x", W + 60}, {"y", H / 2}})) << "attempt " << attempt;
    EXPECT_TRUE(shows("Drag the ball around.")) << "attempt " << attempt;
  }
  EXPECT_EQ(h.app->data.obtokens, 5);
  EXPECT_EQ(savedObTokens(), 5);
  EXPECT_FALSE(giftPaid(*h.app, Gift::DragLesson));
}

TEST_F(LessonTest, PassingPaysOneTokenOnceEverAndGoesToTheMenu) {
  for (int pass = 1; pass <= 2; ++pass) {
    // Both passes start from 5 saved tokens. Only the gift's paid mark carries over, so the first
    // pass ends at 6 and the second stays at 5.
    open("initial3", 5);
    dragBallTo(50, 80);
    // Polls in steps of 20 ms for at most 6 s. Short steps catch the moment after the crate has
    // gone by while the lesson is still the scene, before the menu takes over.
    for (int i = 0; i < 300 && own()["crate"]["x"].get<double>() >= -81; ++i) h.wait(20);
    ASSERT_EQ(h.scene(), "initial3") << "pass " << pass;
    EXPECT_EQ(h.app->data.obtokens, pass == 1 ? 6 : 5) << "pass " << pass;
    EXPECT_EQ(savedObTokens(), pass == 1 ? 6 : 5) << "pass " << pass;
    EXPECT_TRUE(giftPaid(*h.app, Gift::DragLesson));
    // The token bar comes up with the count.
    run("wait 720\n");
    const json state = h.app->stateJson();
    const json& objects = state["objects"];
    // The default "" lets objects without a text be compared too. A y below H means that the count
    // has risen above the bottom edge of the screen.
    const bool barUp = std::any_of(objects.begin(), objects.end(), [&](const json& o) {
      return o.value("text", "") == (pass == 1 ? "6" : "5") && o["y"].get<double>() < H;
    });
    EXPECT_TRUE(barUp) << "pass " << pass;
    // The ball no longer answers.
    const json ball = own()["ball"];
    // The touch begins exactly on the ball and is still down when the position is compared; it
    // ends with the next script.
    run("touch began " + at(ball["x"].get<double>(), ball["y"].get<double>()) +
        "\ntouch moved 200 300\nwait 50\n");
    EXPECT_EQ(own()["ball"], ball) << "pass " << pass;
    run("touch ended 200 300\nwait 600\n");
    EXPECT_EQ(h.scene(), "menu") << "pass " << pass;
    const auto menu = h.events("scene");
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.back()["name"], "menu");
  }
}

// The picture of the crate at tier 2 is larger than its body: a ball that the picture grazes
// but the body misses is not hit.
TEST_F(LessonTest, ANearMissOfTheSmallerBodyIsNoHit) {
  open("initial3", 0, 2);
  const double r = 30 / std::pow(1 + 1.0, 0.25);  // the ball's radius at ob1tier 1
  // Here r and body are both 30 / 1.189 = 25.2, so the ball is pulled 25.2 + 35.7 + 1 = 61.9 above
  // the crate's line. The body's corners reach 35.7 and miss the ball by 1. The picture's corners
  // reach 42.4, and 42.4 + 25.2 = 67.6 is enough to overlap when a corner turns towards the ball.
  const double body = 30 / std::pow(2.0, 0.25);   // half the body's side at ob2tier 2
  // Just beyond the reach of the body's corners, well within the picture's.
  dragBallTo(50, H / 2 - (r + body * std::sqrt(2.0) + 1));
  auto crate = named(*h.platform, "cratea", "initial3");
  ASSERT_TRUE(crate);
  bool grazed = false;
  for (int i = 0; i < 200 && h.scene() == "initial3" && own()["isstarted"] == 1; ++i) {
    const json s = own();
    if (s["crate"].is_null()) break;
    // The ball's centre in the crate picture's frame, against the picture's square.
    const double dx = s["ball"]["x"].get<double>() - crate->x();
    const double dy = s["ball"]["y"].get<double>() - crate->y();
    // Turning the offset back by the crate's rotation, given in degrees, makes the picture an
    // upright square from -30 to 30 on both axes.
    const double a = -crate->rotation() * M_PI / 180;
    const double lx = dx * std::cos(a) - dy * std::sin(a);
    const double ly = dx * std::sin(a) + dy * std::cos(a);
    // Clamping finds the square's nearest point to the ball's centre. An offset of (10, -50) has
    // (10, -30) as its nearest point, which leaves a distance of 20, less than r: grazed.
    const double ex = lx - std::clamp(lx, -30.0, 30.0), ey = ly - std::clamp(ly, -30.0, 30.0);
    if (std::hypot(ex, ey) < r) grazed = true;
    h.wait(16);
    if (giftPaid(*h.app, Gift::DragLesson)) break;
  }
  // Without an overlap seen here, the missing hit would prove nothing about the smaller body.
  EXPECT_TRUE(grazed) << "the picture should have overlapped the ball";
  EXPECT_TRUE(giftPaid(*h.app, Gift::DragLesson)) << "scene " << h.scene();
  const auto entered = h.entered();
  EXPECT_EQ(std::count(entered.begin(), entered.end(), "restartinitial3"), 0);
}

TEST_F(LessonTest, ADoubleTapOnTheBallsCentreIsFreeYetCounts) {
  open("initial8", 200);
  run("doubletap " + at(50, H / 2) + "\n");
  const json s = own();
  // The lesson opens at step 1, so the tap has moved it on although the price of 10 was not taken.
  EXPECT_EQ(s["step"], 2);
  EXPECT_EQ(s["ball"], (json{{"x", 50}, {"y", H / 2}}));
  EXPECT_EQ(h.app->data.obtokens, 200);
  EXPECT_TRUE(shows("Double-tap somewhere else"));
  EXPECT_FALSE(shows("Double-tap anywhere to teleport"));
}

TEST_F(LessonTest, WhatDoesNotTeleport) {
  struct Case {
    const char* what;
    int obtokens;
    const char* verb;
  };
  // Each case lacks one condition only: 9 tokens are one short of the price, and the single tap
  // has tokens to spare.
  for (const Case& c : {Case{"nine tokens", 9, "doubletap"}, Case{"a single tap", 200, "tap"}}) {
    open("initial8", c.obtokens);
    run(std::string(c.verb) + " 200 150\nwait 400\n");
    const json s = own();
    EXPECT_EQ(s["step"], 1) << c.what;
    EXPECT_EQ(s["ball"], (json{{"x", 50}, {"y", H / 2}})) << c.what;
    EXPECT_EQ(h.app->data.obtokens, c.obtokens) << c.what;
    EXPECT_TRUE(shows("Double-tap anywhere to teleport")) << c.what;
  }
}

TEST_F(LessonTest, ThreePaidTeleportsAFreeOneThenOnlySure) {
  open("initial8", 200);
  struct Step {
    double x, y;
    long long obtokens;
    std::vector<std::string> lines;  // the lesson's lines on show after the double tap
  };
  // From 200, three teleports at 10 each leave 190, 180 and 170; the fourth is free and brings the
  // step to 5.
  const Step steps[] = {
      {100, 100, 190, {"Double-tap somewhere else"}},
      {200, 300, 180, {"Double-tap again"}},
      {150, 200, 170, {"Double-tap to continue."}},
      {250, 150, 170, {"Every teleportation costs", "10 obstacle tokens."}},
  };
  int step = 1;
  for (const Step& s : steps) {
    run("doubletap " + at(s.x, s.y) + "\nwait 400\n");
    ++step;
    EXPECT_EQ(own()["step"], step);
    EXPECT_EQ(h.app->data.obtokens, s.obtokens) << "step " << step;
    EXPECT_EQ(savedObTokens(), s.obtokens) << "step " << step;
    std::vector<std::string> lines;
    // The two counts of the token bar and the button's label are texts as well; without them only
    // the lesson's own lines remain, in order.
    for (const std::string& t : texts())
      if (t != std::to_string(s.obtokens) && t != std::to_string(h.app->data.timetokens) &&
          t != "Sure.")
        lines.push_back(t);
    EXPECT_EQ(lines, s.lines) << "step " << step;
    // Through the engine's single precision.
    EXPECT_NEAR(own()["ball"]["x"].get<double>(), s.x, 1e-3) << "step " << step;
    EXPECT_NEAR(own()["ball"]["y"].get<double>(), s.y, 1e-3) << "step " << step;
  }
  // The ball is hidden now, though the state still reports the position compared above.
  EXPECT_EQ(named(*h.platform, "ball", "initial8")->visible(), false);
  EXPECT_TRUE(shows("Sure."));

  // One double tap elsewhere and one on the ball's first place: neither may change the step, the
  // balance or the scene once the button is there.
  run("doubletap 100 300\nwait 400\ndoubletap 50 " + std::to_string(H / 2) + "\nwait 400\n");
  EXPECT_EQ(own()["step"], 5);
  EXPECT_EQ(h.app->data.obtokens, 170);
  EXPECT_EQ(h.scene(), "initial8");

  run("press Sure.\nwait 500\n");
  EXPECT_EQ(h.scene(), "maingame");
  const auto scenes = h.events("scene");
  // The trace was cleared in open(), so the first scene event shows that nothing came between the
  // lesson and the game.
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.front()["name"], "maingame");
}

TEST_F(LessonTest, TheBackKeyLeadsToTheMenu) {
  for (const char* lesson : {"initial3", "initial8"}) {
    open(lesson, 200);
    EXPECT_EQ(h.app->returnTo, "menu");
    h.back();
    h.wait(500);
    EXPECT_EQ(h.scene(), "menu") << lesson;
  }
}

// After a hit the lesson is rebuilt through a relay; the back key pressed at any moment of it
// still leads to the menu.
TEST_F(LessonTest, TheBackKeyDuringARestartLeadsToTheMenu) {
  for (const double afterMs : {0.0, 200.0, 390.0, 500.0, 690.0, 800.0}) {
    SCOPED_TRACE(afterMs);
    open("initial3");
    run("touch began " + at(50, H / 2) + "\ntouch ended " + at(50, H / 2) + "\n");
    // Advances frame by frame, for at most 10 s, so that afterMs counts from the frame in which
    // the change to the relay begins.
    for (int f = 0; f < 600 && !h.platform->scenes().changing(); ++f) h.wait(1000.0 / 60);
    ASSERT_EQ(h.platform->scenes().next(), "restartinitial3") << "the crate never hit";
    h.wait(afterMs);
    h.back();
    h.wait(1500);
    EXPECT_EQ(h.scene(), "menu");
    // The key must not close the app either, whichever scene of the restart receives it.
    EXPECT_FALSE(h.exited());
  }
}

// The script the page plays in the browser test: a new player taps through the first two
// lessons to the drag lesson.
TEST(LessonScript, TheBrowserTestsScriptReachesTheDragLesson) {
  std::ifstream in(VEXIL_SOURCE_DIR "/tests/web/scripts/lessons.txt");
  ASSERT_TRUE(in) << "no script";
  std::stringstream text;
  text << in.rdbuf();
  Harness h;
  h.start();
  ASSERT_EQ(h.script(text.str()), 0) << h.scriptErrors;
  const auto states = h.events("state");
  // The script has to ask for the state exactly once; the scene is read from that event.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["scene"], "initial3");
  EXPECT_EQ(h.entered(), (std::vector<std::string>{"chkftl", "initial1", "initial2", "initial3"}));
}

}  // namespace
}  // namespace vexil::testing
