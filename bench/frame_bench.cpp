// Figures of the frame: the cost of a save and the headless rate of an idle scene.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/app.h"
#include "frame/storage/records.h"
#include "frame/storage/storage.h"
#include "frame/theme/theme.h"
#include "platform/headless/recorder.h"
#include "platform/headless/runner.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace {

std::filesystem::path tempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexil-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

// Median and 99th percentile of per-call times, in microseconds, as counters.
void reportPercentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[static_cast<size_t>(0.99 * double(us.size() - 1))];
}

// saveTable of the progress record, which also rewrites the digest record, as the game
// does every played second.
void BM_SaveProgressRecord(benchmark::State& state) {
  const auto dir = tempDir();
  plat::Files files(dir);
  vexil::DigestState digests;
  vexil::Storage storage(files, digests, nullptr, nullptr);
  vexil::ProgressRecord data;
  std::vector<double> us;
  for (auto _ : state) {
    ++data.timeplayed;
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(storage.saveTable(data.toJson(), "chkftl2.hl1"));
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  reportPercentiles(state, us);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveProgressRecord)->Unit(benchmark::kMicrosecond);

// Virtual seconds an idle screen runs per wall-clock second on the headless backend.
void BM_HeadlessIdleRate(benchmark::State& state) {
  const auto dir = tempDir();
  plat::Trace trace(nullptr);
  plat::RecordedSystem system(trace);
  plat::RecordedAudio audio(trace);
  plat::Platform::Config config;
  config.documents = dir;
  config.assets = VEXIL_ASSET_DIR;
  plat::Platform platform(config, system, audio);
  trace.setClock(&platform.timers());
  vexil::registerFonts(platform.fonts(), VEXIL_ASSET_DIR);
  vexil::App app(platform);
  vexil::registerAllScenes(app);
  plat::HeadlessRunner runner(platform, system, trace, {});
  app.start();
  runner.advance(2000);  // past the launch check, onto the first page
  double virtualMs = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    runner.advance(1000);
    virtualMs += 1000;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["virtual_s_per_s"] = virtualMs / 1000 / wall;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadlessIdleRate)->Unit(benchmark::kMicrosecond);

}  // namespace
