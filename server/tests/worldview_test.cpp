// What the player sees of the world board, end to end: a headless game played online opens
// the board from its high scores screen, and the rows its state line shows are the server's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixture.h"

namespace vexil::server::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Folder {
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "vexil-world-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    dir = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// The game's own headless run on the folder's saves: its trace's JSON lines.
std::vector<json> play(const Folder& d, const std::string& script, std::uint64_t seed, int port) {
  std::ofstream(d.dir / "script.txt") << script;
  const std::string cmd = std::string(VEXIL_BINARY) +
                          " --headless --device android --date 1781524800 --seed " +
                          std::to_string(seed) + " --data-dir " + (d.dir / "data").string() +
                          " --script " + (d.dir / "script.txt").string() +
                          " --online http://127.0.0.1:" + std::to_string(port) + " 2>/dev/null";
  std::string trace;
  std::FILE* f = ::popen(cmd.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) trace.append(buf, n);
  ::pclose(f);
  std::vector<json> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (auto j = json::parse(line, nullptr, false); !j.is_discarded()) lines.push_back(j);
  return lines;
}

bool submitted(const std::vector<json>& trace) {
  for (const auto& j : trace)
    if (j.value("event", "") == "gameservice" && j.value("call", "") == "setHighScore") return true;
  return false;
}

TEST(WorldView, TheOverlaysRowsAreTheServersBoard) {
  ServerProcess server(
      *cluster, {"--register-rate", "1000", "--address-rate", "1000", "--player-rate", "1000"});
  Folder d;
  play(d, "wait 1500\nquit\n", 11, server.port());
  std::uint64_t seed = 1;
  while (!submitted(play(d, kGameInput, seed, server.port())) && seed < 64) ++seed;
  const json me = json::parse(std::ifstream(d.dir / "data" / "online.json"), nullptr, false);
  ASSERT_TRUE(me.is_object()) << "the player never registered";
  const std::string player = std::to_string(me["player"].get<long long>());

  // Once the server has checked the run, the player is on its board.
  httplib::Client http("127.0.0.1", server.port());
  json board;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
       std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    auto r = http.Get("/v1/boards/vexil-leaderboard?player=" + player);
    if (r && r->status == 200) board = json::parse(r->body);
    if (board.is_object() && board["player"].is_object()) break;
  }
  ASSERT_TRUE(board.is_object() && board["player"].is_object()) << board;

  // The high scores screen's online icon, then the board as it comes in between frames. The
  // headless clock runs far ahead of the network: each screenshot gives the answer real time.
  std::string script = "wait 1500\npress High Scores\nwait 1000\ntap 290 30\n";
  for (int i = 0; i < 20; ++i)
    script += "wait 250\nscreenshot " + (d.dir / "shot.png").string() + "\nstate\n";
  script += "quit\n";
  json rows, seen;
  for (int attempt = 0; attempt < 3 && !(rows.is_array() && !rows.empty()); ++attempt) {
    for (const auto& j : play(d, script, 5, server.port())) {
      if (j.value("event", "") != "state") continue;
      seen = j;
      if (j["overlay"].is_object() && j["overlay"].contains("rows")) rows = j["overlay"]["rows"];
    }
  }
  ASSERT_TRUE(rows.is_array() && !rows.empty())
      << "the board never came into the view: " << seen.dump();
  json expected = json::array();
  auto add = [&expected](const json& r) {
    expected.push_back({{"rank", r["rank"]},
                        {"player", r["player"]},
                        {"name", r["name"].is_string() ? r["name"] : json("")},
                        {"score", r["score"]},
                        {"run", r["run"]}});
  };
  long long last = 0;
  for (const auto& r : board["top"]) add(r), last = r["rank"].get<long long>();
  for (const auto& r : board["around"])
    if (r["rank"].get<long long>() > last) add(r);
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace vexil::server::testing
