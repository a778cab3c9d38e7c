// Figures of the frame: the cost of a save and the headless rate of an idle scene.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "bench/rig.h"
#include "frame/app.h"
#include "frame/storage/records.h"
#include "frame/storage/storage.h"
#include "platform/headless/host.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "screens/start/boot.h"

namespace {

using namespace benchrig;

// saveTable of the progress record, which also rewrites the digest record, as the game
// does every played second: as the game's thread sees it, with durable writes done inline
// (behind:0) or handed to the writer's thread (behind:1).
void BM_SaveProgressRecord(benchmark::State& state) {
  const TempFolder dir;
  plat::Files files(dir);
  plat::FileWriter writer(
      files, state.range(0) ? plat::FileWriter::Mode::Behind : plat::FileWriter::Mode::Inline);
  vexil::DigestState digests;
  vexil::Storage storage(writer, digests, nullptr, nullptr);
  vexil::ProgressRecord data;
  std::vector<double> us;
  for (auto _ : state) {
    ++data.timeplayed;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(storage.saveTable(data.toJson(), "chkftl2.hl1"));
    us.push_back(usSince(t0));
  }
  percentiles(state, us);
  writer.flush();
}
BENCHMARK(BM_SaveProgressRecord)->ArgName("behind")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Virtual seconds an idle screen runs per wall-clock second on the headless backend.
void BM_HeadlessIdleRate(benchmark::State& state) {
  const TempFolder dir;
  plat::HeadlessHost host;
  vexil::Booted booted = vexil::boot(
      {.host = host.services(), .trace = &host.trace, .documents = dir, .assets = VEXIL_ASSET_DIR});
  plat::HeadlessRunner runner(*booted.platform, host.system, host.trace, {});
  booted.app->start();
  runner.advance(2000);  // past the launch check, onto the first page
  double virtualMs = 0;
  const auto t0 = Clock::now();
  for (auto _ : state) {
    runner.advance(1000);
    virtualMs += 1000;
  }
  state.counters["virtual_s_per_s"] = virtualMs / 1000 / (usSince(t0) / 1e6);
}
BENCHMARK(BM_HeadlessIdleRate)->Unit(benchmark::kMicrosecond);

}  // namespace
