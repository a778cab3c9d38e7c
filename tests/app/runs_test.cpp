// A session's runs as the hosts carry them: a run's replay watched over the player's own game,
// which waits as it was and whose saves the watch never touches, and the window's recording of
// the next run once one is cut.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "content/devices.h"
#include "engine/input.h"
#include "platform/headless/host.h"
#include "platform/replay.h"
#include "platform/sdl/window.h"
#include "screens/start/boot.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Ran {
  int status = -1;
  std::string out;
  std::vector<json> states;
};

Ran run(const std::string& args, const std::string& env = "") {
  const std::string cmd = env + " " + std::string(VEXIL_BINARY) + " " + args + " 2>&1";
  Ran r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[1 << 16];
  std::string line;
  while (fgets(buf, sizeof buf, p)) {
    line += buf;
    if (line.back() != '\n') continue;
    r.out += line;
    const auto j = json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("event", "") == "state") r.states.push_back(j);
    line.clear();
  }
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Every file of a folder and its bytes, the lock's aside.
std::map<std::string, std::string> folder(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().filename() == "vexil.lock") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[fs::relative(e.path(), dir).string()] = bytes.str();
  }
  return out;
}

// A player's folder after a first launch, and somebody else's game recorded as a replay.
struct Watching {
  Watching() {
    docs.write("launch.txt", "wait 1500\nquit\n");
    docs.write("game.txt",
               "wait 1500\npress Start Game\nwait 13500\ntap 160 359\nwait 5000\nquit\n");
    fs::create_directories(mine());
    fs::create_directories(theirs());
    for (const fs::path& d : {mine(), theirs()})
      EXPECT_EQ(run(headless(d, 11) + " --script " + (docs.path() / "launch.txt").string()).status,
                0);
    const Ran game = run(headless(theirs(), 4) + " --script " +
                         (docs.path() / "game.txt").string() + " --record " + replay().string());
    EXPECT_EQ(game.status, 0) << game.out;
    std::ifstream in(replay(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    EXPECT_TRUE(plat::readReplayText(text.str(), VEXIL_VERSION, recorded, error)) << error;
  }
  static std::string headless(const fs::path& data, int seed) {
    return "--headless --device android --date 1781524800 --seed " + std::to_string(seed) +
           " --data-dir " + data.string();
  }
  fs::path mine() const { return docs.path() / "mine"; }
  fs::path theirs() const { return docs.path() / "theirs"; }
  fs::path replay() const { return docs.path() / "theirs.vexil-replay"; }
  // The player's script, watching the replay from the menu.
  Ran watch(const std::string& script) const {
    docs.write("watch.txt", script);
    return run(headless(mine(), 9) + " --script " + (docs.path() / "watch.txt").string(),
               "VEXIL_TEST_WATCH=" + replay().string());
  }

  TempDir docs;
  plat::Replay recorded;
};

TEST(Watch, AReplayPlaysToItsOwnersEndOverTheMenuAndLeavesThePlayersSavesAsTheyWere) {
  Watching s;
  const auto before = folder(s.mine());
  const Ran r = s.watch("wait 1500\nstate\nwait 21000\nstate\nwait 3000\nstate\n");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.states.size(), 3u) << r.out;
  // Under way, then ended as its owner's run did, then gone: the player's menu all along.
  for (const auto& st : r.states) EXPECT_EQ(st["scene"], "menu");
  ASSERT_TRUE(r.states[0].contains("watching")) << r.states[0];
  EXPECT_LT(r.states[0]["watching"]["step"], r.states[0]["watching"]["of"]);
  ASSERT_TRUE(r.states[1].contains("watching")) << r.states[1];
  EXPECT_EQ(r.states[1]["watching"]["ended"], s.recorded.endState);
  EXPECT_FALSE(r.states[2].contains("watching")) << r.states[2];
  EXPECT_EQ(folder(s.mine()), before);
}

TEST(Watch, TheBackKeyGivesThePlayerTheirScreenBackAndNothingElse) {
  Watching s;
  const Ran r = s.watch(
      "wait 1500\nwait 2000\nstate\ntap 160 256.5\nkey back down\nkey back up\nwait 500\nstate\n"
      "wait 30000\nstate\n");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.states.size(), 3u) << r.out;
  ASSERT_TRUE(r.states[0].contains("watching")) << r.states[0];
  const json step = r.states[0]["watching"]["step"];
  // Left at once, the menu as it was: neither the tap nor the key reached it.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_FALSE(r.states[i].contains("watching")) << r.states[i];
    EXPECT_EQ(r.states[i]["scene"], "menu") << r.states[i];
  }
  EXPECT_GT(step, 0);
  EXPECT_EQ(r.out.find("\"name\":\"menud\""), std::string::npos) << "the back key reached the menu";
  EXPECT_EQ(r.out.find("\"name\":\"maingame\""), std::string::npos) << "the tap reached the menu";
}

// The window's part of a watch: what is shown over the player's app is stepped and drawn in
// its place, and the app takes up where it stopped once it is over.
TEST(Watch, TheWindowStepsWhatIsShownOverTheAppAndGivesTheAppBackWhereItStopped) {
#ifdef VEXIL_SANITIZED
  GTEST_SKIP() << "the window run is checked in the plain build";
#endif
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir mine, theirs;
  plat::WindowHost::Config c;
  c.title = "Vexil";
  c.documents = mine.path();
  c.assets = VEXIL_ASSET_DIR;
  c.synthetic = {{.step = 90, .kind = plat::SyntheticInput::Kind::Close}};
  plat::WindowHost host(c);
  ASSERT_TRUE(host.ok());
  Booted booted = boot({.host = host.services(),
                        .device = host.device(),
                        .documents = mine.path(),
                        .assets = VEXIL_ASSET_DIR,
                        .seed = 9});
  // Another app on a device of its own, as a watched replay's is.
  plat::HeadlessHost other;
  Booted shown = boot({.host = other.services(),
                       .device = deviceProfile("android").value(),
                       .documents = theirs.path(),
                       .assets = VEXIL_ASSET_DIR,
                       .seed = 4,
                       .writeBehind = false});
  shown.app->start();
  int steps = 0, shownSteps = 0;
  double stoppedAt = -1, tookUpAt = -1;
  bool done = false;
  host.setBeforeStep([&] {
    ++steps;
    if (done && tookUpAt < 0) tookUpAt = booted.platform->now();
    if (steps != 30) return false;
    stoppedAt = booted.platform->now();
    host.showOver(
        {.platform = shown.platform.get(),
         .step = [&] { shown.platform->frame(++shownSteps * 1000.0 / shown.platform->area().fps); },
         .done = [&] { done = true; },
         .over = [&] { return shownSteps >= 45; }});
    return true;
  });
  booted.app->start();
  ASSERT_EQ(host.run(*booted.platform), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(shownSteps, 45);
  // The other app went from its launch to a new player's first page in its 1.5 seconds; the
  // player's had not moved meanwhile.
  EXPECT_EQ(shown.platform->scenes().current(), "initial1");
  EXPECT_EQ(tookUpAt, stoppedAt);
  EXPECT_GT(steps, 90);
}

// Online, leaving a game over for the high scores ends the run there, and the next one opens on
// them with the menu's music playing on, neither started again nor stopped.
TEST(Runs, TheNextRunOpensWhereThePlayerWasGoingWithTheMusicPlayingOn) {
  TempDir docs;
  const fs::path data = docs.path() / "data";
  fs::create_directories(data);
  // No server answers there: the runs wait in the outbox.
  const std::string online = " --online http://127.0.0.1:9";
  docs.write("launch.txt", "wait 1500\nquit\n");
  docs.write("session.txt",
             "wait 1500\npress Start Game\nwait 13500\ntap 160 359\nwait 5000\n"
             "press High Scores\nwait 2000\nstate\nquit\n");
  const std::string args = "--headless --device android --date 1781524800 --seed 3 --data-dir " +
                           data.string() + online + " --script ";
  ASSERT_EQ(run(args + (docs.path() / "launch.txt").string()).status, 0);
  const Ran r = run(args + (docs.path() / "session.txt").string() + " --record " +
                    (docs.path() / "second.vexil-replay").string());
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_FALSE(r.states.empty());
  EXPECT_EQ(r.states.back()["scene"], "highscores");
  std::istringstream lines(r.out);
  int seeds = 0, menuMusicAfterCut = 0, stopsAfterCut = 0;
  for (std::string line; std::getline(lines, line);) {
    const json j = json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    if (j.value("event", "") == "seed") ++seeds;
    if (seeds < 2 || j.value("event", "") != "sound") continue;
    if (j.value("command", "") == "play" && j.value("file", "") == "audio/Vexil.mp3")
      ++menuMusicAfterCut;
    if (j.value("command", "") == "stop" || j.value("command", "") == "stopAll") ++stopsAfterCut;
  }
  EXPECT_EQ(seeds, 2) << "the session was not cut at its game over";
  EXPECT_EQ(menuMusicAfterCut, 0);
  EXPECT_EQ(stopsAfterCut, 0);
  // The game's run waits with the launch's; the last, which changed nothing, is not sent, and
  // --record keeps it: its replay says where it starts, and plays.
  std::size_t waiting = 0;
  for (const auto& e : fs::directory_iterator(data / "outbox"))
    waiting += e.path().extension() == ".run";
  EXPECT_EQ(waiting, 2u);
  std::ifstream in(docs.path() / "second.vexil-replay", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string replay = text.str();
  EXPECT_NE(replay.find("# start {\"music\":true,\"option\":0,\"scene\":\"highscores\"}\n"),
            std::string::npos)
      << replay.substr(0, 300);
  EXPECT_EQ(run("--replay " + (docs.path() / "second.vexil-replay").string()).status, 0);
  // A start where no game over leads opens the menu instead: the unlock notice would pay a
  // reward that no game won.
  std::string elsewhere = replay;
  const std::string from = "\"scene\":\"highscores\"";
  elsewhere.replace(elsewhere.find(from), from.size(), "\"scene\":\"achievementget\"");
  docs.write("elsewhere.vexil-replay", elsewhere);
  const Ran moved = run("--replay " + (docs.path() / "elsewhere.vexil-replay").string());
  EXPECT_EQ(moved.status, 1) << moved.out;
  EXPECT_EQ(moved.out.find("\"name\":\"achievementget\""), std::string::npos) << moved.out;
  ASSERT_FALSE(moved.states.empty());
  EXPECT_EQ(moved.states.back()["scene"], "menu");
}

// The window's part of a run cut at a game over: the run so far ends in its state line, and the
// next app is recorded from its own first step in a replay of its own; both play back.
TEST(Runs, TheWindowRecordsTheNextAppFromItsOwnFirstStep) {
#ifdef VEXIL_SANITIZED
  GTEST_SKIP() << "the window run is checked in the plain build";
#endif
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir docs;
  const plat::DeviceInfo phone = deviceProfile("iphone5").value();
  {
    Harness first({.device = phone, .documents = &docs});
    first.launch();
  }
  using Kind = plat::SyntheticInput::Kind;
  plat::WindowHost::Config c;
  c.device = phone;
  c.title = "Vexil";
  c.documents = docs.path();
  c.assets = VEXIL_ASSET_DIR;
  // By the steps of the app being run: past the cut at step 80, the second one counts from its
  // own start.
  c.synthetic = {{.step = 120, .kind = Kind::Close}};
  const std::vector<std::string> saves = {"chkftl2.hl1",   "acs.ac1",    "sfxset.hl1",
                                          "cbadsdata.hl3", "best.score", "gameservice.json"};
  plat::WindowHost host(c);
  ASSERT_TRUE(host.ok());
  plat::ReplayHeader header{.version = VEXIL_VERSION,
                            .seed = 77,
                            .date = 1781524800,
                            .device = host.device(),
                            .files = plat::folderFiles(docs.path(), saves)};
  std::string error;
  ASSERT_TRUE(host.record(docs.path() / "first.vexil-replay", header, error)) << error;
  auto bootOn = [&](std::uint64_t seed, std::optional<StartIn> start) {
    return boot({.host = host.services(),
                 .device = host.device(),
                 .documents = docs.path(),
                 .assets = VEXIL_ASSET_DIR,
                 .seed = seed,
                 .start = start});
  };
  Booted booted = bootOn(header.seed, std::nullopt);
  host.setAppState([&] { return booted.app->stateJson(); });
  std::string first;
  int steps = 0;
  host.setBeforeStep([&] {
    if (++steps != 80) return false;
    first = host.closeRecording(host.stateNow());
    const auto leaving = booted.platform->scenes().view(booted.platform->scenes().current());
    booted.platform->writer().flush();
    header.seed = 78;
    header.files = plat::folderFiles(docs.path(), saves);
    // Where no launch leads: a replay that did not honour its start would end elsewhere.
    header.start = plat::ReplayHeader::Start{"highscores", 0};
    booted = bootOn(header.seed, StartIn{"highscores", 0});
    if (leaving) leaving->removeSelf();
    host.drive(*booted.platform, leaving);
    booted.app->start();
    EXPECT_TRUE(host.record(docs.path() / "second.vexil-replay", header, error)) << error;
    return false;
  });
  booted.app->start();
  ASSERT_EQ(host.run(*booted.platform), 0);
  std::ofstream(docs.path() / "first.vexil-replay", std::ios::binary) << first;
  for (const char* name : {"first.vexil-replay", "second.vexil-replay"}) {
    const Ran back = run("--replay " + (docs.path() / name).string());
    EXPECT_EQ(back.status, 0) << name << ": " << back.out;
    ASSERT_FALSE(back.states.empty()) << name;
  }
  const Ran second = run("--replay " + (docs.path() / "second.vexil-replay").string());
  EXPECT_EQ(second.states.back()["scene"], "highscores") << second.out;
  // The window plays it from the scene its header names, too.
  const Ran watched =
      run("--replay " + (docs.path() / "second.vexil-replay").string() + " --window");
  EXPECT_EQ(watched.status, 0) << watched.out;
}

}  // namespace
}  // namespace vexil::testing
