// How the real binary ends: a save that still fails at the last flush is told, and a failing
// disk is waited for once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "content/devices.h"
#include "platform/sdl/window.h"
#include "screens/start/boot.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

namespace fs = std::filesystem;

struct Ended {
  int status = -1;
  std::string err, trace;
};

// The binary over `docs`, with the given arguments; stdout is dropped, the trace kept.
Ended vexil(const TempDir& work, const fs::path& docs, const std::string& args) {
  const fs::path err = work.path() / "err.txt", trace = work.path() / "trace.txt";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 " +
                          std::string(VEXIL_BINARY) + " --data-dir " + docs.string() + " --trace " +
                          trace.string() + " " + args + " >/dev/null 2>" + err.string();
  Ended e;
  const int st = std::system(cmd.c_str());
  e.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  e.err = work.read("err.txt").value_or("");
  e.trace = work.read("trace.txt").value_or("");
  return e;
}

// A save the launch hands over, and which fails, is still waiting when the run ends at once:
// no frame comes to raise the failed-save alert.
TEST(Exit, ASaveThatFailsFirstAtTheLastFlushIsToldAndTheRunFails) {
  // The launch check's first saves come with the first frames.
  const std::string quit = "wait 100\nquit\n";
  struct Case {
    const char* what;
    std::string args;
  };
  TempDir scripts;
  scripts.write("quit.txt", quit);
  const Case cases[] = {
      {"headless", "--headless --script " + (scripts.path() / "quit.txt").string()},
      {"the window", "--exit-after-first-frame --no-record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const fs::path docs = work.path() / "docs";
    // The progress record's temporary cannot be made: every write of it fails.
    fs::create_directories(docs / "chkftl2.hl1.tmp");
    const Ended e = vexil(work, docs, c.args);
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_NE(e.err.find("vexil: could not save chkftl2.hl1 in " + docs.string()),
              std::string::npos)
        << e.err;
    EXPECT_NE(e.trace.find("PROGRESS NOT SAVED AT EXIT chkftl2.hl1"), std::string::npos) << e.trace;
    // In the window, the trace's alert is the box shown before the window closes.
    EXPECT_NE(e.trace.find("save your progress before closing"), std::string::npos) << e.trace;
  }
}

TEST(Exit, SavesThatReachTheDiskEndTheRunAsBefore) {
  TempDir work;
  work.write("quit.txt", "wait 1500\nstate\nquit\n");
  const Ended e = vexil(work, work.path() / "docs",
                        "--headless --script " + (work.path() / "quit.txt").string());
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(e.trace.find("NOT SAVED"), std::string::npos);
}

// Logging out of the desktop sends SIGTERM: the window ends as at its close button, with its
// saves flushed and a lost one told, also while an alert nobody answers holds it.
TEST(Exit, ASignalToEndClosesTheWindowEvenWithAnAlertOpen) {
  TempDir work;
  const fs::path docs = work.path() / "docs";
  // The first text export cannot be written: its failed save brings up the alert.
  fs::create_directories(docs / "en.txt.tmp");
  const fs::path trace = work.path() / "trace.txt", err = work.path() / "err.txt";
  const std::string cmd =
      "exec env VEXIL_TEST_BOX_STAYS=1 SDL_VIDEODRIVER=offscreen "
      "SDL_AUDIODRIVER=dummy " +
      std::string(VEXIL_BINARY) + " --no-record --data-dir " + docs.string() + " --trace " +
      trace.string() + " >/dev/null 2>" + err.string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto within = [](double seconds, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  };
  const bool alert = within(30, [&] {
    return work.read("trace.txt").value_or("").find(R"("event":"alert")") != std::string::npos;
  });
  EXPECT_TRUE(alert) << "no alert came up";
  ::kill(pid, SIGTERM);
  int st = 0;
  const bool ended = within(20, [&] { return ::waitpid(pid, &st, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
  }
  ASSERT_TRUE(ended) << "still running 20 s after SIGTERM";
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1) << "a save was lost";
  EXPECT_NE(work.read("err.txt").value_or("").find("vexil: could not save en.txt"),
            std::string::npos)
      << work.read("err.txt").value_or("");
  EXPECT_NE(work.read("trace.txt").value_or("").find("PROGRESS NOT SAVED AT EXIT en.txt"),
            std::string::npos);
  const auto progress = work.read("docs/chkftl2.hl1");
  ASSERT_TRUE(progress) << "the launch's saves reached the disk";
  EXPECT_TRUE(nlohmann::json::parse(*progress, nullptr, false).is_object());
}

// A recorded window run flushes at its end for the state it records; the app's end then waits
// for the failing disk no more.
TEST(Exit, TheWindowWaitsForAFailingDiskOnce) {
#ifdef VEXIL_SANITIZED
  GTEST_SKIP() << "the window run is checked in the plain build";
#endif
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir docs;
  plat::WindowHost::Config c;
  c.device = deviceProfile("iphone5").value();
  c.title = "Vexil";
  c.documents = docs.path();
  c.assets = VEXIL_ASSET_DIR;
  c.synthetic = {{.step = 5, .kind = plat::SyntheticInput::Kind::Close}};
  auto tries = std::make_shared<std::atomic<int>>(0);
  auto afterRun = std::make_shared<std::atomic<bool>>(false);
  auto triesAfterRun = std::make_shared<std::atomic<int>>(0);
  {
    plat::WindowHost host(c);
    ASSERT_TRUE(host.ok());
    std::string error;
    ASSERT_TRUE(host.record(docs.path() / "run.vexil-replay",
                            {.version = VEXIL_VERSION, .seed = 1, .device = host.device()}, error))
        << error;
    Booted booted = boot({.host = host.services(),
                          .trace = host.trace(),
                          .device = host.device(),
                          .documents = docs.path(),
                          .assets = VEXIL_ASSET_DIR,
                          .seed = 1});
    booted.platform->files().setFaultHook([=](plat::FileOp op, const std::string& name) {
      if (op != plat::FileOp::Write || name != "chkftl2.hl1") return true;
      ++*tries;
      if (*afterRun) ++*triesAfterRun;
      return false;
    });
    host.setAppState([&] { return booted.app->stateJson(); });
    booted.app->start();
    EXPECT_EQ(host.run(*booted.platform), 0);
    *afterRun = true;
    EXPECT_TRUE(booted.app->flushAtExit()) << "the save is lost, and said";
  }
  EXPECT_GE(tries->load(), 2) << "tried again while the run ended";
  EXPECT_EQ(triesAfterRun->load(), 0) << "the run's last flush was the one that waited";
}

}  // namespace
}  // namespace vexil::testing
