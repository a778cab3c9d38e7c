// The real binary, run as a player's bug report would be run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

struct CliRun {
  int status = -1;
  std::vector<nlohmann::json> lines;
  std::string raw;
};

CliRun runVexil(const TempDir& dir, const std::string& script, const std::string& args = "") {
  dir.write("script.txt", script);
  const std::string cmd = std::string(VEXIL_BINARY) + " --headless --script " +
                          (dir.path() / "script.txt").string() + " --data-dir " +
                          (dir.path() / "docs").string() + " " + args + " 2>&1";
  CliRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) r.raw += buf;
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  size_t start = 0;
  while (start < r.raw.size()) {
    const size_t end = r.raw.find('\n', start);
    const std::string line = r.raw.substr(start, end - start);
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) r.lines.push_back(j);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return r;
}

TEST(Cli, StateThenBackKeyEndsWithAnExitLine) {
  TempDir dir;
  const CliRun r = runVexil(dir, "wait 100\nstate\nkey back down\nkey back up\n");
  EXPECT_EQ(r.status, 0) << r.raw;
  ASSERT_FALSE(r.lines.empty()) << r.raw;
  int states = 0;
  for (const auto& l : r.lines) {
    EXPECT_TRUE(l.contains("event") && l.contains("t")) << l.dump();
    states += l["event"] == "state";
  }
  EXPECT_EQ(states, 1);
  EXPECT_EQ(r.lines.back()["event"], "exit");
}

TEST(Cli, TheSeedIsTheFirstLine) {
  TempDir dir;
  const CliRun r = runVexil(dir, "wait 2000\nstate\n", "--seed 31337");
  ASSERT_EQ(r.status, 0) << r.raw;
  ASSERT_GE(r.lines.size(), 2u) << r.raw;
  EXPECT_EQ(r.lines.front(), (nlohmann::json{{"event", "seed"}, {"seed", 31337}, {"t", 0}}));
}

TEST(Cli, DeviceOptionsPickTheContentArea) {
  struct Case {
    const char* args;
    int W, H;
    const char* platform;
  };
  const Case cases[] = {
      {"--device ipad", 360, 480, "ios"},
      {"--device iphone5", 320, 568, "ios"},
      {"--platform android --model Pixel --screen 480x800", 320, 533, "android"},
      {"--device iphone4 --screen 640x1136", 320, 568, "ios"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const CliRun r = runVexil(dir, "state\n", c.args);
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.raw;
    ASSERT_FALSE(r.lines.empty()) << c.args;
    const auto& s = r.lines.back();
    EXPECT_EQ(s["content"]["W"], c.W) << c.args;
    EXPECT_EQ(s["content"]["H"], c.H) << c.args;
    EXPECT_EQ(s["platform"], c.platform) << c.args;
  }
}

TEST(Cli, BadScriptOrCommandLineFailsClearly) {
  TempDir dir;
  CliRun r = runVexil(dir, "wait 10\njump\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.raw.find("script.txt:2: unknown command \"jump\""), std::string::npos) << r.raw;
  r = runVexil(dir, "state\n", "--device nokia");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.raw.find("unknown device"), std::string::npos) << r.raw;
  r = runVexil(dir, "state\n", "--screen 12");
  EXPECT_EQ(r.status, 2);
  r = runVexil(dir, "state\n", "--date yesterday");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.raw.find("--date wants seconds"), std::string::npos) << r.raw;
}

// Where there is no display the window backend would fall back to drawing offscreen and the
// game would run on unseen until killed.
TEST(Cli, NoDisplayWithoutHeadlessSaysSoAndFails) {
  TempDir dir;
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " +
                          std::string(VEXIL_BINARY) + " --data-dir " +
                          (dir.path() / "docs").string() + " --exit-after-first-frame 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int st = pclose(p);
  ASSERT_TRUE(WIFEXITED(st)) << out;
  EXPECT_EQ(WEXITSTATUS(st), 1) << out;
  EXPECT_NE(out.find("no display found; try --headless"), std::string::npos) << out;
  EXPECT_EQ(out.find("Initial1 Scene"), std::string::npos) << "the game started: " << out;
}

}  // namespace
}  // namespace vexil::testing
