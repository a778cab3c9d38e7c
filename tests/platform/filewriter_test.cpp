/*
 * Drives a writer that takes texts, saves and removals by name and brings them to disk, either
 * behind the caller or inline, while reads through it show the newest hand-over at once. A fault
 * hook on the files below it steers each test: it can hold the writer inside a step, fail a step
 * or throw. What the writer shows is then compared with what the files hold. Flushing with a limit
 * of zero leaves failed work pending for the next check, whereas a plain flush is used where
 * everything must have reached the disk.
 */
#include "platform/filewriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder and the files over it. The writers are locals of the test bodies,
// so they have ended before TearDown removes the folder.
class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vexil-writer-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the string has to be writable and root_ can be set
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    files_.emplace(root_);
    // The Sync step still reaches the fault hook with this off; later tests fail exactly that
    // step.
    files_->setDurable(false);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::optional<plat::Files> files_;
};

TEST_F(FileWriterTest, ReadsSeeTheNewestTextHandedOverAndFlushPutsItOnDisk) {
  // Hold the writer inside its first write, so that later ones are seen waiting.
  std::mutex gate;
  // Locked before the writer exists, so its thread blocks at the first rename. Up to the unlock
  // only EXPECT is used: an early return would end the writer, which is destroyed before this
  // lock, with its thread still stuck.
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
  // Two at most, since it is open how far the thread got before the texts were replaced: "first"
  // may already be in its rename, or may have given way to "third" as well.
  EXPECT_LE(renames.load(), 2) << "texts still waiting are replaced, not written in turn";
  EXPECT_EQ(writer.failures(), 0);
}

TEST_F(FileWriterTest, WritesLeftAtTheEndReachTheDiskAndFailuresAreCounted) {
  // A hook that returns false makes the step fail; here that hits just the write step of
  // bad.score.
  files_->setFaultHook([](plat::FileOp op, const std::string& name) {
    return !(op == plat::FileOp::Write && name == "bad.score");
  });
  {
    plat::FileWriter writer(*files_);
    writer.write("bad.score", "lost");
    writer.write("good.score", "kept");
    writer.flush(std::chrono::milliseconds(0));
    EXPECT_EQ(writer.failures(), 2) << "the write and its one retry";
    // Handed over after the flush, so only the writer's destructor can bring it to disk, and
    // bad.score, which goes on failing, must not keep it from doing so.
    writer.write("late.score", "kept too");
  }
  EXPECT_EQ(files_->read("good.score"), "kept");
  EXPECT_EQ(files_->read("late.score"), "kept too");
  EXPECT_FALSE(files_->exists("bad.score"));
}

}  // namespace

namespace {

// A save that writes two files, as a record and the digest record that guards it do.
plat::FileWriter::Save pair(const std::string& text, const std::string& also) {
  // The put may run after this function has returned, and again on a retry, so it holds its own
  // copies of the texts. The && stops it at the first failure: without rec.json, also.json is not
  // touched. alsoShows is what lets a read of also.json answer before the put has run.
  return {.text = text,
          .put =
              [text, also](plat::Files& f) {
                return f.write("rec.json", text) && f.write("also.json", also);
              },
          .alsoShows = {{"also.json", also}}};
}

}  // namespace

TEST_F(FileWriterTest, ASaveShowsEveryFileItWillWriteAndAFailedOneStaysTheRunsView) {
  std::mutex gate;
  std::unique_lock hold(gate);
  std::vector<std::string> failed;
  files_->setFaultHook([&](plat::FileOp op, const std::string& name) {
    // The lock lives only for this if statement; the writer waits for the gate once and then goes
    // on.
    if (op == plat::FileOp::Rename && name == "first.json") std::lock_guard wait(gate);
    return !(op == plat::FileOp::Write && name == "rec.json");
  });
  plat::FileWriter writer(*files_);
  writer.onFailure([&](const std::string& name) { failed.push_back(name); });
  writer.write("first.json", "holds the writer");
  writer.save("rec.json", pair("new", "also new"));
  EXPECT_EQ(writer.read("rec.json"), "new");
  EXPECT_EQ(writer.read("also.json"), "also new") << "a file the save writes too";
  EXPECT_TRUE(writer.exists("also.json"));
  // The save is still waiting with its own text for also.json, but this removal came later, so
  // reads must follow the removal.
  writer.remove("also.json");
  EXPECT_FALSE(writer.exists("also.json")) << "the newest hand-over has the last word";
  hold.unlock();
  writer.flush(std::chrono::milliseconds(0));
  EXPECT_EQ(failed, (std::vector<std::string>{"rec.json", "rec.json"})) << "and its retry";
  EXPECT_FALSE(files_->exists("rec.json"));
  EXPECT_EQ(writer.read("rec.json"), "new") << "the run's own view does not go back";
  // The disk holds no rec.json at this point, so this text can come only from the writer's own
  // view.
  const auto read = writer.readFile("rec.json", 1);
  EXPECT_EQ(read.found, plat::Files::Found::Text);
  EXPECT_EQ(read.text, "new");
  EXPECT_EQ(writer.failures(), 2);

  files_->setFaultHook(nullptr);
  // Takes the place of the failed save that is still pending, so "new" does not turn up on disk
  // afterwards.
  writer.save("rec.json", pair("newer", "also newer"));
  writer.flush();
  EXPECT_EQ(files_->read("rec.json"), "newer");
  EXPECT_EQ(files_->read("also.json"), "also newer");
  // Four things were handed over, but the failed save ran twice: first.json, rec.json two times,
  // the removal and the newer save make five.
  EXPECT_EQ(writer.done(), 5u);
}

// A hand-over that replaces one still waiting goes behind every other: the disk then ends as
// the reads said it would, even when a save in between writes the same file too.
TEST_F(FileWriterTest, AReplacedHandOverGoesBehindTheSavesHandedBeforeIt) {
  std::mutex gate;
  std::unique_lock hold(gate);
  files_->setFaultHook([&](plat::FileOp op, const std::string& name) {
    if (op == plat::FileOp::Rename && name == "first.json") std::lock_guard wait(gate);
    return true;
  });
  plat::FileWriter writer(*files_);
  writer.write("first.json", "holds the writer");
  writer.write("also.json", "old");
  writer.save("rec.json", pair("new", "also new"));
  // Had the removal taken over the waiting place of "old", ahead of the save, the save would have
  // created also.json again after it.
  writer.remove("also.json");
  EXPECT_FALSE(writer.exists("also.json"));
  hold.unlock();
  writer.flush();
  EXPECT_EQ(files_->read("rec.json"), "new");
  EXPECT_FALSE(files_->exists("also.json")) << "the removal came last, and stays last";
}

TEST_F(FileWriterTest, InlineWritesAreDoneWhenTheCallReturnsAndACrashReachesTheCaller) {
  struct Crash {};
  // Inline work runs in the calling thread. That is why write() can return its result, and why an
  // exception thrown in the hook can be caught here at all.
  plat::FileWriter writer(*files_, plat::FileWriter::Mode::Inline);
  EXPECT_TRUE(writer.write("a.json", "one"));
  EXPECT_EQ(files_->read("a.json"), "one");
  files_->setFaultHook([](plat::FileOp op, const std::string& name) {
    if (op == plat::FileOp::Rename && name == "b.json") throw Crash{};
    return !(op == plat::FileOp::Write && name == "a.json");
  });
  EXPECT_FALSE(writer.write("a.json", "two")) << "a failure is known at once";
  // The failed write leaves "one" on disk, yet the view moves on to "two", as it does for a write
  // done behind.
  EXPECT_EQ(writer.read("a.json"), "two");
  EXPECT_THROW(
      writer.save("b.json",
                  {.text = "x", .put = [](plat::Files& f) { return f.write("b.json", "x"); }}),
      Crash);
  files_->setFaultHook(nullptr);
  EXPECT_FALSE(files_->exists("b.json"));
}

namespace {

// A disk that fails the chosen steps until it is told to stop, as a full disk does until
// space is freed.
struct Flaky {
  std::mutex mutex;
  // The sense is the reverse of the hook's: true here means the step fails. An empty function lets
  // every step through.
  std::function<bool(plat::FileOp, const std::string&)> fails;
  std::vector<std::string> renamed;  // in the order the files reached the disk
  plat::Files::FaultHook hook() {
    return [this](plat::FileOp op, const std::string& name) {
      std::lock_guard lock(mutex);
      if (fails && fails(op, name)) return false;
      if (op == plat::FileOp::Rename) renamed.push_back(name);
      return true;
    };
  }
  void clear() {
    std::lock_guard lock(mutex);
    fails = nullptr;
  }
};

}  // namespace

TEST_F(FileWriterTest, AFailedWriteIsWrittenAgainAtTheNextHandOverInItsOrder) {
  Flaky disk;
  disk.fails = [](plat::FileOp op, const std::string& name) {
    // A failed sync stops the write before its rename, so a.json does not appear under its own
    // name.
    return op == plat::FileOp::Sync && name == "a.json";
  };
  files_->setFaultHook(disk.hook());
  plat::FileWriter writer(*files_);
  int recovered = 0;
  writer.onRecovery([&] { ++recovered; });
  writer.write("a.json", "shown");
  writer.flush(std::chrono::milliseconds(0));
  EXPECT_EQ(writer.pending(), 1u);
  EXPECT_EQ(writer.read("a.json"), "shown");
  EXPECT_FALSE(files_->exists("a.json"));
  disk.clear();
  // This hand-over sets off the retry of a.json, and the older text must reach the disk before the
  // new one.
  writer.write("b.json", "later");
  writer.flush(std::chrono::milliseconds(0));
  EXPECT_EQ(files_->read("a.json"), "shown");
  EXPECT_EQ(files_->read("b.json"), "later");
  EXPECT_EQ(disk.renamed, (std::vector<std::string>{"a.json", "b.json"})) << "order kept";
  EXPECT_EQ(writer.pending(), 0u);
  EXPECT_EQ(recovered, 1);
}

TEST_F(FileWriterTest, AFailedWriteIsWrittenAgainOnATimerWithNothingElseHandedOver) {
  Flaky disk;
  std::atomic<int> tries = 0;
  disk.fails = [&](plat::FileOp op, const std::string&) {
    // The counter rises only for OpenTemp, and only the first of those fails; the next attempt
    // gets through.
    return op == plat::FileOp::OpenTemp && ++tries == 1;
  };
  files_->setFaultHook(disk.hook());
  plat::FileWriter writer(*files_);
  writer.write("a.json", "shown");
  // Waits on the disk, not on a clock: the retry comes by itself or the test times out.
  while (!files_->exists("a.json")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(files_->read("a.json"), "shown");
  EXPECT_EQ(writer.pending(), 0u);
}

TEST_F(FileWriterTest, ANewerTextReplacesAFailedOneAndAFlushTriesUntilTheDiskWorks) {
  Flaky disk;
  std::atomic<int> failed = 0;
  disk.fails = [&](plat::FileOp op, const std::string&) {
    // Three renames fail in all, however they are split between "old" and "new", so the failure
    // count is exact while the split is left open.
    return op == plat::FileOp::Rename && ++failed <= 3;
  };
  files_->setFaultHook(disk.hook());
  plat::FileWriter writer(*files_);
  writer.write("a.json", "old");
  writer.flush(std::chrono::milliseconds(0));
  writer.write("a.json", "new");
  writer.flush();
  EXPECT_EQ(files_->read("a.json"), "new");
  EXPECT_EQ(disk.renamed, std::vector<std::string>{"a.json"}) << "the old text is never written";
  EXPECT_EQ(writer.failures(), 3);
}

TEST_F(FileWriterTest, ASaveThatSucceedsSupersedesWhatAnOlderFailedOneShowsInTheSameFile) {
  Flaky disk;
  disk.fails = [](plat::FileOp op, const std::string& name) {
    return op == plat::FileOp::Write && name == "rec.json";
  };
  files_->setFaultHook(disk.hook());
  plat::FileWriter writer(*files_);
  writer.save("rec.json", pair("rec", "also from rec"));
  writer.flush(std::chrono::milliseconds(0));
  // The failed save still shows "also from rec" for also.json. This one writes that file
  // successfully, so the view has to change to what is now on disk.
  writer.save("other.json", {.text = "other",
                             .put =
                                 [](plat::Files& f) {
                                   return f.write("other.json", "other") &&
                                          f.write("also.json", "also from other");
                                 },
                             .alsoShows = {{"also.json", "also from other"}}});
  writer.flush(std::chrono::milliseconds(0));
  EXPECT_EQ(writer.read("also.json"), "also from other");
  EXPECT_EQ(writer.read("rec.json"), "rec") << "still pending";
  disk.clear();
  // The retry of the older save runs last and writes both of its files, so also.json goes from
  // "also from other" back to "also from rec".
  writer.flush();
  EXPECT_EQ(files_->read("rec.json"), "rec");
  EXPECT_EQ(files_->read("also.json"), "also from rec") << "its put runs again, in full";
}

TEST_F(FileWriterTest, AWriteStillFailingAtTheEndLeavesTheOlderFileWhole) {
  ASSERT_TRUE(files_->write("a.json", "older"));
  Flaky disk;
  // Only the rename puts the new text in place of the old file, so a failure there has to leave
  // "older" complete.
  disk.fails = [](plat::FileOp op, const std::string&) { return op == plat::FileOp::Rename; };
  files_->setFaultHook(disk.hook());
  {
    plat::FileWriter writer(*files_);
    writer.write("a.json", "newer");
  }
  EXPECT_EQ(files_->read("a.json"), "older");
  EXPECT_FALSE(std::filesystem::exists(root_ / "a.json.tmp")) << "no temporary left";
}

// The page's store of its folder in the browser fails and succeeds below the writer: told as a
// failed write and a recovery are, once each way.
TEST_F(FileWriterTest, AStoreBelowThatFailsIsToldAndPendingUntilOneSucceeds) {
  plat::FileWriter writer(*files_, plat::FileWriter::Mode::Inline);
  std::vector<std::string> failed;
  int recovered = 0;
  writer.onFailure([&](const std::string& name) { failed.push_back(name); });
  writer.onRecovery([&] { ++recovered; });
  writer.storedBelow(true);
  EXPECT_EQ(recovered, 0) << "nothing had failed";
  writer.storedBelow(false);
  writer.storedBelow(false);
  EXPECT_EQ(failed.size(), 2u);
  // Two failures are told, but they stand for one state: pending is 1, not 2, and a single success
  // clears it.
  EXPECT_EQ(writer.pending(), 1u);
  writer.storedBelow(true);
  writer.storedBelow(true);
  EXPECT_EQ(recovered, 1);
  EXPECT_EQ(writer.pending(), 0u);
}

namespace {

// A text of three pieces, made as often as it is asked for.
plat::Files::Pieces threePieces(std::atomic<int>& made) {
  // Holds the counter by reference, so the counter must outlive the writer that keeps these
  // pieces. The three joined make {"a":[1,2]}, 11 characters.
  return [&made](const std::function<void(std::string_view)>& put) {
    ++made;
    for (const char* piece : {"{\"a\":", "[1,2", "]}"}) put(piece);
  };
}

}  // namespace

// A text written in pieces is the same to every reader as one handed over whole: reads while
// it waits, the disk once it is written, a failed write tried again, inline or behind.
TEST_F(FileWriterTest, ATextInPiecesIsSeenAndWrittenAsAWholeOne) {
  for (const auto mode : {plat::FileWriter::Mode::Behind, plat::FileWriter::Mode::Inline}) {
    SCOPED_TRACE(mode == plat::FileWriter::Mode::Inline ? "inline" : "behind");
    files_->remove("a.json");
    Flaky disk;
    disk.fails = [](plat::FileOp op, const std::string& name) {
      return op == plat::FileOp::Sync && name == "a.json";
    };
    files_->setFaultHook(disk.hook());
    std::atomic<int> made = 0;
    plat::FileWriter writer(*files_, mode);
    writer.writePieces("a.json", threePieces(made));
    writer.flush(std::chrono::milliseconds(0));
    EXPECT_FALSE(files_->exists("a.json"));
    EXPECT_EQ(writer.read("a.json"), "{\"a\":[1,2]}") << "a failed one is still the run's view";
    std::string pieces;
    EXPECT_EQ(writer.readPieces("a.json", 100, [&](std::string_view p) { pieces += p; }),
              plat::Files::Found::Text);
    EXPECT_EQ(pieces, "{\"a\":[1,2]}");
    disk.clear();
    // In Behind mode this gives the failed a.json its next chance; for Inline the test claims
    // nothing about a retry.
    writer.write("b.json", "later");
    writer.flush();
    if (mode == plat::FileWriter::Mode::Behind) {
      EXPECT_EQ(files_->read("a.json"), "{\"a\":[1,2]}") << "written again";
      EXPECT_EQ(writer.pending(), 0u);
    }
    // The pieces are produced anew when needed, for instance for the failed write and for its
    // retry, so the producer must give the same text each time.
    EXPECT_GE(made.load(), 2);
    // files_ lives on into the next round but disk does not, so the hook that points to it has to
    // go first.
    files_->setFaultHook(nullptr);
  }
  // Read in pieces from the disk, a file is what it holds; one past the limit is unreadable.
  ASSERT_TRUE(files_->write("c.json", std::string(200000, 'x')));
  std::size_t got = 0, calls = 0;
  // The limit is inclusive: 200000 bytes pass at a limit of 200000, while 199999 makes the same
  // file unreadable. More than one call shows that the text does not arrive in one block.
  EXPECT_EQ(
      files_->readPieces("c.json", 200000, [&](std::string_view p) { got += p.size(), ++calls; }),
      plat::Files::Found::Text);
  EXPECT_EQ(got, 200000u);
  EXPECT_GT(calls, 1u);
  EXPECT_EQ(files_->readPieces("c.json", 199999, [](std::string_view) {}),
            plat::Files::Found::Unreadable);
  EXPECT_EQ(files_->readPieces("none.json", 10, [](std::string_view) {}),
            plat::Files::Found::Missing);
}
