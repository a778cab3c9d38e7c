// One frame of the free tokens screen while its connectivity check waits on a listener that
// never answers, beside a frame of the same screen with nothing pending: the connect runs off
// the game's thread, so the two cost the same and both stay far inside a frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "bench/rig.h"
#include "frame/app.h"
#include "frame/scenes.h"
#include "platform/ads.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "screens/start/boot.h"
#include "tests/support/listener.h"

namespace {

using namespace benchrig;

// hanging: an ad that cannot start, and the check it sets off waiting on the silent listener.
void freeTokensFrame(benchmark::State& state, bool hanging) {
  vexil::testing::Listener silent(vexil::testing::Listener::Kind::Silent);
  const TempFolder docs;
  plat::HeadlessHost host;
  host.system.networkUp.reset();
  host.system.connectTo = plat::Endpoint{"127.0.0.1", silent.port()};
  vexil::Booted booted = vexil::boot({.host = host.services(),
                                      .trace = &host.trace,
                                      .device = {"ios", "iPhone", 640, 1136, "en_US", "en"},
                                      .documents = docs,
                                      .assets = VEXIL_ASSET_DIR,
                                      .ads = plat::AdMode::Fail});
  plat::Platform& p = *booted.platform;
  plat::HeadlessRunner runner(p, host.system, host.trace, {});
  booted.app->start();
  runner.advance(2000);
  booted.app->prevscene = vexil::scene::kMenu;
  booted.app->gotoScene(vexil::scene::kFreeTokens);
  runner.advance(1000);
  if (hanging) {
    const auto offer = vexil::testing::named(p, "offer 4", vexil::scene::kFreeTokens);
    if (!offer) {
      state.SkipWithError("the screen shows no offer of 4 time tokens");
      return;
    }
    const plat::Bounds b = offer->contentBounds();
    p.input().touch(plat::TouchPhase::Began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, p.now());
    p.input().touch(plat::TouchPhase::Ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, p.now());
  }
  std::vector<double> us;
  double now = p.now();
  for (auto _ : state) {
    now += 1000.0 / 60;
    const auto t0 = Clock::now();
    p.frame(now);
    us.push_back(usSince(t0));
  }
  // The check gives up after 5 seconds of wall time; the run must end before.
  if (hanging && p.connectionChecksPending() != 1) state.SkipWithError("the check answered");
  percentiles(state, us);
  booted = {};
}

void BM_FreeTokensFrame_Idle(benchmark::State& s) {
  freeTokensFrame(s, false);
}
void BM_FreeTokensFrame_CheckHanging(benchmark::State& s) {
  freeTokensFrame(s, true);
}
BENCHMARK(BM_FreeTokensFrame_Idle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTokensFrame_CheckHanging)->Unit(benchmark::kMicrosecond);

}  // namespace
