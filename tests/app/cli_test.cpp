// The real binary, run as a player's bug report would be run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

// What one run left behind. `status` stays -1 when the program could not be started or did not
// exit normally, `raw` holds standard output and standard error together, and `lines` holds just
// the lines of `raw` that parse as JSON.
struct CliRun {
  int status = -1;
  std::vector<nlohmann::json> lines;
  std::string raw;
};

// Writes the script into `dir` and runs the binary through the shell. `args` goes in unquoted
// after the default --script and --data-dir, so a test can pass several options at once or give
// one of these two again.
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
    // On a last line without a newline `end` is npos; the count is then huge and substr stops at
    // the end of the text.
    const std::string line = r.raw.substr(start, end - start);
    // Parsing without exceptions lets messages from standard error mix with the trace: they come
    // back discarded and stay in `raw` alone.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) r.lines.push_back(j);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return r;
}

// A shell command's status and what it wrote to the pipe.
std::pair<int, std::string> shell(const std::string& cmd) {
  // The pipe carries standard output; a caller that wants standard error as well redirects it in
  // `cmd`.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(Cli, StateThenBackKeyEndsWithAnExitLine) {
  TempDir dir;
  const CliRun r = runVexil(dir, "wait 100\nstate\nkey back down\nkey back up\n");
  EXPECT_EQ(r.status, 0) << r.raw;
  ASSERT_FALSE(r.lines.empty()) << r.raw;
  int states = 0;
  for (const auto& l : r.lines) {
    EXPECT_TRUE(l.contains("event") && l.contains("t")) << l.dump();
    // The comparison counts as 0 or 1, so `states` ends as the number of state lines.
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
  // Compares the whole object, so an extra key or a time other than 0 fails too.
  EXPECT_EQ(r.lines.front(), (nlohmann::json{{"event", "seed"}, {"seed", 31337}, {"t", 0}}));
}

TEST(Cli, DeviceOptionsPickTheContentArea) {
  struct Case {
    const char* args;
    int W, H;
    const char* platform;
  };
  // The Android height follows from scaling the screen to 320 wide: 800 * 320 / 480 = 533.3,
  // expected as 533. In the last case --screen outweighs the named device: 1136 * 320 / 640 = 568.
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

// Each bad value or place is said on stderr and stops the run before the app boots, so that
// nothing (a clamped seed, a data folder that reads as damaged) runs on unnoticed.
TEST(Cli, BadValuesAndPlacesStopBeforeTheAppBoots) {
  TempDir dir;
  // `afile` is a regular file and `adir` an empty folder; `none`, used in the cases below, is
  // never made.
  dir.write("afile", "x");
  std::filesystem::create_directories(dir.path() / "adir");
  const std::string d = dir.path().string();
  struct Case {
    std::string args, said;
  };
  // The 30-digit values do not fit in 64 bits, and the signed ones must be refused rather than
  // wrapped or accepted. /dev/zero would never reach an end if it were read as a script. The
  // --data-dir and --script cases repeat an option runVexil has already given, so they expect the
  // later one to count.
  const Case cases[] = {
      {"--seed 123456789012345678901234567890", "--seed wants a whole number"},
      {"--seed -5", "--seed wants a whole number"},
      {"--seed +5", "--seed wants a whole number"},
      {"--date 123456789012345678901234567890", "--date wants seconds of Unix time"},
      {"--date -5", "--date wants seconds of Unix time"},
      {"--date 253402300800", "--date wants seconds of Unix time"},
      {"--data-dir " + d + "/afile", "is not a folder"},
      {"--data-dir " + d + "/afile/docs", "cannot be made"},
      {"--data-dir /proc/vexil-none", "cannot be made"},
      {"--assets " + d + "/none", "the assets folder " + d + "/none is missing"},
      {"--trace " + d + "/none/trace.txt", "--trace " + d + "/none/trace.txt cannot be written"},
      {"--script " + d + "/adir", "--script " + d + "/adir is not a file"},
      {"--script /dev/zero", "--script /dev/zero is not a file"},
      {"--assets " + d + "/adir", "the assets folder " + d + "/adir holds no game data"},
      {"--record " + d + "/adir", "--record " + d + "/adir is not a regular file"},
      {"--record " + d + "/afile/run",
       "--record " + d + "/afile/run: " + d + "/afile is not a folder"},
      {"--record " + d + "/none/run",
       "--record " + d + "/none/run: " + d + "/none is not a folder"},
      {"--record /dev/full", "--record /dev/full is not a regular file"},
  };
  for (const Case& c : cases) {
    const CliRun r = runVexil(dir, "state\n", c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.raw;
    EXPECT_NE(r.raw.find(c.said), std::string::npos) << c.args << "\n" << r.raw;
    // Trace lines carry an "event" key, so finding none shows that not even the seed line was
    // written.
    EXPECT_EQ(r.raw.find("\"event\""), std::string::npos) << "the app booted: " << c.args;
  }
}

// An output that fails during the run is said when it fails, with a failing status.
TEST(Cli, OutputsThatCannotBeWrittenFailTheRun) {
  TempDir dir;
  dir.write("script.txt", "state\n");
  // The order of the redirections matters: standard error takes over the pipe first, then standard
  // output alone moves to /dev/full, where writes fail for lack of space. The other way round the
  // message would be lost as well.
  const auto [status, said] = shell(std::string(VEXIL_BINARY) + " --headless --script " +
                                    (dir.path() / "script.txt").string() + " 2>&1 >/dev/full");
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("cannot write the trace to standard output"), std::string::npos) << said;
  CliRun r = runVexil(dir, "wait 100\nscreenshot " + dir.path().string() + "/none/shot.png\n");
  EXPECT_EQ(r.status, 2) << r.raw;
  EXPECT_NE(r.raw.find("script.txt:2: screenshot: cannot write"), std::string::npos) << r.raw;
  // A device that takes no bytes fails the write, not only a missing folder.
  r = runVexil(dir, "wait 100\nscreenshot /dev/full\n");
  EXPECT_EQ(r.status, 2) << r.raw;
  EXPECT_NE(r.raw.find("script.txt:2: screenshot: cannot write \"/dev/full\""), std::string::npos)
      << r.raw;
  // "press " and 5000 letters make 5006 characters, over the limit of 4096.
  r = runVexil(dir, "wait 100\npress " + std::string(5000, 'x') + "\n");
  EXPECT_EQ(r.status, 2) << r.raw;
  EXPECT_NE(r.raw.find("script.txt:2: the line is longer than 4096 characters"), std::string::npos)
      << r.raw;
}

// A fault nothing catches, right after the launch check handed its records to the writer:
// the run says what it was, in the trace too, and ends with its own status, the records on
// disk and whole.
TEST(Cli, AnUncaughtFaultIsToldAndTheSavesLand) {
  TempDir dir;
  dir.write("script.txt", "wait 3000\nstate\n");
  const std::filesystem::path docs = dir.path() / "docs";
  std::filesystem::create_directories(docs);
  // The variable is set for this one command. Standard error goes to a file, so that `out` is the
  // trace alone and the message can be compared exactly.
  const std::string cmd = "VEXIL_TEST_FAULT_AT=initial1 " + std::string(VEXIL_BINARY) +
                          " --headless --script " + (dir.path() / "script.txt").string() +
                          " --data-dir " + docs.string() + " 2>" + (dir.path() / "err").string();
  const auto [status, out] = shell(cmd);
  EXPECT_EQ(status, 70) << out;
  EXPECT_EQ(dir.read("err").value_or(""),
            "vexil: ended by an uncaught error: test fault at initial1\n");
  // Searching from the second last character skips the final newline: in "a\nb\n" the search
  // starts at 2, finds the newline at 1 and the line starts at 2. With no earlier newline npos + 1
  // wraps to 0 and the whole text is taken.
  const std::string lastLine = out.substr(out.rfind('\n', out.size() - 2) + 1);
  const auto last = nlohmann::json::parse(lastLine, nullptr, false);
  EXPECT_EQ(last.value("event", ""), "console") << out;
  EXPECT_EQ(last.value("text", ""), "uncaught error: test fault at initial1") << out;
  // The script asks for its state after 3000 ms, so a state line would mean the run outlived the
  // fault.
  EXPECT_EQ(out.find("\"state\""), std::string::npos) << "the run went on: " << out;
  for (const char* name : {"chkftl2.hl1", "acs.ac1", "sfxset.hl1", "cbadsdata.hl3", "en.txt",
                           "fr.txt", "es.txt", "zhtw.txt", "zhcn.txt"}) {
    std::ifstream in(docs / name);
    ASSERT_TRUE(in) << name << " was not written";
    // The extra parentheses keep this from being read as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A record cut off in the middle would not parse, so this checks that each file was written to
    // its end.
    EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded())
        << name << ": " << text;
  }
}

TEST(Cli, VersionPrintsTheVersionAndSucceeds) {
  const auto [status, out] = shell(std::string(VEXIL_BINARY) + " --version 2>&1");
  EXPECT_EQ(status, 0) << out;
  // rfind from position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(out.rfind("vexil ", 0), 0u) << out;
}

// Where there is no display the window backend would fall back to drawing offscreen and the
// game would run on unseen until killed.
TEST(Cli, NoDisplayWithoutHeadlessSaysSoAndFails) {
  TempDir dir;
  // Unsetting these variables hides any display the tests themselves run under. If the game ran
  // on, timeout would end it after 20 seconds with status 124, not the expected 1.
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
