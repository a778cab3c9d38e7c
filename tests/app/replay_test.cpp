// A window run recorded as a replay, played back headless by the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "content/devices.h"
#include "engine/input.h"
#include "frame/storage/storage.h"
#include "platform/replay.h"
#include "platform/sdl/window.h"
#include "screens/start/boot.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

// Records a scripted window run to a file, then has the real binary play it back and compares the
// states the two ended in. The other tests write replay text by hand to check the failures.
// Playback gathers the binary's output and keeps the last state event from its trace. The exit
// status carries the verdict: 0 when the end state matches, 1 when it differs, 2 when the replay
// is refused.
struct Played {
  int status = -1;
  std::string out;  // stdout and stderr together
  nlohmann::json lastState;
};

// Runs the binary with `args`; `env` goes before it.
Played vexil(const std::string& args, const std::string& env = "") {
  const std::string cmd = env + " " + std::string(VEXIL_BINARY) + " " + args + " 2>&1";
  Played r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[1 << 16];
  while (fgets(buf, sizeof buf, p)) {
    r.out += buf;
    auto j = nlohmann::json::parse(buf, nullptr, false);
    if (!j.is_discarded() && j.value("event", "") == "state") {
      j.erase("event");
      j.erase("t");
      r.lastState = j;
    }
  }
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Played replay(const std::filesystem::path& file, const std::string& args = "") {
  return vexil("--replay " + file.string() + " " + args);
}

// The game's saves, as the app names them to a replay.
std::vector<std::string> saves() {
  return {std::string(kProgressFile),
          std::string(kAchievementFile),
          std::string(kSettingsFile),
          std::string(kDigestFile),
          "best.score",
          "gameservice.json"};
}

std::string read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Replay, AWindowRunPlaysBackHeadlessToTheStateItEndedIn) {
#ifdef VEXIL_SANITIZED
  // Drawn in software under the sanitizers, the real-time window run falls too far behind.
  GTEST_SKIP() << "the window run is checked in the plain build";
#endif
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir docs;
  const plat::DeviceInfo phone = deviceProfile("iphone5").value();
  // A returning player: the replay must bring the saves the run started from.
  plat::Point scores, start;
  {
    Harness first({.device = phone, .documents = &docs});
    first.launch();
  }
  {
    Harness second({.device = phone, .documents = &docs});
    second.launch();
    second.wait(1500);
    const auto menu = second.platform->scenes().view("menu");
    ASSERT_TRUE(menu);
    auto centre = [&](const std::string& label) {
      const auto found = plat::findTappable(*menu, label);
      EXPECT_EQ(found.size(), 1u) << label;
      const plat::Bounds b = found.at(0)->contentBounds();
      return plat::Point{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    };
    scores = centre("High Scores");
    start = centre("Start Game");
  }
  using Kind = plat::SyntheticInput::Kind;
  plat::WindowHost::Config c;
  c.device = phone;
  c.title = "Vexil";
  c.documents = docs.path();
  c.assets = VEXIL_ASSET_DIR;
  c.synthetic = {
      {.step = 150, .kind = Kind::MouseDown, .x = scores.x, .y = scores.y},
      {.step = 153, .kind = Kind::MouseUp, .x = scores.x, .y = scores.y},
      {.step = 230, .kind = Kind::KeyDown, .key = "Escape"},
      {.step = 232, .kind = Kind::KeyUp, .key = "Escape"},
      {.step = 280, .kind = Kind::MouseDown, .x = start.x, .y = start.y},
      {.step = 283, .kind = Kind::MouseUp, .x = start.x, .y = start.y},
      // The ball dragged about as the game begins, which pauses as its first obstacle comes
      // in at the far edge: nothing can have reached the ball yet, whatever the seed.
      {.step = 300, .kind = Kind::MouseDown, .x = 160, .y = 284},
      {.step = 310, .kind = Kind::MouseMove, .x = 120.3, .y = 250.7},
      {.step = 320, .kind = Kind::MouseMove, .x = 200, .y = 330},
      {.step = 330, .kind = Kind::MouseUp, .x = 200, .y = 330},
      {.step = 334, .kind = Kind::KeyDown, .key = "P"},
      {.step = 335, .kind = Kind::KeyUp, .key = "P"},
      {.step = 600, .kind = Kind::Close},
  };
  const std::filesystem::path file = docs.path() / "run.vexil-replay";
  {
    plat::WindowHost host(c);
    ASSERT_TRUE(host.ok());
    const plat::ReplayHeader header{.version = VEXIL_VERSION,
                                    .seed = 77,
                                    .date = 1781524800,
                                    .device = host.device(),
                                    .files = plat::folderFiles(docs.path(), saves())};
    ASSERT_FALSE(header.files.empty());
    std::string error;
    ASSERT_TRUE(host.record(file, header, error)) << error;
    Booted booted = boot({.host = host.services(),
                          .trace = host.trace(),
                          .device = host.device(),
                          .documents = docs.path(),
                          .assets = VEXIL_ASSET_DIR,
                          .seed = header.seed});
    host.setAppState([&] { return booted.app->stateJson(); });
    booted.app->start();
    ASSERT_EQ(host.run(*booted.platform), 0);
  }
  const std::string text = read(file);
  // The game's saves and nothing else of the folder: not the text tables, not the lock.
  for (const char* unseen : {"# file en.txt", "# file vexil.lock"})
    EXPECT_EQ(text.find(unseen), std::string::npos) << unseen << " is in\n" << text;
  EXPECT_NE(text.find("# file chkftl2.hl1 "), std::string::npos) << text;
  for (const char* seen :
       {"touch began", "touch moved", "touch ended", "key back down", "key pause up", "\n# end\n"})
    EXPECT_NE(text.find(seen), std::string::npos) << seen << " is not in\n" << text;
  plat::Replay recorded;
  std::istringstream in(text);
  std::string error;
  ASSERT_TRUE(plat::readReplay(in, VEXIL_VERSION, recorded, error)) << error;
  // The high scores were visited and left, and a game started and paused.
  EXPECT_EQ(recorded.endState["scene"], "maingame");
  EXPECT_EQ(recorded.endState["game"]["n"]["ispaused"], 1);

  const Played r = replay(file);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.lastState, recorded.endState);
  // Watched in the window, at its own speed, it ends there too.
  const Played watched = replay(file, "--window");
  EXPECT_EQ(watched.status, 0) << watched.out;
}

TEST(Replay, ABadReplayIsAClearErrorWithStatusTwo) {
  const std::string head = "# vexil replay 1\n# version " VEXIL_VERSION
                           "\n# seed 3\n# date 1781524800\n# device "
                           "{\"platform\":\"ios\",\"model\":\"iPhone\",\"screenW\":640,"
                           "\"screenH\":1136,\"locale\":\"en_US\",\"language\":\"en\"}\n";
  const std::string body = "at 60\nstate\n# state {}\n# end\n";
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"garbage",
       "\x7f"
       "ELF\x01\x02 not a replay at all",
       "not a replay"},
      {"empty", "", "not a replay"},
      {"cut short", head + "at 60\ntouch began 10 10\n", "cut short"},
      {"another version",
       "# vexil replay 1\n# version 0.0.1\n# seed 3\n# date 0\n# device {}\n" + body,
       "recorded by Vexil 0.0.1"},
      // Every game of a seed changed after 1.0.0: its replays would end elsewhere.
      {"the version before the games changed",
       "# vexil replay 1\n# version 1.0.0" + head.substr(head.find("\n# seed")) + body,
       "this replay was recorded by Vexil 1.0.0, and this is Vexil " VEXIL_VERSION
       ": play it with the version that recorded it"},
      {"no device", "# vexil replay 1\n# version " VEXIL_VERSION "\n# seed 3\n# date 0\n" + body,
       "needs its version, seed, date and device"},
      {"a file outside the data folder", head + "# file ../../escape 41\n" + body, "plain name"},
      {"bytes that are not hexadecimal", head + "# file sfxset.hl1 zz\n" + body, "plain name"},
      {"an ad service that is not one", head + "# ads maybe\n" + body, "ads is ok, fail or slow"},
      {"a bad command", head + "at 60\nfly away\nstate\n# state {}\n# end\n", "unknown command"},
      {"a step gone by", head + "at 60\nat 30\nstate\n# state {}\n# end\n", "already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("bad.vexil-replay", c.text);
    const Played r = replay(dir.path() / "bad.vexil-replay");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".." / "escape"));
  }
}

// The replay is well formed but claims an end state with scene "x", while the run is still at
// "initial1" at step 60. The binary must play it through, print the real state and then exit with
// 1.
TEST(Replay, OneThatEndsElsewhereThanItsRunSaysSo) {
  TempDir dir;
  dir.write("other.vexil-replay",
            "# vexil replay 1\n# version " VEXIL_VERSION
            "\n# seed 3\n# date 1781524800\n# device "
            "{\"platform\":\"ios\",\"model\":\"iPhone\",\"screenW\":640,\"screenH\":1136,"
            "\"locale\":\"en_US\",\"language\":\"en\"}\nat 60\nstate\n# state {\"scene\":\"x\"}\n"
            "# end\n");
  const Played r = replay(dir.path() / "other.vexil-replay");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("another state"), std::string::npos) << r.out;
  EXPECT_EQ(r.lastState["scene"], "initial1");
}

const std::string kHead = "# vexil replay 1\n# version " VEXIL_VERSION
                          "\n# seed 3\n# date 1781524800\n# device "
                          "{\"platform\":\"ios\",\"model\":\"iPhone\",\"screenW\":640,"
                          "\"screenH\":1136,\"locale\":\"en_US\",\"language\":\"en\"}\n";

// A headless game recorded with --record plays back, headless or in the window, to the very
// state line the run ended with: what the online service checks a game by.
TEST(Replay, AHeadlessRunRecordedPlaysBackToTheSameLastState) {
  TempDir docs;
  {
    Harness first({.device = deviceProfile("iphone5").value(), .documents = &docs});
    first.launch();
  }
  docs.write("script.txt",
             "wait 1000\npress Start Game\nwait 600\ndrag 280 284 200 150 700\ntap 100 300\n"
             "wait 1500\ndoubletap 160 400\nkey pause down\nkey pause up\nwait 300\n"
             "key pause down\nkey pause up\ndate 1781611200\nwait 1000\nstate\n");
  const auto file = docs.path() / "run.vexil-replay";
  const Played run = vexil("--headless --device iphone5 --seed 41 --ads slow --script " +
                           (docs.path() / "script.txt").string() + " --data-dir " +
                           docs.path().string() + " --record " + file.string());
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_TRUE(run.lastState.is_object()) << run.out;
  const std::string text = read(file);
  for (const char* seen : {"# ads slow\n", "# seed 41\n", "\ndate 1781611200\n", "\n# end\n"})
    EXPECT_NE(text.find(seen), std::string::npos) << seen << " is not in\n" << text;
  const Played back = replay(file);
  EXPECT_EQ(back.status, 0) << back.out;
  EXPECT_EQ(back.lastState, run.lastState);
  EXPECT_EQ(back.lastState["scene"], "maingame");
#ifndef VEXIL_SANITIZED
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const Played watched = replay(file, "--window");
  EXPECT_EQ(watched.status, 0) << watched.out;
#endif
}

// A save too large for a replay to keep (a best-score table of years) cannot start the
// replay where the run started: the recording is cut at its start and says which, so that
// playing it back claims nothing, and it makes no end state over the whole table.
TEST(Replay, ASaveTooLargeToKeepCutsTheRecordingAtItsStart) {
  TempDir docs;
  {
    Harness first({.device = deviceProfile("iphone5").value(), .documents = &docs});
    first.launch();
  }
  std::string table = R"({"name":"best","defaultName":"You","scores":[)";
  for (int i = 30000; i > 0; --i)
    table += R"({"name":"You","value":)" + std::to_string(i) + R"(,"date":1781524800},)";
  table.back() = ']';
  docs.write("best.score", table + "}");
  docs.write("script.txt", "wait 1000\nstate\n");
  const auto file = docs.path() / "run.vexil-replay";
  const Played run = vexil("--headless --device iphone5 --seed 41 --script " +
                           (docs.path() / "script.txt").string() + " --data-dir " +
                           docs.path().string() + " --record " + file.string());
  ASSERT_EQ(run.status, 0) << run.out.substr(0, 2000);
  const std::string text = read(file);
  EXPECT_NE(text.find("\n# cut 0 the replay cannot keep best.score (over 1048576 bytes)\n# end\n"),
            std::string::npos)
      << text.substr(0, 2000);
  EXPECT_EQ(text.find("# state"), std::string::npos);
  EXPECT_EQ(text.find("# file best.score"), std::string::npos);
  EXPECT_NE(text.find("# file chkftl2.hl1 "), std::string::npos) << "the others are kept";
  const Played back = replay(file);
  EXPECT_EQ(back.status, 0) << back.out;
  EXPECT_NE(back.out.find("cut at step 0"), std::string::npos) << back.out;
}

// A replay is read as a script is: a regular file of at most 16 MiB, never a device or a
// FIFO, which would never end.
TEST(Replay, OnlyARegularFileOfAtMost16MiBIsRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::string big = kHead + "at 60\nstate\n# state {}\n# end\n";
  big.resize(17 << 20, '\n');
  dir.write("big.vexil-replay", big);
  struct Case {
    std::string file;
    const char* says;
  };
  const Case cases[] = {
      {"/dev/zero", "is not a file"},
      {(dir.path() / "fifo").string(), "is not a file"},
      {(dir.path() / "big.vexil-replay").string(), "is longer than 16 MiB"},
      {(dir.path() / "none").string(), "cannot read the replay"},
  };
  for (const Case& c : cases) {
    const Played r = vexil("--replay " + c.file, "timeout 20");
    EXPECT_EQ(r.status, 2) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.file << "\n" << r.out;
  }
}

// The header says how the run started; an option that would say otherwise is refused, not
// quietly overruled.
TEST(Replay, OptionsTheHeaderSetsAreRefusedBesideIt) {
  TempDir dir;
  dir.write("r.vexil-replay", kHead + "at 60\nstate\n# state {}\n# end\n");
  for (const char* option : {"--seed 5", "--date 5", "--device iphone5", "--ads fail",
                             "--screen 100x200", "--lang en"}) {
    const Played r = replay(dir.path() / "r.vexil-replay", option);
    EXPECT_EQ(r.status, 2) << option << "\n" << r.out;
    const std::string name = std::string(option).substr(0, std::string(option).find(' '));
    EXPECT_NE(r.out.find("from its own header: no " + name), std::string::npos) << option << "\n"
                                                                                << r.out;
  }
}

// The window plays a replay as the headless runner does: what one refuses with status 2, so
// does the other.
TEST(Replay, TheWindowRefusesWhatTheRunnerRefuses) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    const char* what;
    std::string body;
    const char* says;
  };
  const Case cases[] = {
      {"an answer with no alert open", "at 30\nalert 99\nat 60\nstate\n# state {}\n# end\n",
       "no alert is open"},
      {"at going backwards", "at 60\nat 30\nstate\n# state {}\n# end\n", "already"},
      {"date -1", "at 30\ndate -1\nat 60\nstate\n# state {}\n# end\n", "date needs"},
      {"a key that is none", "at 30\nkey home down\nat 60\nstate\n# state {}\n# end\n",
       "unexpected \"home\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("r.vexil-replay", kHead + c.body);
#ifdef VEXIL_SANITIZED
    // The window's drivers leak what the leak checker then ends the process for.
    const std::vector<std::string> ways = {""};
#else
    const std::vector<std::string> ways = {"", "--window"};
#endif
    for (const std::string& how : ways) {
      const Played r = replay(dir.path() / "r.vexil-replay", how);
      EXPECT_EQ(r.status, 2) << how << "\n" << r.out;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << how << "\n" << r.out;
    }
  }
}

// A replay that was cut plays up to its cut and says so; there is no end state to hold it to.
TEST(Replay, ACutReplayPlaysUpToItsCut) {
  TempDir dir;
  dir.write("r.vexil-replay", kHead +
                                  "at 30\ntouch began 10 10\ntouch ended 10 10\n"
                                  "# cut 90 the replay reached its limit\n# end\n");
  const Played r = replay(dir.path() / "r.vexil-replay");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("cut at step 90 (the replay reached its limit); played up to there"),
            std::string::npos)
      << r.out;
}

// A run of its own folder leaves no folder behind, unless it failed: then it says where.
TEST(Replay, RunsWithAFolderOfTheirOwnRemoveItUnlessTheyFail) {
  TempDir tmp, dir;
  dir.write("script.txt", "wait 100\nstate\n");
  const std::string env = "env TMPDIR=" + tmp.path().string();
  auto left = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      names.push_back(e.path().string());
    return names;
  };
  Played r = vexil("--headless --script " + (dir.path() / "script.txt").string() + " --record " +
                       (dir.path() / "r.vexil-replay").string(),
                   env);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(left(), std::vector<std::string>{}) << "a headless run";
  r = vexil("--replay " + (dir.path() / "r.vexil-replay").string(), env);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(left(), std::vector<std::string>{}) << "a replay";
  // One that ends elsewhere than its run keeps its folder, and names it.
  dir.write("other.vexil-replay", kHead + "at 60\nstate\n# state {\"scene\":\"x\"}\n# end\n");
  r = vexil("--replay " + (dir.path() / "other.vexil-replay").string(), env);
  EXPECT_EQ(r.status, 1) << r.out;
  auto kept = left();
  ASSERT_EQ(kept.size(), 1u) << r.out;
  EXPECT_NE(r.out.find("kept in " + kept[0]), std::string::npos) << r.out;
  std::filesystem::remove_all(kept[0]);
  // So does a run that a fault of the game ended.
  dir.write("fault.txt", "wait 3000\nstate\n");
  r = vexil("--headless --script " + (dir.path() / "fault.txt").string(),
            env + " VEXIL_TEST_FAULT_AT=initial1");
  EXPECT_EQ(r.status, 70) << r.out;
  kept = left();
  ASSERT_EQ(kept.size(), 1u) << r.out;
  EXPECT_NE(r.out.find("kept in " + kept[0]), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vexil::testing
