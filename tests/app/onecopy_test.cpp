// One copy of the game per data folder: a second one changes nothing and says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/lock.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

namespace fs = std::filesystem;

// Runs the real binary headless on a data folder and checks its exit status, stdout and stderr.
// The helper turns a script and a folder into a CopyRun, whose status stays -1 if the process
// could not be started or did not exit normally. Some tests play the first copy themselves by
// holding the FolderLock in the test process, so the refused child is the only binary running;
// another starts two binaries at once. Tests that need existing saves first run the binary once to
// completion.
struct CopyRun {
  int status = -1;
  std::string out, err;
};

// The binary on `docs`; its trace and its stderr are kept apart.
CopyRun vexil(const fs::path& work, const fs::path& docs, const std::string& script, int tag) {
  const fs::path in = work / ("script" + std::to_string(tag) + ".txt");
  // Each run its own error file; a pair shares the script, written before either starts.
  static std::atomic<int> runs = 0;
  const fs::path err = work / ("err" + std::to_string(++runs) + ".txt");
  // The script is written only once per tag, so within one work folder a tag must stay with the
  // same text: a different script under a used tag would be ignored and the old one run.
  if (!fs::exists(in)) {
    std::FILE* f = std::fopen(in.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  const std::string cmd = std::string(VEXIL_BINARY) + " --headless --script " + in.string() +
                          " --data-dir " + docs.string() + " 2>" + err.string();
  CopyRun r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  // The pipe is read to its end first, so the child cannot block on a full one; pclose then waits
  // for the exit, after which the error file is complete.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::FILE* e = std::fopen(err.c_str(), "r");
  if (e) {
    while (std::fgets(buf, sizeof buf, e)) r.err += buf;
    std::fclose(e);
  }
  return r;
}

constexpr const char* kRefused = "vexil: Vexil is already running.\n";
constexpr const char* kLaunch = "wait 1500\nstate\nquit\n";
constexpr const char* kPlay = "wait 1500\npress Start Game\nwait 20000\nstate\nquit\n";

TEST(OneCopy, ASecondCopyOnTheFolderExitsOneAndChangesNothing) {
  TempDir work;
  const fs::path docs = work.path() / "docs";
  // This run creates the save whose write time is read below; last_write_time would throw on a
  // missing file.
  ASSERT_EQ(vexil(work.path(), docs, "wait 1500\nstate\nquit\n", 0).status, 0);
  std::string why;
  auto held = plat::FolderLock::take(docs, nullptr, &why);
  ASSERT_TRUE(held) << why;
  const auto before = fs::last_write_time(docs / "chkftl2.hl1");
  const CopyRun second = vexil(work.path(), docs, kPlay, 1);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, kRefused);
  EXPECT_EQ(second.out, "") << "not even the seed line";
  EXPECT_EQ(fs::last_write_time(docs / "chkftl2.hl1"), before);
  // The lock must go before the last run, which would otherwise be refused like the second.
  held.reset();
  EXPECT_EQ(vexil(work.path(), docs, kPlay, 1).status, 0) << "free again once the first is gone";
}

// What a player or a cleaner may do to the folder under a running copy frees nothing.
TEST(OneCopy, TheLockHoldsOverItsFileDeletedAndItsFolderMadeAgain) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> undo;
  };
  const Case cases[] = {
      {"the lock file deleted",
       [](const fs::path& docs) { fs::remove(docs / plat::FolderLock::kFile); }},
      {"the folder removed and made again",
       [](const fs::path& docs) {
         fs::remove_all(docs);
         fs::create_directories(docs);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const fs::path docs = work.path() / "docs";
    std::string why;
    auto held = plat::FolderLock::take(docs, nullptr, &why);
    ASSERT_TRUE(held) << why;
    // A lock resting only on the file inside docs would be lost here, since the second copy could
    // create a new file and lock that one.
    c.undo(docs);
    const CopyRun second = vexil(work.path(), docs, kLaunch, 0);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, kRefused);
    EXPECT_FALSE(fs::exists(docs / "chkftl2.hl1")) << "nothing was read or written";
    held.reset();
    EXPECT_EQ(vexil(work.path(), docs, kLaunch, 0).status, 0)
        << "free again once the first is gone";
  }
}

TEST(OneCopy, ThirtyPairsStartedTogetherResetNothing) {
  TempDir work;
  const fs::path docs = work.path() / "docs";
  ASSERT_EQ(vexil(work.path(), docs, "wait 1500\nstate\nquit\n", 0).status, 0);
  int refused = 0;
  // Besides playing once, this writes the script for tag 1, so the paired threads below find it
  // there and never write it at the same time.
  vexil(work.path(), docs, kPlay, 1);
  for (int pair = 0; pair < 30; ++pair) {
    // Without launch::async the call could be deferred until get(), and the two copies would run
    // one after the other.
    auto a = std::async(std::launch::async, [&] { return vexil(work.path(), docs, kPlay, 1); });
    auto b = std::async(std::launch::async, [&] { return vexil(work.path(), docs, kPlay, 1); });
    for (const CopyRun& r : {a.get(), b.get()}) {
      EXPECT_EQ(r.out.find("CHEATED"), std::string::npos) << "pair " << pair;
      // Either outcome is allowed, because the copies may or may not overlap: a refused one must
      // say why, and any other must exit 0.
      if (r.status == 1) {
        ++refused;
        EXPECT_EQ(r.err, kRefused);
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
      }
    }
  }
  const CopyRun third = vexil(work.path(), docs, "wait 1500\nstate\nquit\n", 0);
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(third.out.find("CHEATED"), std::string::npos);
  EXPECT_NE(third.out.find("GOOD CITIZEN.  ~chkftl"), std::string::npos) << third.out;
  EXPECT_NE(third.out.find("You played this game before!"), std::string::npos);
  // The number refused depends on timing, so it is reported and not asserted.
  RecordProperty("refused", refused);
}

TEST(OneCopy, AFolderThatCannotBeLockedIsSaidClearlyAndNothingIsRead) {
  TempDir work;
  const fs::path docs = work.path() / "docs";
  fs::create_directories(docs / plat::FolderLock::kFile);  // no file can be opened there
  const CopyRun r = vexil(work.path(), docs, "wait 1500\nstate\nquit\n", 0);
  EXPECT_EQ(r.status, 1);
  // Only part of the message is matched, so the text around it may vary.
  EXPECT_NE(r.err.find("cannot lock its data folder " + docs.string()), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(docs / "chkftl2.hl1"));
}

}  // namespace
}  // namespace vexil::testing
