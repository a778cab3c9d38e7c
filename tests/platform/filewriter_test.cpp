#include "platform/filewriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vexil-writer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    files_.emplace(root_);
    files_->setDurable(false);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::optional<plat::Files> files_;
};

TEST_F(FileWriterTest, ReadsSeeTheNewestTextHandedOverAndFlushPutsItOnDisk) {
  // Hold the writer inside its first write, so that later ones are seen waiting.
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<int> renames = 0;
  files_->setFaultHook([&](plat::FileOp op, const std::string&) {
    if (op == plat::FileOp::Rename) {
      std::lock_guard wait(gate);
      ++renames;
    }
    return true;
  });
  plat::FileWriter writer(*files_);
  writer.write("a.score", "first");
  writer.write("b.score", "other");
  writer.write("a.score", "second");
  writer.write("a.score", "third");
  EXPECT_EQ(writer.read("a.score"), "third");
  writer.remove("b.score");
  EXPECT_EQ(writer.read("b.score"), std::nullopt) << "a removal waiting reads as gone";
  hold.unlock();
  writer.flush();
  EXPECT_EQ(files_->read("a.score"), "third");
  EXPECT_FALSE(files_->exists("b.score"));
  EXPECT_LE(renames.load(), 2) << "texts still waiting are replaced, not written in turn";
  EXPECT_EQ(writer.failures(), 0);
}

TEST_F(FileWriterTest, WritesLeftAtTheEndReachTheDiskAndFailuresAreCounted) {
  files_->setFaultHook([](plat::FileOp op, const std::string& name) {
    return !(op == plat::FileOp::Write && name == "bad.score");
  });
  {
    plat::FileWriter writer(*files_);
    writer.write("bad.score", "lost");
    writer.write("good.score", "kept");
    writer.flush();
    EXPECT_EQ(writer.failures(), 1);
    writer.write("late.score", "kept too");
  }
  EXPECT_EQ(files_->read("good.score"), "kept");
  EXPECT_EQ(files_->read("late.score"), "kept too");
  EXPECT_FALSE(files_->exists("bad.score"));
}

}  // namespace
