// Figures of games in play: a frame during a frenzy at content scale 2, update and drawing,
// offscreen (software) and through the window's accelerated renderer (run under Xvfb where
// there is no display), and the headless rate of whole games played by the random player.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/rig.h"
#include "frame/app.h"
#include "frame/theme/theme.h"
#include "game/maingame.h"
#include "platform/headless/recorder.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "platform/sdl/draw.h"
#include "screens/screens.h"
#include "tests/support/random_player.h"

namespace {

using namespace benchrig;

// Keeps the ball where nothing reaches it until the frenzy ball flies across the field,
// then teleports onto it. False when none came within ten virtual minutes.
bool steerIntoFrenzy(Rig& rig) {
  const double W = rig.platform->area().W, H = rig.platform->area().H;
  for (int f = 0; f < 60 * 600; ++f) {
    rig.parkBall();
    const nlohmann::json n = rig.gameState()["n"];
    if (n["duringfrenzyob"] != 0) return true;
    const plat::Point at = rig.shown("frenzyob")->localToContent(0, 0);
    if (n["curfly"] != 0 && n["ispaused"] == 0 && at.x > 0 && at.x < W && at.y > 80 &&
        at.y < H - 80) {
      for (int tap = 0; tap < 2; ++tap) {
        rig.platform->input().touch(plat::TouchPhase::Began, at.x, at.y, rig.platform->now());
        rig.platform->input().touch(plat::TouchPhase::Ended, at.x, at.y, rig.platform->now());
      }
    }
    rig.frame();
  }
  return false;
}

// The busiest frenzy: a game in round 9 with all eight obstacles as ghosts, the three
// flying tokens and the countdown pie.
std::unique_ptr<Rig> frenzyRig() {
  auto rig = std::make_unique<Rig>(7);
  vexil::ProgressRecord& d = rig->app->data;
  d.obtokens = 100000;  // for the teleports
  d.ob3tier = 50;       // a stray hit never ends the game
  rig->app->adt.curlives = d.ob3tier;
  d.time2tier = 11;  // the longest frenzy of the store, about 15 s
  d.time3tier = 11;  // power-up rolls every 9.3 s
  rig->app->saveData();
  rig->app->gotoScene("maingame", 0);
  rig->frame();
  auto round = [&] { return int(rig->gameState()["round"]); };
  for (int i = 0; i < 20 * 60 * 10 && round() < 9; ++i) {
    rig->parkBall();
    rig->runner->advance(100);
  }
  if (round() < 9 || !steerIntoFrenzy(*rig)) return nullptr;
  return rig;
}

void frenzyFrame(benchmark::State& state, bool window) {
  std::string why;
  auto target = makeTarget(window, why);
  if (!target->ok()) {
    state.SkipWithError(why.c_str());
    return;
  }
  auto rig = frenzyRig();
  if (!rig) {
    state.SkipWithError("no frenzy came");
    return;
  }
  plat::StageRenderer sr(target->renderer(), rig->platform->images(), rig->host.fonts);
  const plat::Viewport vp = plat::letterbox(320, 568, 640, 1136);
  std::vector<double> us;
  for (auto _ : state) {
    if (rig->gameState()["n"]["duringfrenzyob"] == 0) {
      state.PauseTiming();
      const bool again = steerIntoFrenzy(*rig);
      state.ResumeTiming();
      if (!again) {
        state.SkipWithError("no further frenzy came");
        break;
      }
    }
    const auto t0 = Clock::now();
    rig->frame();
    sr.draw(rig->platform->stage(), vp);
    target->present();
    us.push_back(usSince(t0));
  }
  percentiles(state, us);
}

void BM_FrenzyFrame_Offscreen(benchmark::State& s) {
  frenzyFrame(s, false);
}
void BM_FrenzyFrame_Window(benchmark::State& s) {
  frenzyFrame(s, true);
}
BENCHMARK(BM_FrenzyFrame_Offscreen)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_FrenzyFrame_Window)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Virtual seconds of whole random games per wall-clock second, headless.
void BM_RandomGamesRate(benchmark::State& state) {
  Rig rig(7);
  vexil::testing::RandomPlayer player(*rig.platform, *rig.app, *rig.runner, 7);
  double virtualMs = 0;
  const auto t0 = Clock::now();
  for (auto _ : state) {
    const double before = rig.platform->now();
    player.play(10000);
    virtualMs += rig.platform->now() - before;
  }
  state.counters["virtual_s_per_s"] = virtualMs / 1000 / (usSince(t0) / 1e6);
  state.counters["games"] = player.games();
}
BENCHMARK(BM_RandomGamesRate)->Unit(benchmark::kMillisecond);

}  // namespace
