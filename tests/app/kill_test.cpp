// The real binary killed with SIGKILL at random moments of play, many times over one folder per
// worker, each kill followed by a launch on the same folder that must find whole records, a
// good citizen on the menu, and progress no more than a second behind what the killed run last
// reported, nor beyond what it could have reached.
//
// VEXIL_KILLS=N sets the number of kills (default 300; VEXIL_KILLS=5000 for a long run),
// VEXIL_KILL_SEED=S other scripts and delays. A failed kill names its seed and delay, keeps
// its folders (as before the run, as the kill left them, and the replay's) with the script and the
// outputs, and stops its worker; the others go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/md5.h"
#include "tests/support/scripts.h"

extern char** environ;

namespace vexil::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kProgress = "chkftl2.hl1";
constexpr const char* kAchievements = "acs.ac1";
// Records no kill may take away: every write replaces them whole, none removes them.
constexpr const char* kKept[] = {"chkftl2.hl1",   "acs.ac1",    "sfxset.hl1",
                                 "cbadsdata.hl3", "best.score", "gameservice.json"};
constexpr const char* kBest = "best.score";
constexpr const char* kService = "gameservice.json";

long long envNumber(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  return *end ? fallback : n;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

void copyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  if (fs::exists(from)) fs::copy(from, to, fs::copy_options::recursive);
}

struct State {
  double t = 0;  // on the game's clock
  std::string scene;
  json files, adt;
};

struct Run {
  bool killed = false;  // SIGKILL ended it
  int status = -1;      // exit status when it exited
  double wallMs = 0;
  std::string out, err;
  std::vector<State> states;
  std::vector<std::string> console;
};

// Runs the headless binary on a folder, reading its trace as it comes; with a delay, SIGKILL
// goes to it that long after the start unless it ended first.
Run runVexil(const fs::path& script, const fs::path& dataDir, std::uint64_t seed,
             const fs::path& errFile, std::optional<double> killAfterMs) {
  Run r;
  std::vector<std::string> args = {VEXIL_BINARY,    "--headless",        "--script",
                                   script.string(), "--data-dir",        dataDir.string(),
                                   "--seed",        std::to_string(seed)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // Close-on-exec, so that a child of another worker never holds this pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    r.err = "pipe2 failed";
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    r.err = "posix_spawn failed";
    return r;
  }
  const auto deadline =
      start + std::chrono::nanoseconds(static_cast<long long>(killAfterMs.value_or(0) * 1e6));
  bool killPending = killAfterMs.has_value();
  auto sinceStart = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  char buf[1 << 16];
  for (;;) {
    timespec wait{}, *waitp = nullptr;
    if (killPending) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        // Not yet reaped, so the pid is still this child's even when it has just exited.
        kill(pid, SIGKILL);
        killPending = false;
        continue;
      }
      const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait.tv_sec = ns / 1000000000;
      wait.tv_nsec = ns % 1000000000;
      waitp = &wait;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ppoll(&p, 1, waitp, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.wallMs = sinceStart();
  r.killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = readText(errFile);
  // A line cut by the kill does not parse, and so is no report.
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) continue;
    const std::string event = j.value("event", "");
    if (event == "state") {
      r.states.push_back(
          {j.value("t", 0.0), j.value("scene", ""), std::move(j["files"]), std::move(j["adt"])});
    } else if (event == "console") {
      r.console.push_back(j.value("text", ""));
    }
  }
  return r;
}

// The progress that play only adds to (the scripts buy nothing and teleport never). Time is
// ordered as (timetokens, timeplayed): a minute played turns 60 seconds into a token.
struct Progress {
  bool present = false;
  long long obtokens = 0, timetokens = 0, timeplayed = 0, gamesplayed = 0;
  long long bestRows = 0;  // every game over adds one

  static Progress of(const json& files) {
    Progress p;
    if (auto best = files.find(kBest); best != files.end() && best->is_object()) {
      auto rows = best->find("scores");
      if (rows != best->end() && rows->is_array()) p.bestRows = (long long)rows->size();
    }
    auto it = files.find(kProgress);
    if (it == files.end() || !it->is_object()) return p;
    p.present = true;
    auto num = [&](const char* k) {
      auto f = it->find(k);
      return f != it->end() && f->is_number() ? f->get<long long>() : 0;
    };
    p.obtokens = num("obtokens");
    p.timetokens = num("timetokens");
    p.timeplayed = num("timeplayed");
    p.gamesplayed = num("gamesplayed");
    return p;
  }
  std::string str() const {
    if (!present) return "(no progress record)";
    return "obtokens " + std::to_string(obtokens) + ", timetokens " + std::to_string(timetokens) +
           ", timeplayed " + std::to_string(timeplayed) + ", gamesplayed " +
           std::to_string(gamesplayed) + ", best-score rows " + std::to_string(bestRows);
  }
  // Every part at most the other's.
  bool atMost(const Progress& o) const {
    return obtokens <= o.obtokens && gamesplayed <= o.gamesplayed && bestRows <= o.bestRows &&
           std::pair(timetokens, timeplayed) <= std::pair(o.timetokens, o.timeplayed);
  }
  bool operator==(const Progress&) const = default;
};

// The folder as the next launch would find it, in the shape of a state line's `files`.
// Temporaries a kill left are no records and are skipped; anything else must be whole JSON.
json readFolder(const fs::path& dir, std::vector<std::string>& problems, int* temporaries,
                std::map<std::string, std::string>* texts = nullptr) {
  json files = json::object();
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.ends_with(".tmp")) {
      if (temporaries) ++*temporaries;
      continue;
    }
    if (name == "vexil.lock") continue;  // empty: the lock is the file's, not its text
    if (name.ends_with(".bad")) problems.push_back(name + " was set aside as unreadable");
    if (!e.is_regular_file()) continue;
    const std::string text = readText(e.path());
    if (texts) (*texts)[name] = text;
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
      problems.push_back(name + " is not whole JSON: " + text.substr(0, 200));
    } else {
      files[name] = std::move(j);
    }
  }
  for (const char* name : kKept) {
    if (!files.contains(name)) problems.push_back(std::string(name) + " is missing");
  }
  return files;
}

// A game played from the menu: a drag and a state line every second, three games of 25
// seconds (the ball does not live that long), each ended by Play Again. Drags stay in the
// left part of the field, where no button of the game over screen or the notice lies, and are
// long enough never to read as a tap, so nothing is bought and nothing teleports.
std::string playScript(std::mt19937_64& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::ostringstream s;
  s << "wait 1500\nstate\npress Start Game\n";
  for (int game = 0; game < 3; ++game) {
    if (game > 0) s << "press Play Again\n";
    for (int second = 0; second < 25; ++second) {
      const int ms = pick(200, 800);
      int x1, y1, x2, y2;
      do {
        x1 = pick(20, 110), y1 = pick(100, 420), x2 = pick(20, 110), y2 = pick(100, 420);
      } while (std::abs(x2 - x1) + std::abs(y2 - y1) < 40);
      s << "drag " << x1 << ' ' << y1 << ' ' << x2 << ' ' << y2 << ' ' << ms << "\nwait "
        << 1000 - ms << "\nstate\n";
    }
  }
  s << "quit\n";
  return s.str();
}

// A new player's first launch; after it the returning player's script makes every later
// Start Game go straight to a game.
constexpr const char* kFirstLaunch = "wait 1500\nstate\nquit\n";
// A state behind the logo, when the launch check has read the records and nothing is saved
// yet, and one on the screen it routed to.
constexpr const char* kRelaunch = "wait 500\nstate\nwait 1000\nstate\nquit\n";

struct Tally {
  std::atomic<int> kills{0}, completed{0}, endedEarly{0}, leftTemporaries{0}, runs{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  double mostBehindMs = 0;
};

class Worker {
 public:
  Worker(fs::path dir, int index, std::uint64_t baseSeed, int kills, Tally& tally)
      : dir_(std::move(dir)), index_(index), baseSeed_(baseSeed), kills_(kills), tally_(tally) {}

  void operator()() {
    fs::create_directories(dir_);
    if (!prepare()) return;
    double lengthMs = 0;
    for (int i = 0; i < kills_; ++i) {
      const std::uint64_t seed = baseSeed_ * 1000003 + std::uint64_t(index_) * 100000 + i;
      std::mt19937_64 rng(seed);
      writeText(dir_ / "script.txt", playScript(rng));
      // The first run goes to its end: a check of the exit, and the length the delays span.
      std::optional<double> delay;
      if (i > 0) delay = std::uniform_real_distribution<double>(0, lengthMs * 1.1)(rng);
      if (!kill(i, seed, delay, lengthMs)) return;
    }
  }

 private:
  fs::path play() const { return dir_ / "play"; }

  bool fail(const std::string& what) {
    std::lock_guard lock(tally_.mutex);
    tally_.failures.push_back("worker " + std::to_string(index_) + ": " + what);
    return false;
  }

  bool prepare() {
    writeText(dir_ / "first.txt", kFirstLaunch);
    writeText(dir_ / "relaunch.txt", kRelaunch);
    const Run firstRun = runVexil(dir_ / "first.txt", play(), 1, dir_ / "stderr.txt", {});
    writeText(dir_ / "prep.txt", std::string(kToReturningPlayer) + "quit\n");
    const Run prep = runVexil(dir_ / "prep.txt", play(), 1, dir_ / "stderr.txt", {});
    if (firstRun.status != 0 || prep.status != 0 || prep.states.empty() ||
        prep.states.back().scene != "maingame" ||
        Progress::of(prep.states.back().files).gamesplayed < 2) {
      return fail("could not make a returning player in " + play().string() + ": " + prep.err +
                  firstRun.err);
    }
    return true;
  }

  // One kill and the launch after it; false when a check failed (the folders are kept).
  bool kill(int i, std::uint64_t seed, std::optional<double> delay, double& lengthMs) {
    const fs::path before = dir_ / "before", killedCopy = dir_ / "killed", ref = dir_ / "ref";
    copyFolder(play(), before);
    std::vector<std::string> ignored;
    const json beforeFiles = readFolder(before, ignored, nullptr);

    const Run run = runVexil(dir_ / "script.txt", play(), seed, dir_ / "stderr.txt", delay);
    ++tally_.runs;
    std::ostringstream name;
    name << "kill " << i << " of worker " << index_ << " (seed " << seed << ", ";
    if (delay) {
      name << "SIGKILL after " << *delay << " ms";
    } else {
      name << "no kill";
    }
    name << ", " << (run.killed ? "killed" : "ended") << " after " << run.wallMs << " ms";
    if (!run.states.empty()) name << ", last state at t=" << run.states.back().t << " ms";
    name << ")";

    std::vector<std::string> problems;
    if (!run.killed) {
      ++tally_.completed;
      lengthMs = std::max(lengthMs, run.wallMs);
      // A script ends early only where a Play Again is missing (a notice came instead).
      if (run.status == 2 && run.err.find("press: ") != std::string::npos) {
        ++tally_.endedEarly;
      } else if (run.status != 0) {
        problems.push_back("the run exited with status " + std::to_string(run.status) + ": " +
                           run.err);
      }
    } else {
      ++tally_.kills;
    }
    int temporaries = 0;
    std::map<std::string, std::string> texts;
    const json disk = readFolder(play(), problems, &temporaries, &texts);
    if (temporaries) ++tally_.leftTemporaries;
    copyFolder(play(), killedCopy);
    const Progress saved = Progress::of(disk);

    // What the run could have saved: from a second before its last report (a save in flight)
    // up to the next report of the same game replayed from the same folder. The runner lets the
    // writer catch up before each report, however far ahead of the wall its clock runs.
    Progress lower = Progress::of(beforeFiles);
    const double lastT = run.states.empty() ? 0 : run.states.back().t;
    for (const State& s : run.states) {
      if (s.t <= lastT - 1000 + 1) lower = Progress::of(s.files);
    }
    if (run.killed && saved.present) {
      // How far behind the last report the disk was, for the summary.
      double behind = lastT;
      for (const State& s : run.states) {
        if (Progress::of(s.files).atMost(saved)) behind = lastT - s.t;
      }
      std::lock_guard lock(tally_.mutex);
      tally_.mostBehindMs = std::max(tally_.mostBehindMs, behind);
    }
    std::optional<Progress> upper;
    Run replay;
    if (!run.killed) {
      if (!run.states.empty()) upper = Progress::of(run.states.back().files);
      // Nothing is in flight after a normal exit.
      if (upper && !(saved == *upper)) {
        problems.push_back("after the exit the disk holds " + saved.str() +
                           ", the last state line " + upper->str());
      }
    } else {
      copyFolder(before, ref);
      replay = runVexil(dir_ / "script.txt", ref, seed, dir_ / "stderr-ref.txt", {});
      const double after = run.states.empty() ? -1 : run.states.back().t;
      for (const State& s : replay.states) {
        upper = Progress::of(s.files);
        if (s.t > after) break;
      }
      // The bounds hold only if the game is the one that was killed.
      for (size_t k = 0; k < run.states.size(); ++k) {
        if (k >= replay.states.size() ||
            !(Progress::of(replay.states[k].files) == Progress::of(run.states[k].files))) {
          problems.push_back("the replay from the same folder differs at t=" +
                             std::to_string(run.states[k].t));
          upper.reset();
          break;
        }
      }
    }
    if (saved.present && !lower.atMost(saved)) {
      problems.push_back("saved progress is older than a second before the last report: " +
                         saved.str() + " on disk, at least " + lower.str() + " expected");
    }
    if (saved.present && upper && !saved.atMost(*upper)) {
      problems.push_back("saved progress is beyond what the run could reach: " + saved.str() +
                         " on disk, at most " + upper->str());
    }
    // A leaderboard's best once on disk stays, at least as high.
    if (disk.contains(kService) && beforeFiles.contains(kService)) {
      for (auto& [board, kept] : beforeFiles[kService]["scores"].items()) {
        const json& now = disk[kService]["scores"];
        if (!now.contains(board) || !(now[board]["score"] >= kept["score"])) {
          problems.push_back("the best score of " + board + " in " + kService + " was lost");
        }
      }
    }
    // An achievement once on disk stays unlocked.
    if (disk.contains(kAchievements) && beforeFiles.contains(kAchievements)) {
      for (auto& [k, v] : beforeFiles[kAchievements].items()) {
        if (v == true && disk[kAchievements].value(k, false) != true) {
          problems.push_back("achievement " + k + " was lost");
        }
      }
    }

    const Run next = runVexil(dir_ / "relaunch.txt", play(), seed, dir_ / "stderr-next.txt", {});
    checkRelaunch(next, texts, problems);
    int leftOver = 0;
    std::vector<std::string> ignoredAfter;
    readFolder(play(), ignoredAfter, &leftOver);
    if (leftOver) problems.push_back("the next launch left temporaries in the folder");

    if (problems.empty()) return true;
    const fs::path keep = dir_ / ("failed-kill-" + std::to_string(i));
    fs::create_directories(keep);
    fs::rename(before, keep / "before");
    fs::rename(killedCopy, keep / "killed");
    if (fs::exists(ref)) fs::rename(ref, keep / "replay");
    fs::copy(play(), keep / "relaunched", fs::copy_options::recursive);
    fs::copy_file(dir_ / "script.txt", keep / "script.txt");
    writeText(keep / "killed.out", run.out);
    writeText(keep / "killed.err", run.err);
    writeText(keep / "replay.out", replay.out);
    writeText(keep / "relaunch.out", next.out);
    std::string what = name.str() + ":";
    for (const auto& p : problems) what += "\n  - " + p;
    what += "\n  kept in " + keep.string() +
            " (the run: " VEXIL_BINARY
            " --headless --script script.txt --data-dir <a copy of before> --seed " +
            std::to_string(seed) + ")";
    return fail(what);
  }

  void checkRelaunch(const Run& next, const std::map<std::string, std::string>& disk,
                     std::vector<std::string>& problems) {
    if (next.killed || next.status != 0) {
      problems.push_back("the next launch failed (status " + std::to_string(next.status) +
                         "): " + next.err);
    }
    auto said = [&](const std::string& line) {
      return std::find(next.console.begin(), next.console.end(), line) != next.console.end();
    };
    for (const std::string& line : next.console) {
      if (line.starts_with("YOU CHEATED") || line.starts_with("BAD RECORD") ||
          line.starts_with("BAD FIELD")) {
        problems.push_back("the next launch said \"" + line + "\"");
      }
    }
    for (const char* line :
         {"GOOD CITIZEN.  ~chkftl", "GOOD CITIZEN.  ~ac", "You played this game before!"}) {
      if (!said(line))
        problems.push_back(std::string("the next launch did not say \"") + line + "\"");
    }
    if (next.states.size() != 2) return;
    const State& routed = next.states.back();
    if (routed.scene != "menu") {
      problems.push_back("the returning player was sent to " + routed.scene + ", not the menu");
    }
    // The records the launch took are the whole files, not a temporary beside them: it holds
    // the digests of the texts it read.
    const State& read = next.states.front();
    for (auto [name, key] : {std::pair{kProgress, "hashc"}, std::pair{kAchievements, "hasha"}}) {
      auto text = disk.find(name);
      if (text == disk.end()) continue;
      if (read.adt.value(key, "") != plat::md5Hex(text->second)) {
        problems.push_back(std::string("the next launch read another ") + name + " than the " +
                           "one on disk: " + text->second);
      }
    }
  }

  fs::path dir_;
  int index_;
  std::uint64_t baseSeed_;
  int kills_;
  Tally& tally_;
};

int cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 2;
  return std::max(1, CPU_COUNT(&set));
}

TEST(Kill, EveryLaunchAfterASigkillFindsWholeRecentRecordsAndAGoodCitizen) {
  const int kills = static_cast<int>(std::max(1LL, envNumber("VEXIL_KILLS", 300)));
  const auto baseSeed = static_cast<std::uint64_t>(envNumber("VEXIL_KILL_SEED", 1));
  const int workers = std::min({cpus(), 8, kills});
  std::string tmpl = (fs::temp_directory_path() / "vexil-kill-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path base = tmpl;

  Tally tally;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    const int share = kills / workers + (w < kills % workers ? 1 : 0);
    threads.emplace_back(Worker(base / ("worker-" + std::to_string(w)), w, baseSeed, share, tally));
  }
  for (auto& t : threads) t.join();

  std::printf(
      "[ kill     ] %d runs over %d workers: %d killed, %d ran to the end (%d cut short "
      "by a missing button), %d left a temporary behind; the disk was at most %.0f ms "
      "of play behind the last report\n",
      tally.runs.load(), workers, tally.kills.load(), tally.completed.load(),
      tally.endedEarly.load(), tally.leftTemporaries.load(), tally.mostBehindMs);
  for (const auto& f : tally.failures) ADD_FAILURE() << f;
  EXPECT_GT(tally.kills.load(), 0) << "no run was killed: the delays miss the runs";
  if (tally.failures.empty()) {
    std::error_code ec;
    fs::remove_all(base, ec);
  } else {
    std::printf("[ kill     ] folders kept in %s\n", base.c_str());
  }
}

}  // namespace
}  // namespace vexil::testing
