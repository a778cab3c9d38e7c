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
#include "platform/headless/recorder.h"
#include "platform/headless/runner.h"
#include "platform/media/draw.h"
#include "platform/platform.h"
#include "screens/game/maingame.h"
#include "screens/screens.h"
#include "tests/support/random_player.h"

namespace {

using namespace benchrig;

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
