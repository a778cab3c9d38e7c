// The cost of one purchase in the upgrades store: the tap on a price, the new tier and balance
// saved (the progress record and the digest record, to the disk as on a device) and shown.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/rig.h"
#include "engine/display.h"
#include "frame/app.h"
#include "frame/scenes.h"
#include "platform/platform.h"

namespace {

using namespace benchrig;

void BM_StorePurchase(benchmark::State& state) {
  Rig rig;
  vexil::App& app = *rig.app;
  app.data.visitedstore = 1;
  app.saveData();
  app.ac.a[0] = true;  // First Upgrade won already: every purchase stays on the store
  app.saveAc();
  app.adt.option = 0;
  app.gotoScene(vexil::scene::kStore, 400);
  rig.runner->advance(1200);
  const auto price = vexil::testing::named(*rig.platform, "buy time1tier", vexil::scene::kStore);
  if (!price) {
    state.SkipWithError("the store shows no price of Slow Down Duration");
    return;
  }
  const plat::Bounds b = price->contentBounds();
  const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
  auto& input = rig.platform->input();
  std::vector<double> us;
  for (auto _ : state) {
    // The price grows by 10 a tier; the savings never run out.
    if (app.data.timetokens < 1'000'000'000) app.data.timetokens = 2'000'000'000;
    const auto t0 = Clock::now();
    input.touch(plat::TouchPhase::Began, x, y, rig.platform->now());
    input.touch(plat::TouchPhase::Ended, x, y, rig.platform->now());
    us.push_back(usSince(t0));
    rig.frame();
  }
  if (rig.platform->scenes().current() != vexil::scene::kStore)
    state.SkipWithError("the store was left");
  state.counters["tier"] = app.data.time1tier;
  percentiles(state, us);
}
BENCHMARK(BM_StorePurchase)->Unit(benchmark::kMicrosecond);

}  // namespace
