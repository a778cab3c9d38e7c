#include "platform/sdl/urls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace plat {
namespace {

namespace fs = std::filesystem;

// A stand-in for xdg-open: it waits until its gate file exists, then ends with the status
// its address names (".../fail" exits 4, as xdg-open does when the action fails).
class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vexil-urls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    gate = dir / "gate";
    program = dir / "opener";
    std::ofstream(program) << "#!/bin/sh\nwhile [ ! -e '" << gate.string()
                           << "' ]; do sleep 0.02; done\ncase $1 in */fail) exit 4;; esac\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir); }

  // What failed, waited for until `count` addresses came back or a few seconds passed.
  static std::vector<std::string> failures(UrlOpener& o, std::size_t count) {
    std::vector<std::string> all;
    for (int i = 0; i < 500 && all.size() < count; ++i) {
      for (auto& u : o.failed()) all.push_back(u);
      if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return all;
  }

  fs::path dir, gate, program;
};

TEST_F(UrlOpenerTest, OpensWithoutWaitingAndKeepsWhatFailed) {
  UrlOpener o(program.string());
  o.open("https://example.test/fail");
  o.open("https://example.test/fine");
  // The opener is still waiting for its gate: open() came back without it.
  EXPECT_TRUE(o.failed().empty());
  std::ofstream(gate) << "";
  EXPECT_EQ(failures(o, 1), std::vector<std::string>{"https://example.test/fail"});
  // The good address ends too, and nothing more is said of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(o.failed().empty());
}

TEST_F(UrlOpenerTest, AMissingOpenerIsAFailure) {
  UrlOpener o((dir / "none").string());
  o.open("https://example.test/");
  EXPECT_EQ(failures(o, 1), std::vector<std::string>{"https://example.test/"});
}

}  // namespace
}  // namespace plat
