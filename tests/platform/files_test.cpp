/*
 * Checks a folder of small files in which a text is replaced whole or not at all. A write passes
 * through opening a temporary, writing, syncing and renaming, and the fault hook lets a test stop
 * it at any of these: returning false makes the step fail, throwing stands for the process dying
 * there. Each test has a root of its own, and listing the folder afterwards shows any temporary
 * left behind. A small table of MD5 digests closes the set.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/md5.h"

namespace {

namespace fs = std::filesystem;

// A crash of the process at a primitive step.
struct Crash {};

// The stream lives only for this statement, so the file is flushed and closed before the next step
// uses the folder.
void writeFileIn(const fs::path& dir, const std::string& text) {
  std::ofstream(dir / "inside", std::ios::binary) << text;
}

class FilesTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X letters in place, so the string must be writable and holds the real
  // path afterwards. The docs folder is not made here: creating it is the job of Files.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vexil-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    files_.emplace(root_ / "docs");
  }
  void TearDown() override { fs::remove_all(root_); }

  plat::Files& files() { return *files_; }

  // Every entry of the documents folder, temporaries included.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / "docs")) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  fs::path root_;
  // Optional because the path is known only in SetUp, and so that a test can replace it to act as
  // a new run over the same folder.
  std::optional<plat::Files> files_;
};

TEST_F(FilesTest, WriteReplacesWholeTextAndReadsItBack) {
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  const std::string binary("a\0b\nc", 5);
  ASSERT_TRUE(files().write("rec.hl1", "a much longer first text"));
  // The second text is shorter than the first, so any rest of the old one would show up in the
  // read.
  ASSERT_TRUE(files().write("rec.hl1", binary));
  EXPECT_EQ(files().read("rec.hl1"), binary) << "the second write must replace the first whole";
  EXPECT_TRUE(files().exists("rec.hl1"));
  EXPECT_EQ(listing(), std::set<std::string>{"rec.hl1"}) << "no temporary may stay behind";

  EXPECT_TRUE(files().remove("rec.hl1"));
  EXPECT_FALSE(files().exists("rec.hl1"));
  EXPECT_EQ(files().read("rec.hl1"), std::nullopt);
  EXPECT_TRUE(files().remove("rec.hl1")) << "removing an absent file leaves it gone: true";
}

TEST_F(FilesTest, CreatesMissingFolderAndReadsAbsentAsNone) {
  EXPECT_TRUE(fs::is_directory(root_ / "docs"));
  EXPECT_EQ(files().read("none.hl1"), std::nullopt);
  EXPECT_FALSE(files().exists("none.hl1"));
}

TEST_F(FilesTest, RefusesNamesThatAreNotPlainFileNames) {
  // These folders exist, so the names that lead to them are refused for their form and not for
  // want of a target.
  fs::create_directory(root_ / "docs" / "sub");
  fs::create_directory(root_ / "docs" / "..x");
  // Besides path separators, a zero byte and the empty name, any two dots in a row are refused,
  // even in a..b. The .tmp ending is refused as well.
  const std::string bad[] = {"",         ".",    "..",      "../escape", "sub/rec",
                             "sub\\rec", "a..b", "rec.tmp", "/abs",      std::string("a\0b", 3),
                             "..x"};
  for (const std::string& name : bad) {
    SCOPED_TRACE("name \"" + name + "\"");
    EXPECT_FALSE(plat::Files::validName(name));
    EXPECT_FALSE(files().write(name, "x")) << "expected the write to be refused";
    EXPECT_FALSE(files().stage(name, "x"));
    EXPECT_FALSE(files().commit(name));
    EXPECT_EQ(files().read(name), std::nullopt);
    EXPECT_FALSE(files().exists(name));
    EXPECT_FALSE(files().remove(name));
  }
  EXPECT_FALSE(fs::exists(root_ / "escape")) << "a refused name must not reach outside";
  EXPECT_EQ(listing(), (std::set<std::string>{"sub", "..x"})) << "nothing may be written";
  EXPECT_TRUE(plat::Files::validName("chkftl2.hl1"));
}

TEST_F(FilesTest, FailureAtAnyStepKeepsOldTextAndLeavesNoTemporary) {
  for (plat::FileOp failing :
       {plat::FileOp::OpenTemp, plat::FileOp::Write, plat::FileOp::Sync, plat::FileOp::Rename}) {
    SCOPED_TRACE("failing step " + std::to_string(static_cast<int>(failing)));
    // The hook from the previous round has to go first, or writing the old text would fail too.
    files().setFaultHook(nullptr);
    ASSERT_TRUE(files().write("rec.hl1", "old"));
    // Steps before the chosen one go ahead, so each round leaves the write half done at a
    // different point.
    files().setFaultHook([&](plat::FileOp op, const std::string&) { return op != failing; });
    EXPECT_FALSE(files().write("rec.hl1", "new text")) << "expected the write to report failure";
    EXPECT_EQ(files().read("rec.hl1"), "old");
    EXPECT_EQ(listing(), std::set<std::string>{"rec.hl1"});
  }
}

TEST_F(FilesTest, CrashAtAnyStepKeepsOldTextAndNextWriteStillWorks) {
  for (plat::FileOp crashing :
       {plat::FileOp::OpenTemp, plat::FileOp::Write, plat::FileOp::Sync, plat::FileOp::Rename}) {
    SCOPED_TRACE("crashing step " + std::to_string(static_cast<int>(crashing)));
    files().setFaultHook(nullptr);
    ASSERT_TRUE(files().write("rec.hl1", "old"));
    // The exception passes out of the write as a dead process would leave it, with no failure
    // reported to the caller.
    files().setFaultHook([&](plat::FileOp op, const std::string&) {
      if (op == crashing) throw Crash{};
      return true;
    });
    EXPECT_THROW(files().write("rec.hl1", "new text"), Crash);
    EXPECT_EQ(files().read("rec.hl1"), "old") << "a crash before the rename must keep the old";
    // By the sync the temporary has been opened and written, so this round can check that a new
    // Files object clears it. The other rounds go straight on to writing over whatever was left.
    if (crashing == plat::FileOp::Sync) {
      files_.emplace(root_ / "docs");
      EXPECT_EQ(listing(), std::set<std::string>{"rec.hl1"}) << "a new run drops the temporary";
    }
    files().setFaultHook(nullptr);
    ASSERT_TRUE(files().write("rec.hl1", "next")) << "a stale temporary must not block a write";
    EXPECT_EQ(files().read("rec.hl1"), "next");
    EXPECT_EQ(listing(), std::set<std::string>{"rec.hl1"});
  }
}

TEST_F(FilesTest, StageIsInvisibleUntilCommitAndDiscardDropsIt) {
  ASSERT_TRUE(files().write("rec.hl1", "old"));
  ASSERT_TRUE(files().stage("rec.hl1", "new"));
  EXPECT_EQ(files().read("rec.hl1"), "old") << "a staged text must not show before commit";
  // After this the commit has nothing to rename and must fail, instead of touching the old text.
  files().discard("rec.hl1");
  EXPECT_FALSE(files().commit("rec.hl1")) << "nothing staged: commit must fail";
  EXPECT_EQ(files().read("rec.hl1"), "old");
  ASSERT_TRUE(files().stage("rec.hl1", "new"));
  ASSERT_TRUE(files().commit("rec.hl1"));
  EXPECT_EQ(files().read("rec.hl1"), "new");
  EXPECT_EQ(listing(), std::set<std::string>{"rec.hl1"});
}

TEST_F(FilesTest, DirectoryInTheWayIsNeitherReadNorReplacedNorRemoved) {
  fs::create_directory(root_ / "docs" / "rec.hl1");
  EXPECT_EQ(files().read("rec.hl1"), std::nullopt);
  EXPECT_FALSE(files().exists("rec.hl1"));
  // The name is valid but taken by a folder, so the write must fail and clean up after itself.
  EXPECT_FALSE(files().write("rec.hl1", "x"));
  EXPECT_FALSE(files().remove("rec.hl1"));
  EXPECT_TRUE(fs::is_directory(root_ / "docs" / "rec.hl1"));
  EXPECT_EQ(listing(), std::set<std::string>{"rec.hl1"}) << "no temporary may stay behind";
}

TEST_F(FilesTest, ReadTellsMissingFromUnreadableAndNeverWaitsOnAFifo) {
  using Found = plat::Files::Found;
  const fs::path dir = root_ / "docs";
  ASSERT_TRUE(files().write("text.hl1", "abcd"));
  fs::create_directory(dir / "dir.hl1");
  // Opening a fifo for reading normally blocks until a writer comes, and none ever does here. A
  // reader that simply opened it would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo.hl1").c_str(), 0644), 0);
  // The link leads to the same fifo, so judging the name by the link alone would not be enough.
  fs::create_symlink(dir / "fifo.hl1", dir / "link.hl1");
  struct Case {
    const char* name;
    std::size_t limit;
    Found found;
  };
  // The limit is inclusive: four bytes fit a limit of 4 and are unreadable at 3, with no partial
  // text given. A refused name counts as missing, like a file that is not there.
  const Case cases[] = {
      {"text.hl1", 4, Found::Text},       {"text.hl1", 3, Found::Unreadable},
      {"none.hl1", 4, Found::Missing},    {"dir.hl1", 4, Found::Unreadable},
      {"fifo.hl1", 4, Found::Unreadable}, {"link.hl1", 4, Found::Unreadable},
      {"../x", 4, Found::Missing},
  };
  for (const Case& c : cases) {
    const auto r = files().readFile(c.name, c.limit);
    EXPECT_EQ(r.found, c.found) << c.name << " limit " << c.limit;
    EXPECT_EQ(r.text, c.found == Found::Text ? "abcd" : "") << c.name;
  }
  EXPECT_EQ(files().read("fifo.hl1"), std::nullopt);
  EXPECT_EQ(files().read("text.hl1"), "abcd") << "no limit unless one is asked for";
}

TEST_F(FilesTest, KeepAsideFreesTheNameAndKeepsEveryEarlierCopy) {
  const fs::path dir = root_ / "docs";
  ASSERT_TRUE(files().write("rec.hl1", "first"));
  EXPECT_EQ(files().keepAside("rec.hl1"), "rec.hl1.bad");
  ASSERT_TRUE(files().write("rec.hl1", "second"));
  EXPECT_EQ(files().keepAside("rec.hl1"), "rec.hl1.bad.1");
  // The name itself is free by now, so this call only stores the given text. Copies take the first
  // free name, .bad, then .bad.1, then .bad.2, and none is ever overwritten.
  EXPECT_EQ(files().writeAside("rec.hl1", "third"), "rec.hl1.bad.2");
  EXPECT_EQ(files().read("rec.hl1.bad"), "first");
  EXPECT_EQ(files().read("rec.hl1.bad.1"), "second");
  EXPECT_EQ(files().read("rec.hl1.bad.2"), "third");
  EXPECT_EQ(listing(), (std::set<std::string>{"rec.hl1.bad", "rec.hl1.bad.1", "rec.hl1.bad.2"}));

  // A folder in a record's place beside a file copy: a rename onto the file would fail, and
  // the record could never be saved again.
  fs::create_directory(dir / "dir.hl1");
  // With a file inside, the folder is not empty, and it has to move as a whole.
  writeFileIn(dir / "dir.hl1", "inside");
  ASSERT_TRUE(files().write("dir.hl1.bad", "old"));
  EXPECT_EQ(files().keepAside("dir.hl1"), "dir.hl1.bad.1");
  EXPECT_TRUE(fs::is_directory(dir / "dir.hl1.bad.1"));
  EXPECT_EQ(files().read("dir.hl1.bad"), "old");
  EXPECT_FALSE(fs::exists(dir / "dir.hl1"));
  EXPECT_TRUE(files().write("dir.hl1", "good")) << "the name is free again";

  // With nothing to move, or a refused name, the result is empty, so the caller can tell that no
  // copy was made.
  EXPECT_FALSE(files().keepAside("none.hl1"));
  EXPECT_FALSE(files().keepAside("../rec.hl1"));
}

TEST_F(FilesTest, FailedRemoveKeepsTheFile) {
  ASSERT_TRUE(files().write("best.score", "x"));
  // Only the remove step is made to fail, and the file must then stay whole and readable.
  files().setFaultHook(
      [](plat::FileOp op, const std::string&) { return op != plat::FileOp::Remove; });
  EXPECT_FALSE(files().remove("best.score"));
  EXPECT_EQ(files().read("best.score"), "x");
}

TEST(Md5Test, MatchesKnownDigestsInLowerCaseHex) {
  // The cases cover an empty text, a zero byte inside the text, and 1000 bytes, which fill fifteen
  // blocks of 64 and part of another, so the digest has to carry its state from block to block.
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
      {std::string(1000, 'x'), "398533d48111e9f664b1f64cb10c4b63"},
  };
  for (const auto& [text, digest] : cases) {
    EXPECT_EQ(plat::md5Hex(text), digest) << "for a text of " << text.size() << " bytes";
  }
}

}  // namespace
