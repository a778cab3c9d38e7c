// The game on the online service end to end: the game's own headless runs with --online on a
// real server and PostgreSQL, through the outbox, the worker and the server's checks.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "platform/desktop/curlhttp.h"

namespace vexil::server::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Limits far above what a test sends, since its launches all come from one address and mostly from
// one player.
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
  // Makes the outer folder and leaves data() to the game, so a first launch finds no saves. A test
  // that plants a file there beforehand has to create data() itself.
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
  // One level below dir, so the script and replay files the tests write stay out of the game's own
  // folder.
  fs::path data() const { return dir / "data"; }
  fs::path outbox() const { return data() / "outbox"; }
  // The file names of the runs still in the outbox. With the error code passed in, a missing
  // outbox gives an empty list and not an exception.
  std::vector<std::string> waiting() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(outbox(), ec))
      if (e.path().extension() == ".run") names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes an index such as waiting()[1] name the same
    // run on each call.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A missing or torn file gives a discarded value and does not throw, which is why tests check
  // is_object() before they read fields.
  json record() const { return json::parse(readAll(data() / "online.json"), nullptr, false); }
};

struct Played {
  // The exit code of the command, or -1 when the process popen started did not exit normally.
  int status = 0;
  std::string trace;
  std::vector<long long> scores;  // what the game submitted
};

// The game's own headless run on the folder's saves, as a player launches it.
Played play(const DataFolder& d, const std::string& script, std::uint64_t seed, int port,
            const std::string& env = "") {
  // The temporary stream is closed at the end of this statement, so the whole script is on disk
  // before the game starts.
  std::ofstream(d.dir / "script.txt") << script;
  // `env` stands before the binary as a shell assignment, NAME=value, and so reaches this one
  // launch and not the test program or later games.
  const std::string cmd = env + " " + std::string(VEXIL_BINARY) +
                          " --headless --device android --date 1781524800 --seed " +
                          std::to_string(seed) + " --data-dir " + d.data().string() + " --script " +
                          (d.dir / "script.txt").string() +
                          " --online http://127.0.0.1:" + std::to_string(port) + " 2>&1";
  Played p;
  std::FILE* f = ::popen(cmd.c_str(), "r");
  char buf[4096];
  // Reads until the pipe closes, which also keeps the game from blocking on a full pipe before
  // pclose waits for it.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) p.trace.append(buf, n);
  const int status = ::pclose(f);
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(p.trace);
  for (std::string line; std::getline(lines, line);) {
    // Stderr is in the trace too, so lines that are not JSON are passed over and not treated as
    // errors.
    const auto j = json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("event", "") == "gameservice" && j["call"] == "setHighScore")
      p.scores.push_back(j["args"]["score"].get<long long>());
  }
  return p;
}

// The shortest session that still leaves a run of its own: the tests below count it as the first
// one.
const std::string kLaunch = "wait 1500\nquit\n";

// A game whose seed reaches a score the game submits, as a player's would.
Played playGame(const DataFolder& d, int port, std::uint64_t& seed) {
  // Each try plays on the saves the last one left. `seed` is the caller's variable and keeps the
  // value that worked, so the caller can go on from it with ++seed.
  for (;; ++seed) {
    Played p = play(d, kGameInput, seed, port);
    // A failed exit also ends the search, so the caller's check on status shows that game's trace.
    // Starting from 1, the last try is seed 65, returned with or without a score.
    if (!p.scores.empty() || p.status != 0 || seed > 64) return p;
  }
}

// The player's runs, oldest first, once none is pending (or the time is up).
json settledRuns(int port, const json& me, std::size_t count) {
  httplib::Client http("127.0.0.1", port);
  // When the 90 seconds run out the last list received is returned as it is, and the caller's own
  // checks then show what was missing or pending.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  json runs;
  while (std::chrono::steady_clock::now() < end) {
    auto r =
        http.Get("/v1/players/" + std::to_string(me["player"].get<long long>()) + "/runs?limit=500",
                 {{"Authorization", "Bearer " + me["secret"].get<std::string>()}});
    if (r && r->status == 200) {
      runs = json::parse(r->body)["runs"];
      // A list that is still too short counts as pending: with count 3 and two verified runs,
      // polling goes on until the third has arrived.
      bool pending = runs.size() < count;
      for (const auto& run : runs) pending = pending || run["status"] == "pending";
      if (!pending) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The server lists the newest first; turned round, runs[0] is the first launch in the tests that
  // start with one.
  std::reverse(runs.begin(), runs.end());
  return runs;
}

// Follows one game the whole way: the launch and the game send their runs before they exit, the
// server verifies both, and the board then shows the game's score with the run it came from.
TEST(Online, AHeadlessGameReachesTheWorldBoardVerified) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  const Played launch = play(d, kLaunch, 11, server.port());
  ASSERT_EQ(launch.status, 0) << launch.trace;
  std::uint64_t seed = 1;
  const Played game = playGame(d, server.port(), seed);
  ASSERT_EQ(game.status, 0) << game.trace;
  ASSERT_FALSE(game.scores.empty());
  // Nothing waits any more, so both runs were acknowledged before the game processes ended.
  EXPECT_TRUE(d.waiting().empty());

  const json me = d.record();
  ASSERT_TRUE(me.is_object() && me["player"].is_number_integer()) << me;
  const std::string secret = me["secret"];
  // The player registered in the launch, and its secret went to the record alone.
  EXPECT_EQ(launch.trace.find(secret), std::string::npos) << "the secret is in the trace";
  EXPECT_EQ(game.trace.find(secret), std::string::npos) << "the secret is in the trace";
  // Two runs are expected, the launch and the game; the launch counts because the game's saves
  // follow from it.
  const json runs = settledRuns(server.port(), me, 2);
  ASSERT_EQ(runs.size(), 2u) << runs;
  for (const auto& run : runs) EXPECT_EQ(run["status"], "verified") << run;
  EXPECT_EQ(runs[1]["scores"][0]["score"], game.scores[0]);

  // No Authorization header goes with the board and replay requests below, so both are read as any
  // visitor would.
  httplib::Client http("127.0.0.1", server.port());
  auto r = http.Get("/v1/boards/vexil-leaderboard?player=" +
                    std::to_string(me["player"].get<long long>()));
  ASSERT_TRUE(r && r->status == 200);
  const json board = json::parse(r->body);
  ASSERT_TRUE(board["player"].is_object()) << board;
  // The board holds a player's best: if the game submitted 10 and then 30, the row must show 30.
  EXPECT_EQ(board["player"]["score"], *std::max_element(game.scores.begin(), game.scores.end()));
  EXPECT_EQ(board["player"]["run"], runs[1]["run"]);
  // Nor does it travel in a replay.
  auto replayOf = http.Get("/v1/players/" + std::to_string(me["player"].get<long long>()) +
                           "/runs/" + runs[1]["run"].get<std::string>() + "/replay");
  ASSERT_TRUE(replayOf && replayOf->status == 200);
  EXPECT_EQ(replayOf->body.find(secret), std::string::npos);
}

// The launch and three games pile up in the outbox, a server then appears on the port they tried,
// and one short launch delivers them. One delivered run is put back and sent again, to show that a
// repeat adds nothing.
TEST(Online, GamesPlayedWhileTheServerIsDownArriveInOrderOnceItIsUp) {
  // A first server is started and ended at once, just to obtain a port that nothing answers on
  // while the games are played.
  int port = 0;
  { port = ServerProcess(*cluster, kOpenRates).port(); }
  DataFolder d;
  // A server that cannot be reached must not make the game fail, so the exit status is still 0.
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
  // A new seed for each game, on the saves the one before it left.
  for (const char* script : {kLessonGame, kGameAgain}) {
    const Played game = play(d, script, ++seed, port);
    ASSERT_EQ(game.status, 0) << game.trace;
    // A script that got stuck on some screen would still reach its quit and exit with 0; the
    // gameover event proves the game was played to its end.
    ASSERT_NE(game.trace.find("\"name\":\"gameover\""), std::string::npos) << game.trace;
    // Appended in the order of play, because the comparison at the end is about order as well as
    // values.
    scores.insert(scores.end(), game.scores.begin(), game.scores.end());
  }
  // The launch and the three games wait, and no player was made yet.
  EXPECT_EQ(d.waiting().size(), 4u);
  EXPECT_FALSE(fs::exists(d.data() / "online.json"));
  // What a kill after the server took a run but before it left the outbox leaves behind.
  const std::string taken = d.waiting()[1];
  // Copied now, since delivery removes the file from the outbox.
  const std::string firstText = readAll(d.outbox() / taken);

  std::vector<std::string> args = kOpenRates;
  args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
  ServerProcess server(*cluster, args);
  // A launch that just quits is enough to send what waits; it has to empty the outbox before it
  // exits.
  ASSERT_EQ(play(d, "quit\n", 99, port).status, 0);
  EXPECT_TRUE(d.waiting().empty());
  // The server already holds this run under the same id with the same bytes, so it must accept the
  // repeat and the game must drop the file.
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
  // Compares position by position: scores 5 and 8 that arrive as 8 and 5 fail here, and so does a
  // missing or doubled one.
  EXPECT_EQ(arrived, scores) << runs;
  std::vector<std::string> ids;
  for (const auto& run : runs) ids.push_back(run["run"]);
  // adjacent_find sees equal neighbours, so the ids are sorted to bring any duplicates together.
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
  // Any failure gives an empty string, which then fails the caller's comparison or its --replay.
  return r && r->status == 200 ? r->body : std::string();
}

// The game's own --replay of a replay: its exit status.
int replayed(const DataFolder& d, const std::string& replay) {
  // Overwritten by each call, so one DataFolder can check several replays one after another.
  const fs::path file = d.dir / "run.vexil-replay";
  std::ofstream(file, std::ios::binary) << replay;
  // std::system gives a wait status and not the exit code, an exit with 1 reading as 256 on Linux,
  // so callers compare it with 0 and nothing else.
  return std::system(
      (std::string(VEXIL_BINARY) + " --replay " + file.string() + " >/dev/null 2>&1").c_str());
}

// One session with two games must reach the server as two runs, each with its own score and its
// own starting saves, so that either can be played back alone.
TEST(Online, EachGameOverTheSessionLeavesEndsARunThatPlaysAndVerifiesFromItsOwnSaves) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  ASSERT_EQ(play(d, kLaunch, 11, server.port()).status, 0);
  const Played session = play(d, kTwoGames, 3, server.port());
  ASSERT_EQ(session.status, 0) << session.trace;
  // One score per game; the checks below match scores[0] and scores[1] to the second and third
  // run.
  ASSERT_EQ(session.scores.size(), 2u) << session.trace;
  const json me = d.record();
  ASSERT_TRUE(me.is_object()) << me;
  // Three runs: the launch, the first game, and the game that Play Again started.
  const json runs = settledRuns(server.port(), me, 3);
  ASSERT_EQ(runs.size(), 3u) << runs;
  for (const auto& run : runs) EXPECT_EQ(run["status"], "verified") << run;
  // Each game's score in the run that played it.
  EXPECT_EQ(runs[1]["scores"][0]["score"], session.scores[0]) << runs;
  EXPECT_EQ(runs[2]["scores"][0]["score"], session.scores[1]) << runs;
  // The last run begins in the middle of the session, so its replay has to name the scene it
  // starts in, where a run from a launch begins at the menu.
  const std::string second = replayOf(server.port(), me, runs[2]["run"]);
  EXPECT_NE(second.find("\n# start {\"option\":0,\"scene\":\"initial7\"}\n"), std::string::npos)
      << second.substr(0, 400);
  // Each replay is played without the other runs at hand, so it must carry all that it needs.
  for (const auto& run : runs)
    EXPECT_EQ(replayed(d, replayOf(server.port(), me, run["run"])), 0) << run;
  // With --seed, the session plays the same again: the second run's seed follows from it.
  DataFolder again;
  // The same launch with the same seed first, so that both folders hold equal saves when the
  // session begins.
  ASSERT_EQ(play(again, kLaunch, 11, server.port()).status, 0);
  const Played twice = play(again, kTwoGames, 3, server.port());
  EXPECT_EQ(twice.scores, session.scores);
}

// Plays a script on the folder's saves in a process of its own, which `kill` ends with SIGKILL
// once it is true.
int playUntil(const DataFolder& d, const std::string& script, int port,
              const std::function<bool()>& kill) {
  std::ofstream(d.dir / "script.txt") << script;
  // With exec the shell is replaced by the game, so the forked pid is the game's own and SIGKILL
  // ends the game, not a shell that leaves it running.
  const std::string cmd = "exec " + std::string(VEXIL_BINARY) +
                          " --headless --device android --date 1781524800 --seed 5 --data-dir " +
                          d.data().string() + " --script " + (d.dir / "script.txt").string() +
                          " --online http://127.0.0.1:" + std::to_string(port) + " >/dev/null 2>&1";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), nullptr);
    ::_exit(127);
  }
  // An upper bound of 60 seconds: a game that neither ends nor makes `kill` true is killed all the
  // same.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    // Looks for a natural end before asking `kill`. The raw wait status is returned, so callers
    // test it with WIFSIGNALED or WIFEXITED.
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

// A suspended game writes a checkpoint and is then killed. The next launch must send that
// checkpoint as a run, and its own game must verify as the one that follows.
TEST(Online, ARunKilledWhileAwayIsSentByTheNextLaunchFromItsCheckpoint) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  ASSERT_EQ(play(d, kLaunch, 11, server.port()).status, 0);
  // A game left for the background, and never come back to.
  const int status =
      playUntil(d, "wait 1500\npress Start Game\nwait 4000\nsuspend\nwait 36000000\nquit\n",
                server.port(), [&] { return fs::exists(d.data() / "run.checkpoint"); });
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before its checkpoint was written";
  // Read before the next launch, which sends the checkpoint and removes it.
  const std::string checkpoint = readAll(d.data() / "run.checkpoint");
  // The next launch sends it, and plays on from the saves it left: the chain holds.
  const char* const kLessonGame =
      "wait 1500\npress Start Game\nwait 1500\ntap 160 286\nwait 3000\ndoubletap 100 400\n"
      "wait 2000\ndoubletap 250 150\nwait 2000\ndoubletap 160 300\nwait 2000\n"
      "doubletap 160 300\nwait 5000\npress Sure.\nwait 5000\nquit\n";
  const Played next = play(d, kLessonGame, 99, server.port());
  ASSERT_EQ(next.status, 0) << next.trace;
  EXPECT_FALSE(fs::exists(d.data() / "run.checkpoint"));
  const json me = d.record();
  ASSERT_TRUE(me.is_object()) << me;
  // The launch, the killed game and the game after it, in that order; runs[1] is the one made from
  // the checkpoint.
  const json runs = settledRuns(server.port(), me, 3);
  ASSERT_EQ(runs.size(), 3u) << runs;
  for (const auto& run : runs) EXPECT_EQ(run["status"], "verified") << run;
  // The run as it stood at the suspend: the game under way, paused.
  const std::string sent = replayOf(server.port(), me, runs[1]["run"]);
  // The checkpoint's first line is not part of the replay: what follows the first newline must
  // match the sent bytes exactly.
  EXPECT_EQ(checkpoint.substr(checkpoint.find('\n') + 1), sent);
  EXPECT_NE(sent.find("\nsuspend\n"), std::string::npos);
}

// The record holds the player's id and secret, so replacing an unreadable one would cut the player
// off from earlier runs. The launch must leave it alone and keep its own run in the outbox.
TEST(Online, ARecordThatDoesNotReadIsNeverRegisteredOverAndItsRunsWait) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  // Made by hand because the torn record has to be there before the first launch.
  fs::create_directories(d.data());
  const std::string torn = "{\"player\": 7, \"secr";
  std::ofstream(d.data() / "online.json", std::ios::binary) << torn;
  const Played launch = play(d, kLaunch, 11, server.port());
  ASSERT_EQ(launch.status, 0) << launch.trace;
  // Compared as bytes, since the text does not parse and even a tidied copy would count as a
  // change.
  EXPECT_EQ(readAll(d.data() / "online.json"), torn);
  EXPECT_EQ(d.waiting().size(), 1u);
}

TEST(Online, AGameKilledBeforeItsRunWasTakenSendsItOnceAtTheNextLaunch) {
  ServerProcess server(*cluster, kOpenRates);
  // Killed once the run is on disk, and once the server has taken it but before it left the
  // outbox.
  for (const std::string moment : {"queued", "acknowledged"}) {
    SCOPED_TRACE(moment);
    // A folder for each moment, so the second case starts with a new player and an empty outbox.
    DataFolder d;
    ASSERT_EQ(play(d, kLaunch, 11, server.port()).status, 0);
    std::uint64_t seed = 1;
    Played game;
    // playGame does not fit here: it stops at the first non-zero status, and each of these games
    // is meant to end with one.
    for (;; ++seed) {
      game = play(d, kGameInput, seed, server.port(), "VEXIL_TEST_ONLINE_KILL=" + moment);
      if (!game.scores.empty() || seed > 64) break;
    }
    // 137 is 128 + 9, the code shells give for a process ended by SIGKILL, so the game did reach
    // the chosen moment.
    ASSERT_EQ(game.status, 137) << game.trace;
    // The game's run alone is left, in both cases: the launch's run had already been taken.
    ASSERT_EQ(d.waiting().size(), 1u);
    ASSERT_EQ(play(d, "quit\n", 99, server.port()).status, 0);
    EXPECT_TRUE(d.waiting().empty());

    const json me = d.record();
    const json runs = settledRuns(server.port(), me, 2);
    // Exactly two: in the acknowledged case the server gets the same run again, and that must not
    // become a third.
    ASSERT_EQ(runs.size(), 2u) << runs;
    EXPECT_NE(runs[0]["run"], runs[1]["run"]);
    for (const auto& run : runs) EXPECT_EQ(run["status"], "verified") << run;
    std::vector<long long> claimed;
    for (const auto& s : runs[1]["scores"]) claimed.push_back(s["score"]);
    EXPECT_EQ(claimed, game.scores);
  }
}

// A server of the test's own that answers each run as the case says, counting the requests.
class StubServer {
 public:
  using Answer = std::function<void(int put, httplib::Response&)>;
  // Registration always succeeds as player 5 with a fixed secret, so the put route can be written
  // for that one player and a test can search a trace for the secret.
  explicit StubServer(Answer answer) : answer_(std::move(answer)) {
    http_.Post("/v1/players", [](const httplib::Request&, httplib::Response& res) {
      res.status = 201;
      res.set_content(
          json{{"player", 5}, {"secret", std::string(64, 'e')}, {"name", nullptr}}.dump(),
          "application/json");
    });
    http_.Put(R"(/v1/players/5/runs/([A-Za-z0-9_-]+))",
              [this](const httplib::Request& req, httplib::Response& res) {
                // httplib calls handlers on its own threads while the test reads puts(), so the
                // counters share this lock. The answer runs under it as well and must not call
                // puts(), which would wait on the same mutex for ever.
                std::lock_guard lock(m_);
                ++puts_[req.matches[1]];
                // Numbered from 1 across all run ids, so an answer can single out the first
                // request the stub ever gets.
                answer_(++all_, res);
              });
    // Bound before the thread starts, so port() is valid as soon as the constructor returns.
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
  }
  // stop() makes the listening call return and join() waits for that; the thread uses http_, so it
  // has to end before the members are destroyed.
  ~StubServer() {
    http_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  // Requests per run id.
  std::map<std::string, int> puts() const {
    // Gives a copy made under the lock, which the caller can read while more requests arrive.
    std::lock_guard lock(m_);
    return puts_;
  }

 private:
  Answer answer_;
  httplib::Server http_;
  mutable std::mutex m_;
  std::map<std::string, int> puts_;
  int all_ = 0;
  int port_ = 0;
  std::thread thread_;
};

// The stub spoils the first request and takes those after it. Each case says whether the game
// tries again within the same launch or leaves the run for the next one.
TEST(Online, ARunIsRetriedAfterAFaultOrAPauseAndSentOnce) {
  const std::string taken =
      json{{"player", 5}, {"status", "pending"}, {"scores", json::array()}}.dump();
  struct Case {
    std::string name;
    int status;         // the first answer
    std::string after;  // its Retry-After
    int firstLaunch;    // runs sent in the first launch
    bool waits;         // the run is still in the outbox after it
  };
  // In the first case request 1 gets 500 and request 2 gets 202, so the launch sends twice and
  // nothing waits. With 429 and an hour's pause it sends once and the run stays.
  const std::vector<Case> cases = {
      {"a fault, then taken", 500, "", 2, false},
      {"unavailable, then taken", 503, "", 2, false},
      {"a pause longer than the launch", 429, "3600", 1, true},
      {"another player's key", 403, "", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubServer stub([&](int n, httplib::Response& res) {
      if (n == 1) {
        res.status = c.status;
        if (!c.after.empty()) res.set_header("Retry-After", c.after);
        res.set_content(R"({"code": "x", "message": "no"})", "application/json");
        return;
      }
      res.status = 202;
      res.set_content(taken, "application/json");
    });
    DataFolder d;
    const Played launch = play(d, kLaunch, 11, stub.port());
    ASSERT_EQ(launch.status, 0) << launch.trace;
    auto puts = stub.puts();
    // A retry goes out under the same run id, so however many requests were made there is one
    // entry.
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts.begin()->second, c.firstLaunch);
    EXPECT_EQ(d.waiting().size(), c.waits ? 1u : 0u);
    EXPECT_EQ(launch.trace.find(std::string(64, 'e')), std::string::npos);
    // The trace names the player and the status so that the refusal can be traced, while the check
    // above makes sure the secret is not in it.
    if (c.status == 403) {
      EXPECT_NE(launch.trace.find("refused player 5's key (403)"), std::string::npos)
          << launch.trace;
    }
    // The next launch sends what waited, under the same id.
    ASSERT_EQ(play(d, "quit\n", 99, stub.port()).status, 0);
    puts = stub.puts();
    EXPECT_EQ(puts.size(), 1u);
    // Each case comes to two requests: 2 + 0 where the first launch retried, 1 + 1 where the run
    // waited. The hour's pause of the 429 case therefore does not carry over to a new launch.
    EXPECT_EQ(puts.begin()->second, c.firstLaunch + (c.waits ? 1 : 0));
    EXPECT_TRUE(d.waiting().empty());
  }
}

// The first launch is played without the service, so the server never sees the run that made these
// saves. The online game that follows starts from a state the server cannot trace to a fresh
// install, and is kept as unverified.
TEST(Online, AFolderPlayedBeforeGoingOnlineSendsItsRunsUnverified) {
  ServerProcess server(*cluster, kOpenRates);
  DataFolder d;
  // The command is put together here because play() passes --online on every launch.
  std::ofstream(d.dir / "script.txt") << kLaunch;
  const std::string offline =
      std::string(VEXIL_BINARY) +
      " --headless --device android --date 1781524800 --seed 11 --data-dir " + d.data().string() +
      " --script " + (d.dir / "script.txt").string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(offline.c_str()), 0);
  ASSERT_FALSE(fs::exists(d.data() / "online.json"));
  std::uint64_t seed = 1;
  const Played game = playGame(d, server.port(), seed);
  ASSERT_EQ(game.status, 0) << game.trace;
  EXPECT_TRUE(d.waiting().empty());
  // One run: the offline launch is not sent afterwards.
  const json runs = settledRuns(server.port(), d.record(), 1);
  ASSERT_EQ(runs.size(), 1u) << runs;
  EXPECT_EQ(runs[0]["status"], "unverified") << runs;
}

// The window's HTTP on a server of the test's: answers and progress come from poll() alone, a
// packed body arrives whole, and nothing comes after cancelAll().
TEST(Online, TheWindowsHttpHandsOverAnswersAndProgressOnlyInPoll) {
  // 3 << 20 is 3145728 bytes, the total the last progress call has to report.
  const std::string big(3 << 20, 'v');
  httplib::Server http;
  std::string got;
  // Guards `got`, which the server's thread writes and the test reads.
  std::mutex m;
  http.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Retry-After", "7");
    res.set_content(big, "text/plain");
  });
  http.Put("/packed", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    got = req.body;
    res.status = 202;
  });
  const int port = http.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { http.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  {
    // Lives in an inner scope, so the client is gone before the server is stopped.
    plat::CurlHttp client;
    std::vector<std::size_t> progress;
    std::optional<plat::HttpResponse> answer, packed, refused;
    client.send(
        {.url = base + "/big"}, [&](const plat::HttpResponse& a) { answer = a; },
        [&](std::size_t n, std::size_t) { progress.push_back(n); });
    // The body is handed over as plain text with a gzip header: packing it is the client's work,
    // and the server's handler sees it unpacked.
    client.send({.method = "PUT",
                 .url = base + "/packed",
                 .headers = {{"Content-Encoding", "gzip"}},
                 .body = "a run\n"},
                [&](const plat::HttpResponse& a) { packed = a; });
    // Nothing is expected to listen on port 1, so this request ends without any HTTP answer.
    client.send({.url = "http://127.0.0.1:1/"}, [&](const plat::HttpResponse& a) { refused = a; });
    // Time enough for the local transfers to get going; whatever has arrived must still be held
    // back until poll() is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(answer || packed || refused) << "an answer came outside poll()";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(answer && packed && refused) && std::chrono::steady_clock::now() < end) {
      client.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(answer && packed && refused);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body.size(), big.size());
    // Sent as Retry-After and looked up in lower case, so the lookup must not depend on how the
    // server spells a header.
    EXPECT_EQ(answer->header("retry-after"), "7");
    ASSERT_FALSE(progress.empty());
    // Progress is a running total: it may repeat a value but must not fall, and it ends at the
    // full size.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), big.size());
    EXPECT_EQ(packed->status, 202);
    {
      std::lock_guard lock(m);
      EXPECT_EQ(got, "a run\n") << "the body was packed on the way and unpacked by the server";
    }
    // Status 0 stands for no answer at all, with the reason in `error`, so it cannot be confused
    // with a status a server sent.
    EXPECT_EQ(refused->status, 0);
    EXPECT_FALSE(refused->error.empty());

    bool late = false;
    client.send({.url = base + "/big"}, [&](const plat::HttpResponse&) { late = true; });
    client.cancelAll();
    // Half a second of polling, 50 times 10 ms, gives a callback that survived cancelAll() the
    // chance to show itself.
    for (int i = 0; i < 50; ++i) {
      client.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(late);
  }
  // Has to come before the join, since the serving thread returns from listening once the server
  // is stopped.
  http.stop();
  serving.join();
}

}  // namespace
}  // namespace vexil::server::testing
