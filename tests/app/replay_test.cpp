// A window run recorded as a replay, played back headless by the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "content/devices.h"
#include "platform/input.h"
#include "platform/replay.h"
#include "platform/sdl/window.h"
#include "screens/start/boot.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

struct Played {
  int status = -1;
  std::string out;  // stdout and stderr together
  nlohmann::json lastState;
};

Played replay(const std::filesystem::path& file, const std::string& args = "") {
  const std::string cmd =
      std::string(VEXIL_BINARY) + " --replay " + file.string() + " " + args + " 2>&1";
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
                                    .files = plat::folderFiles(docs.path())};
    ASSERT_FALSE(header.files.empty());
    ASSERT_TRUE(host.record(file, header));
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

}  // namespace
}  // namespace vexil::testing
