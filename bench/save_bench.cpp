// Figures of a save that fails once: how long until it is on disk after all.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/rig.h"
#include "platform/filewriter.h"

namespace {

using namespace benchrig;

// A progress-sized text handed to the writer and flushed, its first attempt failing at the
// rename (failed:1) or not (failed:0): the retry's cost is the difference, since a flush tries
// a failed write again at once.
void BM_RetriedWrite(benchmark::State& state) {
  const auto dir = tempDir();
  {
    plat::Files files(dir);
    std::atomic<bool> failNext = false;
    files.setFaultHook([&](plat::FileOp op, const std::string&) {
      return !(op == plat::FileOp::Rename && failNext.exchange(false));
    });
    plat::FileWriter writer(files);
    const std::string text(600, 'x');
    std::vector<double> us;
    for (auto _ : state) {
      failNext = state.range(0) != 0;
      const auto t0 = Clock::now();
      writer.write("chkftl2.hl1", text);
      writer.flush(std::chrono::milliseconds(0));
      us.push_back(usSince(t0));
    }
    if (writer.pending() != 0) state.SkipWithError("the retried write did not reach the disk");
    percentiles(state, us);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RetriedWrite)->ArgName("failed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
