// The game on the online service end to end: the game's own headless runs with --online on a
// real server and PostgreSQL, through the outbox, the worker and the server's checks.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "fixture.h"

namespace vexil::server::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::vector<std::string> kOpenRates = {"--register-rate", "1000", "--address-rate", "1000",
                                             "--player-rate",   "1000"};

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A data folder of its own, removed at the end.
struct DataFolder {
  DataFolder() {
    std::string tmpl = (fs::temp_directory_path() / "vexil-online-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    dir = tmpl;
  }
  ~DataFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  fs::path data() const { return dir / "data"; }
  fs::path outbox() const { return data() / "outbox"; }
  std::vector<std::string> waiting() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(outbox(), ec))
      if (e.path().extension() == ".run") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  json record() const { return json::parse(readAll(data() / "online.json"), nullptr, false); }
};

struct Played {
  int status = 0;
  std::string trace;
  std::vector<long long> scores;  // what the game submitted
};

// The game's own headless run on the folder's saves, as a player launches it.
Played play(const DataFolder& d, const std::string& script, std::uint64_t seed, int port) {
  std::ofstream(d.dir / "script.txt") << script;
  const std::string cmd = std::string(VEXIL_BINARY) +
                          " --headless --device android --date 1781524800 --seed " +
                          std::to_string(seed) + " --data-dir " + d.data().string() + " --script " +
                          (d.dir / "script.txt").string() +
                          " --online http://127.0.0.1:" + std::to_string(port) + " 2>&1";
  Played p;
  std::FILE* f = ::popen(cmd.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) p.trace.append(buf, n);
  p.status = ::pclose(f);
  std::istringstream lines(p.trace);
  for (std::string line; std::getline(lines, line);) {
    const auto j = json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("event", "") == "gameservice" && j["call"] == "setHighScore")
      p.scores.push_back(j["args"]["score"].get<long long>());
  }
  return p;
}

const std::string kLaunch = "wait 1500\nquit\n";

// A game whose seed reaches a score the game submits, as a player's would.
Played playGame(const DataFolder& d, int port, std::uint64_t& seed) {
  for (;; ++seed) {
    Played p = play(d, kGameInput, seed, port);
    if (!p.scores.empty() || p.status != 0 || seed > 64) return p;
  }
}

// The player's runs, oldest first, once none is pending (or the time is up).
json settledRuns(int port, const json& me, std::size_t count) {
  httplib::Client http("127.0.0.1", port);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  json runs;
  while (std::chrono::steady_clock::now() < end) {
    auto r =
        http.Get("/v1/players/" + std::to_string(me["player"].get<long long>()) + "/runs?limit=500",
                 {{"Authorization", "Bearer " + me["secret"].get<std::string>()}});
    if (r && r->status == 200) {
      runs = json::parse(r->body)["runs"];
      bool pending = runs.size() < count;
      for (const auto& run : runs) pending = pending || run["status"] == "pending";
      if (!pending) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::reverse(runs.begin(), runs.end());
  return runs;
}

TEST(Online, AHeadlessGameReachesTheWorldBoardVerified) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  const Played launch = play(d, kLaunch, 11, server.port());
  ASSERT_EQ(launch.status, 0) << launch.trace;
  std::uint64_t seed = 1;
  const Played game = playGame(d, server.port(), seed);
  ASSERT_EQ(game.status, 0) << game.trace;
  ASSERT_FALSE(game.scores.empty());
  EXPECT_TRUE(d.waiting().empty());

  const json me = d.record();
  ASSERT_TRUE(me.is_object() && me["player"].is_number_integer()) << me;
  const std::string secret = me["secret"];
  // The player registered in the launch, and its secret went to the record alone.
  EXPECT_EQ(launch.trace.find(secret), std::string::npos) << "the secret is in the trace";
  EXPECT_EQ(game.trace.find(secret), std::string::npos) << "the secret is in the trace";
  const json runs = settledRuns(server.port(), me, 2);
  ASSERT_EQ(runs.size(), 2u) << runs;
  for (const auto& run : runs) EXPECT_EQ(run["status"], "verified") << run;
  EXPECT_EQ(runs[1]["scores"][0]["score"], game.scores[0]);

  httplib::Client http("127.0.0.1", server.port());
  auto r = http.Get("/v1/boards/vexil-leaderboard?player=" +
                    std::to_string(me["player"].get<long long>()));
  ASSERT_TRUE(r && r->status == 200);
  const json board = json::parse(r->body);
  ASSERT_TRUE(board["player"].is_object()) << board;
  EXPECT_EQ(board["player"]["score"], *std::max_element(game.scores.begin(), game.scores.end()));
  EXPECT_EQ(board["player"]["run"], runs[1]["run"]);
  // Nor does it travel in a replay.
  auto replayOf = http.Get("/v1/players/" + std::to_string(me["player"].get<long long>()) +
                           "/runs/" + runs[1]["run"].get<std::string>() + "/replay");
  ASSERT_TRUE(replayOf && replayOf->status == 200);
  EXPECT_EQ(replayOf->body.find(secret), std::string::npos);
}

TEST(Online, GamesPlayedWhileTheServerIsDownArriveInOrderOnceItIsUp) {
  int port = 0;
  { port = ServerProcess(*cluster, kOpenRates).port(); }
  DataFolder d;
  ASSERT_EQ(play(d, kLaunch, 11, port).status, 0);
  std::vector<long long> scores;
  std::uint64_t seed = 1;
  const Played first = playGame(d, port, seed);
  ASSERT_EQ(first.status, 0) << first.trace;
  scores = first.scores;
  // The second launch leads through the teleport lesson into a game; the third straight in.
  const char* const kLessonGame =
      "wait 1500\npress Start Game\nwait 1500\ntap 160 286\nwait 3000\ndoubletap 100 400\n"
      "wait 2000\ndoubletap 250 150\nwait 2000\ndoubletap 160 300\nwait 2000\n"
      "doubletap 160 300\nwait 5000\npress Sure.\nwait 5000\nquit\n";
  const char* const kGameAgain = "wait 1500\npress Start Game\nwait 6000\nquit\n";
  for (const char* script : {kLessonGame, kGameAgain}) {
    const Played game = play(d, script, ++seed, port);
    ASSERT_EQ(game.status, 0) << game.trace;
    ASSERT_NE(game.trace.find("\"name\":\"gameover\""), std::string::npos) << game.trace;
    scores.insert(scores.end(), game.scores.begin(), game.scores.end());
  }
  // The launch and the three games wait, and no player was made yet.
  EXPECT_EQ(d.waiting().size(), 4u);
  EXPECT_FALSE(fs::exists(d.data() / "online.json"));
  // What a kill after the server took a run but before it left the outbox leaves behind.
  const std::string taken = d.waiting()[1];
  const std::string firstText = readAll(d.outbox() / taken);

  std::vector<std::string> args = kOpenRates;
  args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
  ServerProcess server(*cluster, args);
  ASSERT_EQ(play(d, "quit\n", 99, port).status, 0);
  EXPECT_TRUE(d.waiting().empty());
  std::ofstream(d.outbox() / taken, std::ios::binary) << firstText;
  ASSERT_EQ(play(d, "quit\n", 99, port).status, 0);
  EXPECT_TRUE(d.waiting().empty());

  const json me = d.record();
  ASSERT_TRUE(me.is_object()) << me;
  const json runs = settledRuns(server.port(), me, 4);
  std::vector<long long> arrived;
  for (const auto& run : runs) {
    // Verified only in a chain unbroken from the fresh install: in order, none left out.
    EXPECT_EQ(run["status"], "verified") << run;
    for (const auto& s : run["scores"]) arrived.push_back(s["score"]);
  }
  EXPECT_GE(runs.size(), 4u) << runs;
  EXPECT_EQ(arrived, scores) << runs;
  std::vector<std::string> ids;
  for (const auto& run : runs) ids.push_back(run["run"]);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a run was sent twice";
}

// Two games in one session, the second through the teleport lesson that Play Again leads to.
const char* const kTwoGames =
    "wait 1500\npress Start Game\nwait 13500\ntap 160 359\nwait 5000\npress Play Again\n"
    "wait 1500\ntap 160 286\nwait 3000\ndoubletap 100 400\nwait 2000\ndoubletap 250 150\n"
    "wait 2000\ndoubletap 160 300\nwait 2000\ndoubletap 160 300\nwait 5000\npress Sure.\n"
    "wait 5000\nquit\n";

// A run's replay as the server holds it.
std::string replayOf(int port, const json& me, const std::string& run) {
  httplib::Client http("127.0.0.1", port);
  auto r = http.Get(
      "/v1/players/" + std::to_string(me["player"].get<long long>()) + "/runs/" + run + "/replay",
      {{"Authorization", "Bearer " + me["secret"].get<std::string>()}});
  return r && r->status == 200 ? r->body : std::string();
}

// The game's own --replay of a replay: its exit status.
int replayed(const DataFolder& d, const std::string& replay) {
  const fs::path file = d.dir / "run.vexil-replay";
  std::ofstream(file, std::ios::binary) << replay;
  return std::system(
      (std::string(VEXIL_BINARY) + " --replay " + file.string() + " >/dev/null 2>&1").c_str());
}

TEST(Online, EachGameOverTheSessionLeavesEndsARunThatPlaysAndVerifiesFromItsOwnSaves) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  ASSERT_EQ(play(d, kLaunch, 11, server.port()).status, 0);
  const Played session = play(d, kTwoGames, 3, server.port());
  ASSERT_EQ(session.status, 0) << session.trace;
  ASSERT_EQ(session.scores.size(), 2u) << session.trace;
  const json me = d.record();
  ASSERT_TRUE(me.is_object()) << me;
  const json runs = settledRuns(server.port(), me, 3);
  ASSERT_EQ(runs.size(), 3u) << runs;
  for (const auto& run : runs) EXPECT_EQ(run["status"], "verified") << run;
  // Each game's score in the run that played it.
  EXPECT_EQ(runs[1]["scores"][0]["score"], session.scores[0]) << runs;
  EXPECT_EQ(runs[2]["scores"][0]["score"], session.scores[1]) << runs;
  const std::string second = replayOf(server.port(), me, runs[2]["run"]);
  EXPECT_NE(second.find("\n# start {\"option\":0,\"scene\":\"initial7\"}\n"), std::string::npos)
      << second.substr(0, 400);
  for (const auto& run : runs)
    EXPECT_EQ(replayed(d, replayOf(server.port(), me, run["run"])), 0) << run;
  // With --seed, the session plays the same again: the second run's seed follows from it.
  DataFolder again;
  ASSERT_EQ(play(again, kLaunch, 11, server.port()).status, 0);
  const Played twice = play(again, kTwoGames, 3, server.port());
  EXPECT_EQ(twice.scores, session.scores);
}

// Plays a script on the folder's saves in a process of its own, which `kill` ends with SIGKILL
// once it is true.
int playUntil(const DataFolder& d, const std::string& script, int port,
              const std::function<bool()>& kill) {
  std::ofstream(d.dir / "script.txt") << script;
  const std::string cmd = "exec " + std::string(VEXIL_BINARY) +
                          " --headless --device android --date 1781524800 --seed 5 --data-dir " +
                          d.data().string() + " --script " + (d.dir / "script.txt").string() +
                          " --online http://127.0.0.1:" + std::to_string(port) + " >/dev/null 2>&1";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), nullptr);
    ::_exit(127);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (kill()) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(Online, ARunKilledWhileAwayIsSentByTheNextLaunchFromItsCheckpoint) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  ASSERT_EQ(play(d, kLaunch, 11, server.port()).status, 0);
  // A game left for the background, and never come back to.
  const int status =
      playUntil(d, "wait 1500\npress Start Game\nwait 4000\nsuspend\nwait 36000000\nquit\n",
                server.port(), [&] { return fs::exists(d.data() / "run.checkpoint"); });
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before its checkpoint was written";
  const std::string checkpoint = readAll(d.data() / "run.checkpoint");
  ASSERT_EQ(play(d, "quit\n", 99, server.port()).status, 0);
  EXPECT_FALSE(fs::exists(d.data() / "run.checkpoint"));
  const json me = d.record();
  ASSERT_TRUE(me.is_object()) << me;
  const json runs = settledRuns(server.port(), me, 2);
  ASSERT_EQ(runs.size(), 2u) << runs;
  for (const auto& run : runs) EXPECT_EQ(run["status"], "verified") << run;
  // The run as it stood at the suspend: the game under way, paused.
  const std::string sent = replayOf(server.port(), me, runs[1]["run"]);
  EXPECT_EQ(checkpoint.substr(checkpoint.find('\n') + 1), sent);
  EXPECT_NE(sent.find("\nsuspend\n"), std::string::npos);
}

TEST(Online, ARecordThatDoesNotReadIsNeverRegisteredOverAndItsRunsWait) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  fs::create_directories(d.data());
  const std::string torn = "{\"player\": 7, \"secr";
  std::ofstream(d.data() / "online.json", std::ios::binary) << torn;
  const Played launch = play(d, kLaunch, 11, server.port());
  ASSERT_EQ(launch.status, 0) << launch.trace;
  EXPECT_EQ(readAll(d.data() / "online.json"), torn);
  EXPECT_EQ(d.waiting().size(), 1u);
}

}  // namespace
}  // namespace vexil::server::testing
