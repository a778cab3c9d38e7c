// A theme change on the settings screen: from the tap on a theme button to the first frame of
// the screen built again in the new theme. Between them lie the switch and its save (the
// progress record and the digest record, to the disk as on a device), the relay scene's
// 300 ms on the clock, stepped frame by frame headless (updates only, nothing drawn), and
// the frame that builds the screen anew. The tap (switch and save) and that last frame are
// also counted alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/rig.h"
#include "engine/display.h"
#include "frame/app.h"
#include "frame/scenes.h"
#include "platform/platform.h"

namespace {

using namespace benchrig;

std::shared_ptr<plat::Button> labelled(plat::Platform& p, const std::string& label) {
  return std::dynamic_pointer_cast<plat::Button>(vexil::testing::findObject(
      p.scenes().view(vexil::scene::kInfo), [&](const plat::DisplayObject& o) {
        auto* b = dynamic_cast<const plat::Button*>(&o);
        return b && b->label() == label;
      }));
}

// Median and 99th percentile of one part of the way, as counters named after it.
void part(benchmark::State& state, const std::string& name, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters[name + "_median_us"] = us[us.size() / 2];
  state.counters[name + "_p99_us"] = us[static_cast<size_t>(0.99 * double(us.size() - 1))];
}

void BM_ThemeChange(benchmark::State& state) {
  Rig rig;
  // 0: saves not synced to the disk, to tell the save's wait on the disk from the rest.
  rig.platform->files().setDurable(state.range(0) != 0);
  vexil::App& app = *rig.app;
  auto& scenes = rig.platform->scenes();
  app.gotoScene(vexil::scene::kInfo);
  rig.runner->advance(1500);
  std::vector<double> us, tapUs, rebuildUs;
  for (auto _ : state) {
    // Back and forth between two themes, each tap a real change.
    const auto button = labelled(*rig.platform, app.data.colortheme == "dark" ? "Gold" : "Dark");
    if (scenes.current() != vexil::scene::kInfo || !button) {
      state.SkipWithError("the settings screen shows no theme button to tap");
      break;
    }
    const plat::Bounds b = button->contentBounds();
    const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    auto& input = rig.platform->input();
    const auto t0 = Clock::now();
    input.touch(plat::TouchPhase::Began, x, y, rig.platform->now());
    input.touch(plat::TouchPhase::Ended, x, y, rig.platform->now());
    tapUs.push_back(usSince(t0));
    bool relayed = false, back = false;
    double rebuild = 0;
    for (int frames = 0; frames < 120 && !back; ++frames) {
      const auto f0 = Clock::now();
      rig.frame();
      if (scenes.current() == vexil::scene::kRestartInfo) relayed = true;
      if (relayed && scenes.current() == vexil::scene::kInfo) {
        rebuild = usSince(f0);
        back = true;
      }
    }
    const double took = usSince(t0);
    if (!back) {
      state.SkipWithError("the screen did not come back through the relay");
      break;
    }
    us.push_back(took);
    rebuildUs.push_back(rebuild);
    state.SetIterationTime(took / 1e6);
    // The fade and the slide-in run out of the timing.
    rig.runner->advance(1500);
  }
  percentiles(state, us);
  part(state, "tap", tapUs);
  part(state, "rebuild", rebuildUs);
}
BENCHMARK(BM_ThemeChange)
    ->ArgName("durable")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
