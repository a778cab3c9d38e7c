// One seed and one input script make one game, whichever way the clock is stepped.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/stepper.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

const plat::DeviceInfo kIphone{"ios", "iPhone", 640, 1136, "en_US", "en"};

// A documents folder of a player who has launched once, so that a launch lands on the menu.
std::unique_ptr<TempDir> returningPlayer() {
  auto docs = std::make_unique<TempDir>();
  Harness first({.device = kIphone, .documents = docs.get()});
  first.launch();
  return docs;
}

// Expects two traces to be the same line for line, naming the first line that differs.
void expectSameTrace(const std::vector<nlohmann::json>& a, const std::vector<nlohmann::json>& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      ADD_FAILURE() << "line " << i << " differs:\n  " << a[i].dump() << "\n  " << b[i].dump();
      return;
    }
  }
  EXPECT_EQ(a.size(), b.size()) << "one trace goes on where the other ends";
}

bool entered(const Harness& h, const std::string& scene) {
  const auto names = h.entered();
  return std::find(names.begin(), names.end(), scene) != names.end();
}

TEST(Determinism, TheSameSeedAndScriptPlayTheSameGame) {
  const std::string script =
      "wait 1000\n"
      "press Start Game\n"
      "wait 600\n"
      "drag 280 284 200 150 700\n"
      "tap 100 300\n"
      "wait 1500\n"
      "doubletap 160 400\n"
      "drag 160 400 60 200 900\n"
      "wait 2500\n"
      "touch began 100 100\n"
      "touch moved 120 140\n"
      "wait 200\n"
      "touch ended 120 140\n"
      "wait 1000\n"
      "state\n";
  std::vector<nlohmann::json> traces[2];
  for (auto& trace : traces) {
    auto docs = returningPlayer();
    Harness h({.device = kIphone, .seed = 2024, .documents = docs.get()});
    h.launch();
    ASSERT_EQ(h.script(script), 0) << h.scriptErrors;
    ASSERT_TRUE(entered(h, "maingame")) << "the script plays a game";
    trace = h.trace.kept();
  }
  ASSERT_EQ(traces[0].front()["event"], "seed");
  ASSERT_EQ(traces[0].back()["event"], "state");
  expectSameTrace(traces[0], traces[1]);
}

// The window's loop, stepped by uneven real frame times with a stall of several seconds
// (a modal alert) in the middle of a game, against the headless runner given the same
// touches at the same times on the platform clock.
TEST(Determinism, TheWindowsSteppingThroughAStallPlaysTheHeadlessGame) {
  auto windowDocs = returningPlayer();
  Harness window({.device = kIphone, .seed = 11, .documents = windowDocs.get()});
  plat::Platform& p = *window.platform;
  struct Touch {
    plat::TimeMs t;
    plat::TouchPhase phase;
    double x, y;
  };
  std::vector<Touch> touches;
  // Stamped with the platform clock, as the window stamps its events.
  auto touch = [&](plat::TouchPhase phase, double x, double y) {
    p.input().touch(phase, x, y, p.now());
    touches.push_back({p.now(), phase, x, y});
  };
  auto tap = [&](double x, double y) {
    touch(plat::TouchPhase::Began, x, y);
    touch(plat::TouchPhase::Ended, x, y);
  };
  using Phase = plat::TouchPhase;
  // What the player does, by the time on the platform clock from which it is done.
  const std::vector<std::pair<plat::TimeMs, std::function<void()>>> acts = {
      {2400,
       [&] {
         const auto found =
             plat::findTappable(*p.scenes().view(p.scenes().current()), "Start Game");
         ASSERT_EQ(found.size(), 1u) << "on the menu, scene " << p.scenes().current();
         const plat::Bounds b = found[0]->contentBounds();
         tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
       }},
      {3200, [&] { touch(Phase::Began, 280, 284); }},
      {3500, [&] { touch(Phase::Moved, 240, 220); }},
      {3900, [&] { touch(Phase::Moved, 200, 150); }},
      {4200, [&] { touch(Phase::Ended, 200, 150); }},
      {4600, [&] { tap(100, 300); }},
      {5200,
       [&] {
         tap(160, 400);
         tap(160, 400);
       }},
      {6000, [&] { touch(Phase::Began, 160, 400); }},
      {6400, [&] { touch(Phase::Moved, 60, 200); }},
      {6900, [&] { touch(Phase::Ended, 60, 200); }},
  };
  const std::vector<plat::TimeMs> frames = {16, 17, 18, 33, 5, 0, 41, 16, 17, 16, 120, 3, 16, 17};

  window.start();
  plat::Stepper stepper(p.area().fps, plat::Stepper::kWindowCatchUpMs);
  size_t next = 0, frame = 0;
  bool stalled = false;
  while (p.now() < 9000) {
    while (next < acts.size() && acts[next].first <= p.now()) acts[next++].second();
    plat::TimeMs dt = frames[frame++ % frames.size()];
    if (!stalled && p.now() >= 4800) {
      dt = 6000;
      stalled = true;
    }
    stepper.elapse(dt);
    while (stepper.due()) p.frame(stepper.step());
  }
  ASSERT_EQ(next, acts.size());
  ASSERT_TRUE(entered(window, "maingame"));
  EXPECT_GT(stepper.dropped(), 5000) << "the stall's time beyond the catch-up is dropped";

  auto headlessDocs = returningPlayer();
  Harness headless({.device = kIphone, .seed = 11, .documents = headlessDocs.get()});
  headless.start();
  plat::TimeMs at = 0;
  for (const Touch& t : touches) {
    headless.wait(t.t - at);
    at = t.t;
    headless.platform->input().touch(t.phase, t.x, t.y, headless.platform->now());
  }
  headless.wait(p.now() - at);
  ASSERT_DOUBLE_EQ(headless.platform->now(), p.now());
  EXPECT_EQ(window.app->stateJson(), headless.app->stateJson());
  expectSameTrace(window.trace.kept(), headless.trace.kept());
}

}  // namespace
}  // namespace vexil::testing
