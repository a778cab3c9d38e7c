// Figures of the game over screen against the length of the best-score table: its entry
// (a row added to the table kept in memory, the file handed to the writer, the screen built)
// and the launch's first read of a long table's file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "bench/rig.h"
#include "frame/app.h"
#include "frame/scenes.h"
#include "frame/storage/scores.h"
#include "platform/files.h"
#include "platform/filewriter.h"

namespace {

using namespace benchrig;

// A table of n rows, highest first, as years of play leave it.
void fill(vexil::ScoreTable& table, int n) {
  table.removeFile();
  for (int i = 0; i < n; ++i) table.add(std::nullopt, double(n - i) * 7, 1700000000 + i);
}

// From the go-to to the screen built, with the table in memory as the app keeps it; a
// returning player's game over (no hint, no login), the writer busy with the previous one.
void BM_GameOverEntry(benchmark::State& state) {
  const int rows = int(state.range(0));
  Rig rig;
  vexil::App& app = *rig.app;
  app.data.storeopened = true;
  app.data.gcopened = true;
  app.saveData();
  std::vector<double> us;
  for (auto _ : state) {
    fill(app.best(), rows);
    app.adt.score = rows * 3;
    const auto t0 = Clock::now();
    app.gotoScene(vexil::scene::kGameOver);
    rig.platform->scenes().update(rig.platform->now());
    const double took = usSince(t0);
    if (rig.platform->scenes().current() != vexil::scene::kGameOver) {
      state.SkipWithError("the game over screen was not entered");
      break;
    }
    us.push_back(took);
    state.SetIterationTime(took / 1e6);
    rig.runner->advance(100);
    app.gotoScene(vexil::scene::kMenu);
    rig.runner->advance(100);
  }
  percentiles(state, us);
}
BENCHMARK(BM_GameOverEntry)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The first read of the file, at launch: the whole text parsed and the rows sorted.
void BM_BestFirstLoad(benchmark::State& state) {
  const int rows = int(state.range(0));
  const TempFolder dir;
  plat::Files files(dir);
  {
    plat::FileWriter writer(files);
    vexil::ScoreTable table("best", writer, [] { return 0; });
    table.setDefaultName("You");
    fill(table, rows);
    table.save();
  }
  std::vector<double> us;
  for (auto _ : state) {
    plat::FileWriter writer(files);
    vexil::ScoreTable table("best", writer, [] { return 0; });
    table.setDefaultName("You");
    const auto t0 = Clock::now();
    table.load();
    const double took = usSince(t0);
    if (table.rows().size() != std::size_t(rows)) {
      state.SkipWithError("the table did not read back");
      break;
    }
    us.push_back(took);
    state.SetIterationTime(took / 1e6);
  }
  percentiles(state, us);
}
BENCHMARK(BM_BestFirstLoad)
    ->Arg(100000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
