// The online service's figures: runs verified per second on one core, board-read and
// run-submit latency with 1,000 simulated clients on loopback, and a board read at 1,000,000
// players with its query plans.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "fixture.h"
#include "server/db.h"
#include "server/store.h"
#include "server/verifier.h"

namespace {

using namespace vexil::server;
using namespace vexil::server::testing;
using Clock = std::chrono::steady_clock;

void percentiles(benchmark::State& state, const std::string& name, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters[name + "_median_us"] = us[us.size() / 2];
  state.counters[name + "_p99_us"] = us[static_cast<std::size_t>(0.99 * double(us.size() - 1))];
}

// One core plays one run after another, in this process: the verifier's own work.
void BM_VerifyRunsPerCore(benchmark::State& state) {
  const MadeRun& run = state.range(0) ? runs().longGame : runs().game;
  long long steps = 0;
  for (auto _ : state) {
    const Reached r = playReplay(run.replay, VEXIL_ASSET_DIR);
    if (!r.endMatches) state.SkipWithError("the run did not verify");
    steps += r.steps;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["runs_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // The android profile steps at 30 a second.
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(double(steps) / 30.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyRunsPerCore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with what the server adds: a child process started for each run, under limits.
void BM_VerifyRunInChild(benchmark::State& state) {
  const MadeRun& run = runs().game;
  for (auto _ : state) {
    const Reached r = verifyInChild(run.replay, VEXIL_SERVER_BINARY, VEXIL_ASSET_DIR, {});
    if (!r.endMatches) state.SkipWithError(r.reason.c_str());
  }
  state.counters["runs_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyRunInChild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// 1,000 clients, each with a player of its own, against two server processes on one
// database: every client reads the board (top 10 and its own rank) and sends one run, each
// request on a connection of its own. Bounded: 1,000 submits and 5,000 reads.
void BM_ThousandClients(benchmark::State& state) {
  ::signal(SIGPIPE, SIG_IGN);
  Cluster db;
  const std::vector<std::string> args = {"--workers",      "0",      "--threads",       "32",
                                         "--address-rate", "100000", "--register-rate", "100000",
                                         "--player-rate",  "100000"};
  ServerProcess a(db, args), b(db, args);
  constexpr int kClients = 1000, kThreads = 100, kReads = 5;
  struct P {
    long long id;
    std::string secret;
  };
  std::vector<P> players(kClients);
  const std::string packed = gzip(runs().fresh.replay);
  std::vector<double> reads, submits;
  std::mutex m;
  for (auto _ : state) {
    std::atomic<int> next{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        httplib::Client c("127.0.0.1", t % 2 ? a.port() : b.port());
        c.set_keep_alive(false);
        std::vector<double> myReads, mySubmits;
        for (int i; (i = next++) < kClients;) {
          auto r = c.Post("/v1/players", "", "application/json");
          if (!r || r->status != 201) {
            ++failures;
            continue;
          }
          const auto j = nlohmann::json::parse(r->body);
          P p{j["player"].get<long long>(), j["secret"].get<std::string>()};
          const std::string me = std::to_string(p.id);
          for (int k = 0; k < kReads; ++k) {
            const auto t0 = Clock::now();
            auto g = c.Get(("/v1/boards/vexil-leaderboard?top=10&player=" + me).c_str());
            myReads.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            if (!g || g->status != 200) ++failures;
          }
          const auto t0 = Clock::now();
          auto s = c.Put(("/v1/players/" + me + "/runs/bench").c_str(),
                         {{"Authorization", "Bearer " + p.secret}, {"Content-Encoding", "gzip"}},
                         packed, "text/plain");
          mySubmits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
          if (!s || s->status != 202) ++failures;
        }
        std::lock_guard lock(m);
        reads.insert(reads.end(), myReads.begin(), myReads.end());
        submits.insert(submits.end(), mySubmits.begin(), mySubmits.end());
      });
    }
    for (auto& t : threads) t.join();
    if (failures) state.SkipWithError("some requests failed");
  }
  percentiles(state, "board_read", reads);
  percentiles(state, "submit", submits);
  state.counters["requests"] = double(reads.size() + submits.size());
}
BENCHMARK(BM_ThousandClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A board of 1,000,000 players: the top 10, and a read with one player's rank and the rows
// around it, for a player at the top, in the middle and at the bottom. The plans are printed
// once.
void BM_BoardAtAMillion(benchmark::State& state) {
  // Made once for the four reads, and stopped at exit: the pool goes before the cluster.
  static std::unique_ptr<Cluster> db;
  static std::unique_ptr<Pool> pool;
  if (!db) {
    // A failed set-up is the benchmark's error, and the cluster still stops at exit.
    try {
      db = std::make_unique<Cluster>();
      pool = std::make_unique<Pool>(db->url(), 4);
      migrate(*pool, VEXIL_SERVER_MIGRATIONS);
      Conn c = pool->take();
      c.exec("SET statement_timeout = 0");
      c.exec(
          "INSERT INTO players (secret_hash, name) SELECT decode(md5(i::text), 'hex'),"
          " 'player ' || i FROM generate_series(1, 1000000) i");
      c.exec(
          "INSERT INTO runs (player_id, client_id, replay, replay_sha256, claims, start_digest,"
          " fresh, status) VALUES (1, 'r', '', '', '[]', '', true, 'verified')");
      c.exec(
          "INSERT INTO best (leaderboard, player_id, score, run_seq, achieved)"
          " SELECT 'vexil-leaderboard', i, (i::bigint * 7919) % 500000, 1,"
          " timestamptz '2026-06-15' + i * interval '1 second' FROM generate_series(1, 1000000) i");
      c.exec("INSERT INTO boards VALUES ('vexil-leaderboard', 1000000)");
      c.exec("VACUUM ANALYZE best");
      c.exec("VACUUM ANALYZE players");
      for (const char* sql :
           {"EXPLAIN (ANALYZE, BUFFERS) SELECT b.player_id, p.name, b.score FROM best b JOIN"
            " players p ON p.id = b.player_id WHERE b.leaderboard = 'vexil-leaderboard'"
            " ORDER BY b.score DESC, b.achieved, b.player_id LIMIT 10",
            "EXPLAIN (ANALYZE, BUFFERS) SELECT count(*) FROM best b WHERE"
            " b.leaderboard = 'vexil-leaderboard' AND b.score >= 3 AND (b.score > 3 OR"
            " b.achieved < '2026-06-20' OR (b.achieved = '2026-06-20' AND b.player_id < 5))"}) {
        const Rows plan = c.exec(sql);
        std::cout << "\n" << sql + 26 << "\n";
        for (int i = 0; i < plan.size(); ++i) std::cout << "  " << plan.text(i, 0) << "\n";
      }
      std::cout << std::endl;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  Store store(*pool);
  // Player 1 scores 7919, a fair way down; 63 scores 498897, near the top; the one with
  // score 0 (500000 / gcd) is at the very bottom.
  const long long who[] = {0, 63, 1, 500000};
  const long long player = who[state.range(0)];
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto j = player ? store.board("vexil-leaderboard", 10, player, 2)
                          : store.board("vexil-leaderboard", 10, std::nullopt, 0);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    benchmark::DoNotOptimize(j);
    if (player && j["player"].is_null()) state.SkipWithError("the player is not on the board");
    if (player) state.counters["rank"] = j["player"]["rank"].get<double>();
  }
  percentiles(state, "read", us);
}
BENCHMARK(BM_BoardAtAMillion)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
