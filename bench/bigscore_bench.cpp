// What a best-score table of a million rows (some 49 MB) adds to the game's peak memory, the
// game run as a process of its own and its peak taken from wait4: the window idling on the
// menu with the table read (under xvfb-run), recording or not, and the headless runner playing
// to a game over, which adds a row and saves the table. Each against the same run over a
// table of ten rows, beside the goal of at most 1.2x the file's size. VEXIL_BEFORE=BINARY
// takes an earlier build's figures in the same run, in turn with ours.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/rig.h"
#include "frame/storage/scores.h"
#include "platform/files.h"
#include "platform/filewriter.h"

namespace {

using namespace benchrig;

constexpr double kMiB = 1024.0 * 1024.0;

// A returning player's folder (its saves written by a first launch) with a table of `rows`
// rows; gives the file's size.
std::uintmax_t makeFolder(const std::filesystem::path& docs, int rows) {
  {
    Rig first(7, docs);
    // Past the tutorial's page before the second game, so that Start Game starts one.
    first.app->data.gamesplayed = 2;
    first.app->saveData();
  }
  plat::Files files(docs);
  plat::FileWriter writer(files, plat::FileWriter::Mode::Inline);
  vexil::ScoreTable table("best", writer, [] { return 0; });
  table.setDefaultName("You");
  for (int i = 0; i < rows; ++i) table.add(std::nullopt, double(rows - i) * 7, 1700000000 + i);
  table.save();
  return std::filesystem::file_size(docs / "best.score");
}

// Runs the game with no sound device and nothing on its output, ended by SIGTERM (as a
// desktop ends it) after `ms` unless it ends first; its peak resident size in bytes, none
// when it failed.
std::optional<double> peakOf(const std::vector<std::string>& argv, int ms) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return {};
  int status = 0;
  struct rusage ru {};
  const auto giveUp = Clock::now() + std::chrono::milliseconds(ms);
  pid_t done = 0;
  while ((done = wait4(pid, &status, WNOHANG, &ru)) == 0 && Clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid, SIGTERM);
    done = wait4(pid, &status, 0, &ru);
  }
  if (done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return double(ru.ru_maxrss) * 1024;
}

struct Folders {
  TempFolder big, small;
  double bigBytes = 0;
  Folders() {
    bigBytes = double(makeFolder(big, 1000000));
    makeFolder(small, 10);
  }
};

Folders& folders() {
  static Folders f;
  return f;
}

// What one binary's runs over both folders gave.
struct Peaks {
  double small = 1e18, big = 1e18;
};

// Peaks of the small and the big table taken in turn, the lowest of each; with VEXIL_BEFORE
// naming an earlier build of the game, its figures too, taken in turn with ours. `saves`: each
// run adds a row to the table.
void comparePeaks(
    benchmark::State& state,
    const std::function<std::vector<std::string>(const char* binary, const TempFolder&)>& argv,
    int ms, bool saves) {
  Folders& f = folders();
  const char* before = std::getenv("VEXIL_BEFORE");
  std::vector<std::pair<const char*, Peaks>> runs = {{VEXIL_BINARY, {}}};
  if (before && *before) runs.push_back({before, {}});
  for (auto _ : state) {
    for (auto& [binary, peaks] : runs) {
      const auto bigBefore = std::filesystem::file_size(f.big.path() / "best.score");
      const auto s = peakOf(argv(binary, f.small), ms);
      const auto b = peakOf(argv(binary, f.big), ms);
      if (!s || !b) {
        state.SkipWithError((std::string(binary) + " did not end cleanly").c_str());
        return;
      }
      if (saves && std::filesystem::file_size(f.big.path() / "best.score") <= bigBefore) {
        state.SkipWithError("the game over saved no row");
        return;
      }
      peaks.small = std::min(peaks.small, *s);
      peaks.big = std::min(peaks.big, *b);
    }
  }
  state.counters["file_MB"] = f.bigBytes / 1e6;
  state.counters["goal_raise_MiB"] = 1.2 * f.bigBytes / kMiB;
  for (const auto& [binary, peaks] : runs) {
    const std::string who = binary == runs.front().first ? "" : "before_";
    state.counters[who + "peak_10_rows_MiB"] = peaks.small / kMiB;
    state.counters[who + "peak_1M_rows_MiB"] = peaks.big / kMiB;
    state.counters[who + "raise_MiB"] = (peaks.big - peaks.small) / kMiB;
    state.counters[who + "raise_x_file"] = (peaks.big - peaks.small) / f.bigBytes;
  }
}

// The window on the menu, the table read behind the logo: recording as it does by default,
// or with --no-record.
void windowPeaks(benchmark::State& state, bool record) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  comparePeaks(
      state,
      [record](const char* binary, const TempFolder& docs) {
        std::vector<std::string> argv = {binary, "--data-dir", docs.c_str()};
        if (!record) argv.push_back("--no-record");
        return argv;
      },
      5000, false);
}
void BM_BigScorePeak_Window(benchmark::State& state) {
  windowPeaks(state, true);
}
void BM_BigScorePeak_WindowNoRecord(benchmark::State& state) {
  windowPeaks(state, false);
}
BENCHMARK(BM_BigScorePeak_Window)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigScorePeak_WindowNoRecord)->Iterations(3)->Unit(benchmark::kMillisecond);

// Headless, a game played until its lives are gone: the game over adds the row and saves.
void BM_BigScorePeak_HeadlessGameOver(benchmark::State& state) {
  static const TempFolder scriptDir;
  const std::string script = (std::filesystem::path(scriptDir) / "gameover.txt").string();
  std::ofstream(script) << "wait 1500\npress Start Game\nwait 240000\nquit\n";
  comparePeaks(
      state,
      [script](const char* binary, const TempFolder& docs) {
        return std::vector<std::string>{binary, "--headless", "--script",
                                        script, "--data-dir", docs.c_str()};
      },
      120000, true);
}
BENCHMARK(BM_BigScorePeak_HeadlessGameOver)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
