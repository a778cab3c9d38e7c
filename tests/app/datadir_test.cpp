// The binary finds its art, sound and fonts from where it is, wherever that is.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

struct Ran {
  int status = -1;
  std::string out;
};

// Merges standard error into `out`, so one search finds either a trace line or an error message;
// the status stays -1 if the command did not start or exit normally.
Ran run(const std::string& cmd) {
  Ran r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(DataDir, FoundBesideTheBinaryOrWhereTheEnvironmentSaysElseAClearError) {
  TempDir dir;
  dir.write("script.txt", "wait 100\nstate\n");
  const std::string script = (dir.path() / "script.txt").string();
  namespace fs = std::filesystem;
  // A copy of the binary alone, away from the build tree.
  fs::create_directories(dir.path() / "alone");
  fs::copy_file(VEXIL_BINARY, dir.path() / "alone" / "vexil");
  const std::string alone = (dir.path() / "alone" / "vexil").string();
  // The same copy in an installed tree: bin/ beside share/vexil.
  fs::create_directories(dir.path() / "prefix" / "bin");
  fs::create_directories(dir.path() / "prefix" / "share");
  fs::copy_file(VEXIL_BINARY, dir.path() / "prefix" / "bin" / "vexil");
  // The target is made absolute because a relative link would be resolved from prefix/share, not
  // from the folder the test runs in.
  fs::create_directory_symlink(fs::absolute(VEXIL_ASSET_DIR),
                               dir.path() / "prefix" / "share" / "vexil");
  const std::string installed = (dir.path() / "prefix" / "bin" / "vexil").string();
  fs::create_directories(dir.path() / "empty");

  struct Case {
    const char* what;
    std::string cmd;
    int status;
    const char* says;
  };
  // The variable is unset where it is not under test, or a value from the caller's environment
  // could supply the data. The last case runs the installed copy, which has good data beside it:
  // status 2 shows that a folder named by the environment wins and that nothing falls back when it
  // is empty.
  const Case cases[] = {
      {"alone", "env -u VEXIL_DATA_DIR " + alone, 1, "cannot find the game's data"},
      {"named by the environment",
       "env VEXIL_DATA_DIR=" + fs::absolute(VEXIL_ASSET_DIR).string() + " " + alone, 0,
       "\"event\":\"state\""},
      {"installed", "env -u VEXIL_DATA_DIR " + installed, 0, "\"event\":\"state\""},
      {"named by the environment, an empty folder",
       "env VEXIL_DATA_DIR=" + (dir.path() / "empty").string() + " " + installed, 2,
       "holds no game data"},
  };
  for (const Case& c : cases) {
    // Names the case in each failure, since the cases share the checks below.
    SCOPED_TRACE(c.what);
    const Ran r = run(c.cmd + " --headless --script " + script);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vexil::testing
