// A best-score table of a million rows (some 49 MB), as years of play could leave it: the
// longest frame of the launch that reads it, the longest frame of the game over that adds
// to it and saves it, and the heap it holds, in bytes a row against the file's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/rig.h"
#include "frame/app.h"
#include "frame/scenes.h"
#include "frame/storage/scores.h"
#include "platform/files.h"
#include "platform/filewriter.h"

namespace {

using namespace benchrig;

constexpr int kRows = 1000000;

std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A returning player's folder with a table of kRows rows; gives the file's size.
std::uintmax_t makeFolder(const std::filesystem::path& docs) {
  { Rig first(7, docs); }
  plat::Files files(docs);
  plat::FileWriter writer(files, plat::FileWriter::Mode::Inline);
  vexil::ScoreTable table("best", writer, [] { return 0; });
  table.setDefaultName("You");
  for (int i = 0; i < kRows; ++i) table.add(std::nullopt, double(kRows - i) * 7, 1700000000 + i);
  table.save();
  return std::filesystem::file_size(docs / "best.score");
}

// Steps `ms` of frames one by one at the pace of a window, 60 a second of wall time, since
// the read behind the logo runs on the wall's clock; gives the longest in milliseconds.
double longestFrame(plat::Platform& p, double ms) {
  double most = 0, now = p.now();
  const auto start = Clock::now();
  for (double t = 0; t < ms; t += 1000.0 / 60) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(long(t * 1000)));
    now += 1000.0 / 60;
    const auto t0 = Clock::now();
    p.frame(now);
    most = std::max(most, usSince(t0) / 1000);
  }
  return most;
}

void BM_MillionRowTable(benchmark::State& state) {
  const TempFolder docs;
  const double fileBytes = double(makeFolder(docs));
  double launchMs = 0, gameOverMs = 0, heldPerRow = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    plat::HeadlessHost host;
    vexil::Booted booted = vexil::boot({.host = host.services(),
                                        .trace = &host.trace,
                                        .device = {"ios", "iPhone", 640, 1136, "en_US", "en"},
                                        .documents = docs,
                                        .assets = VEXIL_ASSET_DIR,
                                        .seed = 7});
    plat::Platform& p = *booted.platform;
    vexil::App& app = *booted.app;
    app.start();
    launchMs = longestFrame(p, 3000);
    if (app.best().rows().size() != std::size_t(kRows)) {
      state.SkipWithError("the table did not read back");
      break;
    }
    app.adt.score = 5;
    app.gotoScene(vexil::scene::kGameOver);
    gameOverMs = longestFrame(p, 3000);
    p.writer().flush();
    if (app.best().rows().size() != std::size_t(kRows) + 1) {
      state.SkipWithError("the game over added no row");
      break;
    }
    heldPerRow = double(heapInUse() - before) / kRows;
  }
  state.counters["launch_frame_max_ms"] = launchMs;
  state.counters["gameover_frame_max_ms"] = gameOverMs;
  state.counters["held_bytes_per_row"] = heldPerRow;
  state.counters["file_bytes_per_row"] = fileBytes / kRows;
  state.counters["frame_budget_ms"] = 33;
}
BENCHMARK(BM_MillionRowTable)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
