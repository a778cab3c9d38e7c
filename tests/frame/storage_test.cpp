/*
 * Runs the storage layer against real files in a temporary folder, and the record decoders and
 * digest checks as plain functions. The fixture holds one AppRun, which wires files, an inline
 * writer, digest state and storage together and captures console lines and calls to end the app.
 * Tests save and load through the storage, change files behind its back, and relaunch so that only
 * what is on disk carries over. Fault hooks make a chosen file step fail, or throw Crash as if the
 * process died there. Tests without the fixture feed JSON to the record types and compare what is
 * decoded, reported and written back.
 */
#include "frame/storage/storage.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/storage/records.h"
#include "platform/md5.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kProgress(vexil::kProgressFile);
const std::string kAchievement(vexil::kAchievementFile);
const std::string kSettings(vexil::kSettingsFile);
const std::string kDigest(vexil::kDigestFile);

// A crash of the process at a primitive step.
struct Crash {};

// One run of the app over a documents folder: its digest state, console and storage.
struct AppRun {
  // The callbacks capture this, so an AppRun must stay at one address; the fixture keeps it behind
  // a unique_ptr. Members are built in declaration order, so files comes before the writer that
  // takes it, and storage, which uses the writer and the digest state, comes last and is destroyed
  // first.
  explicit AppRun(const fs::path& dir)
      : files(dir),
        storage(
            writer, adt, [this](const std::string& line) { console.push_back(line); },
            [this] { ++ended; }) {}

  plat::Files files;
  // Inline, so that a save is on disk (or has crashed) when the call returns.
  plat::FileWriter writer{files, plat::FileWriter::Mode::Inline};
  // Shared with storage: tests set firstlaunch here to switch the comparing of digests on (1) or
  // off (0), and read back the digests that saves and loads leave.
  vexil::DigestState adt;
  std::vector<std::string> console;
  // A counter rather than a flag, so a test can tell one call from two.
  int ended = 0;
  vexil::Storage storage;
};

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place and creates the folder, so the pattern has
    // to be a writable string; afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "vexil-storage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    relaunch();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Ends this run and starts a new one over the same folder, as a new launch would.
  void relaunch() { app_ = std::make_unique<AppRun>(dir_); }
  // An empty folder and a new run, for one case of a table.
  void freshFolder() {
    // The old run is destroyed before its folder is deleted. The folder itself goes too, so the
    // new run's files have to bring it back.
    app_.reset();
    fs::remove_all(dir_);
    relaunch();
  }

  AppRun& app() { return *app_; }
  vexil::Storage& storage() { return app_->storage; }
  std::string text(const std::string& name) { return app_->files.read(name).value_or("<none>"); }
  // The digests the digest record holds; its check of itself must hold, and is left out.
  std::optional<json> digestRecord() {
    auto t = app_->files.read(kDigest);
    if (!t) return std::nullopt;
    // With exceptions turned off, bad text gives a discarded value instead of a throw. Such a
    // value contains nothing, so the expectation below fails, and the is_object test keeps erase
    // from being called on it.
    json j = json::parse(*t, nullptr, false);
    EXPECT_TRUE(j.contains("hashd") && vexil::digestRecordIntact(j)) << *t;
    if (j.is_object()) j.erase("hashd");
    return j;
  }

  // A set, because directory iteration has no defined order.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_;
  // relaunch builds the new run before the old one is released, so both exist for a moment over
  // the same folder; freshFolder avoids that by resetting first.
  std::unique_ptr<AppRun> app_;
};

// Taking the smaller of n and the size keeps the start iterator in range: asked for 2 lines of 1,
// it returns that 1.
std::vector<std::string> lastLines(const std::vector<std::string>& lines, std::size_t n) {
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

// Goes around the app's files and writer, so no fault hook runs and no digest is updated. The
// stream is a temporary, closed at the end of the statement, so the bytes can be read straight
// after.
void writeText(const fs::path& p, const std::string& t) {
  std::ofstream(p, std::ios::binary) << t;
}

// All other fields keep their defaults, so two such tables differ in the token count alone.
json progressWithTokens(int obtokens) {
  vexil::ProgressRecord p;
  p.obtokens = obtokens;
  return p.toJson();
}

json achievementsWithFirst(bool a1) {
  vexil::AchievementRecord a;
  a.a[0] = a1;
  return a.toJson();
}

TEST_F(StorageTest, SaveWritesEncodedTextAndDigestRecordOfIt) {
  const json table = progressWithTokens(7);
  std::vector<std::string> opened;  // each temporary opened
  // This hook only watches: returning true lets the step go ahead, returning false would make it
  // fail.
  app().files.setFaultHook([&](plat::FileOp op, const std::string& n) {
    if (op == plat::FileOp::OpenTemp) opened.push_back(n);
    return true;
  });
  ASSERT_TRUE(storage().saveTable(table, kProgress));
  EXPECT_EQ(opened, (std::vector<std::string>{kProgress, kDigest, kDigest}))
      << "the record, then the digest record twice (pending, then final)";
  const std::string written = text(kProgress);
  EXPECT_EQ(written, vexil::Storage::encode(table));
  EXPECT_EQ(app().adt.hashc, plat::md5Hex(written));
  EXPECT_EQ(app().adt.hashw, 0);
  // hasha is empty because no achievement record has been saved in this run.
  EXPECT_EQ(digestRecord(), (json{{"hasha", ""}, {"hashc", plat::md5Hex(written)}}))
      << "a finished save must leave no pending digest";
}

TEST_F(StorageTest, SettingsSaveRewritesDigestRecordWithUnchangedDigests) {
  storage().resetprogress();
  const auto before = app().adt;
  // Removing the file proves that the settings save writes it afresh; the one left by the reset
  // would otherwise satisfy the last check by itself.
  ASSERT_TRUE(app().files.remove(kDigest));
  ASSERT_TRUE(storage().saveTable({{"soundon", false}}, kSettings));
  EXPECT_EQ(text(kSettings), R"({"soundon":false})");
  EXPECT_EQ(app().adt.hashc, before.hashc);
  EXPECT_EQ(app().adt.hasha, before.hasha);
  EXPECT_EQ(digestRecord(), (json{{"hasha", before.hasha}, {"hashc", before.hashc}}));
}

TEST_F(StorageTest, PlainSaveLeavesDigestRecordAlone) {
  // The folder starts empty, so a digest record found afterwards could only come from this call.
  // saveTable on the same file would have written one.
  ASSERT_TRUE(storage().plainSave({{"compd13", true}}, kSettings));
  EXPECT_EQ(text(kSettings), R"({"compd13":true})");
  EXPECT_FALSE(app().files.exists(kDigest)) << "the plain save must do no digest work";
}

TEST_F(StorageTest, ResetprogressLeavesDigestsOfTheTwoDefaultTexts) {
  storage().resetprogress();
  const std::string progress = text(kProgress);
  const std::string achievements = text(kAchievement);
  EXPECT_EQ(progress, vexil::Storage::encode(vexil::ProgressRecord{}.toJson()));
  EXPECT_EQ(achievements, vexil::Storage::encode(vexil::AchievementRecord{}.toJson()));
  // A newly made progress record carries a direction, while one decoded without the field has
  // none; the reset must write the former.
  EXPECT_NE(progress.find(R"("direction":"rtl")"), std::string::npos) << progress;
  EXPECT_EQ(achievements.find("hs"), std::string::npos) << "reset writes no hs: " << achievements;
  EXPECT_EQ(digestRecord(),
            (json{{"hasha", plat::md5Hex(achievements)}, {"hashc", plat::md5Hex(progress)}}));
}

// The record's own write fails at each of its steps: false, nothing on disk changes, and the
// run goes on with what it saved, so that loading it again is no edit.
TEST_F(StorageTest, FailedRecordWriteLeavesEverythingAsItWas) {
  for (const std::string& name : {kProgress, kAchievement, kSettings}) {
    for (plat::FileOp failing :
         {plat::FileOp::OpenTemp, plat::FileOp::Write, plat::FileOp::Sync, plat::FileOp::Rename}) {
      SCOPED_TRACE(name + ", failing step " + std::to_string(static_cast<int>(failing)));
      // The last round's hook refers to that round's loop variables and would also make the
      // reset's own writes fail, so it goes before anything else happens.
      app().files.setFaultHook(nullptr);
      storage().resetprogress();
      ASSERT_TRUE(storage().saveTable({{"soundon", true}}, kSettings));
      const std::string record = text(name);
      const std::string digests = text(kDigest);
      // Fails one step of one file. Steps on the digest record still succeed, so if that record
      // changes, the save itself touched it.
      app().files.setFaultHook(
          [&](plat::FileOp op, const std::string& n) { return !(n == name && op == failing); });
      const json table = {{"soundon", false}, {"x", 1}};
      EXPECT_FALSE(storage().saveTable(table, name));
      EXPECT_EQ(text(name), record);
      EXPECT_EQ(text(kDigest), digests) << "the digest record must stay as it was";
      // Turns comparing on for the load below. That load returns the table of the failed save
      // although the disk still has the old text, so it must be served from what the run
      // remembers, and must not be taken for an outside change.
      app().adt.firstlaunch = 1;
      EXPECT_EQ(storage().loadTable(name), table);
      EXPECT_EQ(app().ended, 0) << "the run's own save read back as an edit";
      app().adt.firstlaunch = 0;
    }
  }
}

TEST_F(StorageTest, GuardedRecordIsNotReplacedWhenItsDigestCannotBeNamedFirst) {
  storage().resetprogress();
  const std::string record = text(kProgress);
  const std::string digests = text(kDigest);
  // The progress record's own temporary opens normally; the failure comes at the next stage, when
  // the digest record should name the new text. By then there is a staged file to clean up, which
  // the listing below looks for.
  app().files.setFaultHook([](plat::FileOp op, const std::string& n) {
    return !(n == kDigest && op == plat::FileOp::OpenTemp);
  });
  EXPECT_FALSE(storage().saveTable(progressWithTokens(3), kProgress));
  EXPECT_EQ(text(kProgress), record) << "a record without its digest on disk would read as cheated";
  EXPECT_EQ(text(kDigest), digests);
  EXPECT_EQ(listing(), (std::set<std::string>{kAchievement, kDigest, kProgress}))
      << "the staged record must be dropped";
}

TEST_F(StorageTest, FirstRunAdoptsAnOutsideChange) {
  storage().resetprogress();
  const std::string edited = vexil::Storage::encode(progressWithTokens(99999));
  // Written through files rather than storage, so the digest state still describes the text from
  // the reset. With firstlaunch at 0 the load takes the digest of what it finds instead of
  // comparing.
  ASSERT_TRUE(app().files.write(kProgress, edited));
  const auto table = storage().loadTable(kProgress);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ((*table)["obtokens"], 99999);
  EXPECT_EQ(app().console, std::vector<std::string>{"FILE READ"});
  EXPECT_EQ(app().adt.hashc, plat::md5Hex(edited)) << "the first run adopts the file as genuine";
  EXPECT_EQ(app().ended, 0);
}

TEST_F(StorageTest, VerifiedRunEndsTheAppOnAnOutsideChangeAndWritesNothingMore) {
  const std::pair<std::string, std::string> cases[] = {{kProgress, "CHKFTL READ"},
                                                       {kAchievement, "ACS READ"}};
  for (const auto& [name, readLine] : cases) {
    SCOPED_TRACE(name);
    freshFolder();
    storage().resetprogress();
    // From here loads compare. The first one matches the digests left by the reset, which shows
    // that the later refusal comes from the changed file alone.
    app().adt.firstlaunch = 1;
    EXPECT_TRUE(storage().loadTable(name).has_value());
    EXPECT_EQ(app().console, (std::vector<std::string>{readLine, "GOOD CITIZEN. ~load"}));

    // Valid JSON with a field of either record, so the load is refused for its digest and not for
    // its form.
    ASSERT_TRUE(app().files.write(name, R"({"a1":true,"obtokens":50000})"));
    app().console.clear();
    EXPECT_EQ(storage().loadTable(name), std::nullopt);
    EXPECT_EQ(app().console, (std::vector<std::string>{readLine, "YOU CHEATED. ~load"}));
    EXPECT_EQ(app().ended, 1) << "a mismatch must end the app";
    EXPECT_TRUE(storage().ended());

    // The state is captured after the app was told to end. Each storage call below must then
    // return false or none and leave files and counter untouched, even for files that are not
    // guarded.
    const auto before = listing();
    const std::string texts[] = {text(kProgress), text(kAchievement), text(kDigest)};
    EXPECT_FALSE(storage().saveTable(progressWithTokens(1), kProgress));
    EXPECT_FALSE(storage().saveTable({{"soundon", true}}, kSettings));
    EXPECT_FALSE(storage().plainSave({{"soundon", true}}, kSettings));
    storage().resetprogress();
    EXPECT_EQ(storage().loadTable(kDigest), std::nullopt);
    EXPECT_EQ(storage().loadTable(name), std::nullopt);
    EXPECT_EQ(listing(), before) << "an ending app must write nothing";
    EXPECT_EQ(text(kProgress), texts[0]);
    EXPECT_EQ(text(kAchievement), texts[1]);
    EXPECT_EQ(text(kDigest), texts[2]);
    EXPECT_EQ(app().ended, 1) << "the app is ended once";
  }
}

TEST_F(StorageTest, SettingsAndDigestLoadsNeverCompare) {
  for (int firstlaunch : {0, 1}) {
    SCOPED_TRACE("firstlaunch " + std::to_string(firstlaunch));
    freshFolder();
    // Digests that match no file: a comparison with firstlaunch at 1 would end the app, and
    // adopting with 0 would overwrite them. Both values must survive both rounds.
    app().adt = {"expected-c", "expected-a", 0, firstlaunch};
    ASSERT_TRUE(app().files.write(kSettings, R"({"soundon":true})"));
    ASSERT_TRUE(app().files.write(kDigest, R"({"hasha":"1","hashc":"2"})"));
    EXPECT_EQ(storage().loadTable(kSettings), (json{{"soundon", true}}));
    EXPECT_EQ(storage().loadTable(kDigest), (json{{"hasha", "1"}, {"hashc", "2"}}));
    EXPECT_EQ(app().console, std::vector<std::string>{}) << "no digest work, no console line";
    EXPECT_EQ(app().adt.hashc, "expected-c");
    EXPECT_EQ(app().adt.hasha, "expected-a");
    EXPECT_EQ(app().ended, 0);
  }
}

TEST_F(StorageTest, MissingRecordIsNoneWithoutAnyCheck) {
  // Comparing is on, so a missing file checked against the empty starting digests would count as a
  // mismatch and end the app.
  app().adt.firstlaunch = 1;
  for (const std::string& name : {kProgress, kAchievement, kSettings, kDigest}) {
    EXPECT_EQ(storage().loadTable(name), std::nullopt) << name;
  }
  EXPECT_EQ(app().console, std::vector<std::string>{});
  EXPECT_EQ(app().ended, 0);
}

TEST_F(StorageTest, UndecodableRecordIsMissingWithAConsoleLine) {
  // Covers empty and cut-off text, a trailing comma, valid JSON that is not an object, and two
  // objects in a row. A record must be exactly one object.
  const std::string texts[] = {"",      "{",  "not json",  R"({"obtokens":1,})",
                               "[1,2]", "42", R"("text")", "{}{}"};
  for (const std::string& name : {kProgress, kSettings}) {
    for (const std::string& t : texts) {
      SCOPED_TRACE(name + " holding '" + t + "'");
      freshFolder();
      ASSERT_TRUE(app().files.write(name, t));
      EXPECT_EQ(storage().loadTable(name), std::nullopt) << "expected none, as for a missing file";
      // Only the last two lines are compared, which leaves aside any line printed when the file
      // was read.
      EXPECT_EQ(
          lastLines(app().console, 2),
          (std::vector<std::string>{"BAD RECORD. ~load " + name, "KEPT AS " + name + ".bad"}));
      EXPECT_EQ(app().ended, 0);
    }
  }
}

// Whatever sits in a record's place, it is moved aside whole and nothing beside it changes.
TEST_F(StorageTest, UnreadableRecordIsKeptAsideAndCostsOnlyItself) {
  // put receives the full path of the record, where nothing exists at that moment, and creates the
  // bad entry there.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> put;
  };
  // Brackets match, so only the depth is wrong. At 200,000 characters it is far smaller than the
  // oversized case, which keeps the two limits apart.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  const Case cases[] = {
      {"truncated text", [](const fs::path& p) { writeText(p, R"({"obtokens":4)"); }},
      {"NUL bytes", [](const fs::path& p) { writeText(p, std::string(64, '\0')); }},
      {"deep nesting", [&](const fs::path& p) { writeText(p, nested); }},
      {"deep nesting in a field",
       [&](const fs::path& p) { writeText(p, R"({"obtokens":1,"x":)" + nested + "}"); }},
      {"over a megabyte",
       [](const fs::path& p) {
         // Well-formed JSON whose string alone fills the size limit; the 8 characters around it
         // push the file past the limit, so size is the sole reason to refuse it.
         writeText(p, R"({"x":")" + std::string(vexil::kMaxRecordBytes, 'a') + R"("})");
       }},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const std::string& name : {kProgress, kAchievement, kSettings}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " holding " + c.what);
      freshFolder();
      // All three records and the digest record exist before one is spoiled, so the test can show
      // that the other three keep their exact text.
      ASSERT_TRUE(storage().saveTable(progressWithTokens(5), kProgress));
      ASSERT_TRUE(storage().saveTable(achievementsWithFirst(true), kAchievement));
      ASSERT_TRUE(storage().plainSave(json{{"soundon", true}}, kSettings));
      std::map<std::string, std::string> before;
      for (const std::string& other : {kProgress, kAchievement, kSettings, kDigest})
        if (other != name) before[other] = text(other);
      // The name has to be free, since neither create_directory nor mkfifo replaces an existing
      // file.
      fs::remove(dir_ / name);
      c.put(dir_ / name);
      // The kind is noted without opening the entry. Reading a FIFO that has no writer would block
      // the test, so bytes are taken from regular files only; for the same reason the load has to
      // look at the kind before it reads.
      const auto kind = fs::symlink_status(dir_ / name).type();
      const auto bytes = fs::is_regular_file(dir_ / name) ? text(name) : "";
      // A new run forgets the tables saved above, so the load has to go to the disk.
      relaunch();

      const auto loaded = storage().load(name);
      EXPECT_EQ(loaded.table, std::nullopt);
      EXPECT_TRUE(loaded.unreadable);
      EXPECT_EQ(
          lastLines(app().console, 2),
          (std::vector<std::string>{"BAD RECORD. ~load " + name, "KEPT AS " + name + ".bad"}));
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / name))) << "the name is free again";
      EXPECT_EQ(fs::symlink_status(dir_ / (name + ".bad")).type(), kind);
      if (kind == fs::file_type::regular) {
        EXPECT_EQ(text(name + ".bad"), bytes);
      }
      for (const auto& [other, t] : before) EXPECT_EQ(text(other), t) << other;
      EXPECT_EQ(storage().load(name).unreadable, false) << "once aside, it is simply missing";
    }
  }
}

// Every name a copy could go to is taken: what could not be kept is not written over.
TEST_F(StorageTest, AnUnreadableRecordThatCannotBeMovedIsNeverSavedOver) {
  for (const std::string& name : {kProgress, kSettings, kDigest}) {
    SCOPED_TRACE(name);
    freshFolder();
    ASSERT_TRUE(storage().saveTable(progressWithTokens(5), kProgress));
    ASSERT_TRUE(storage().plainSave(json{{"soundon", true}}, kSettings));
    writeText(dir_ / name, "{ not a record");
    // Takes name.bad for n = 0, then name.bad.1 up to name.bad.999, which uses up the names the
    // storage would try.
    for (int n = 0; n < 1000; ++n)
      writeText(dir_ / (name + ".bad" + (n ? "." + std::to_string(n) : "")), "an older copy");
    relaunch();
    const auto digestBefore = text(kDigest);
    EXPECT_TRUE(storage().load(name).unreadable);
    EXPECT_EQ(
        lastLines(app().console, 2),
        (std::vector<std::string>{"BAD RECORD. ~load " + name,
                                  name + " cannot be moved aside; nothing is saved over it"}));
    // The progress record is guarded: with the digest record in the way it is not saved either.
    EXPECT_EQ(storage().saveTable(progressWithTokens(9), kProgress), name == kSettings);
    // Settings are not guarded and plainSave does no digest work, so the only thing that can stop
    // this save is a bad settings file itself.
    const bool settingsSaved = storage().plainSave(json{{"soundon", false}}, kSettings);
    EXPECT_EQ(settingsSaved, name != kSettings);
    // Succeeds even when the digest record is the blocked file: saveTable would rewrite that
    // record too, but for settings its failure does not count against the result.
    EXPECT_EQ(storage().saveTable(json{{"soundon", false}}, kSettings), name != kSettings);
    EXPECT_EQ(text(name), "{ not a record");
    if (name == kDigest) {
      EXPECT_EQ(text(kProgress).find("\"obtokens\":9"), std::string::npos);
      EXPECT_EQ(text(kDigest), digestBefore);
    }
    EXPECT_GE(app().writer.failures(), 1) << "told as failed saves";
  }
}

TEST(ParseRecordTest, TakesObjectsUpToTheDepthRecordsCanHold) {
  // The object is level 1 and the arrays add depth - 1 more: nest(3) gives {"a":[[1]]}. Calling it
  // with max and max + 1 therefore tests both sides of the limit.
  auto nest = [](int depth) {
    std::string t = R"({"a":)";
    for (int i = 1; i < depth; ++i) t += "[";
    t += "1";
    for (int i = 1; i < depth; ++i) t += "]";
    return t + "}";
  };
  const int max = vexil::kMaxRecordDepth;
  EXPECT_TRUE(vexil::parseRecord(nest(max)).has_value());
  EXPECT_FALSE(vexil::parseRecord(nest(max + 1)).has_value());
  // The text after the 100 brackets is an escaped quote, one more bracket, then the real closing
  // quote. A depth count that ended the string at the escaped quote would take that last bracket
  // for an array.
  EXPECT_TRUE(vexil::parseRecord(R"({"a":")" + std::string(100, '[') + R"(\"["})").has_value())
      << "brackets inside strings, an escaped quote among them, are text";
  // The fifth text closes brackets before it opens any, so a count that only sums up would go
  // below zero; the sixth is a good object with more text behind it.
  for (const char* t : {"[1]", "7", "", "{", "]]]][[[[{}", R"({"a":1}{)"})
    EXPECT_FALSE(vexil::parseRecord(t).has_value()) << t;
}

// Any single bit flipped in the digest record leaves progress and achievements accepted.
TEST_F(StorageTest, DamagedDigestRecordReadsAsAbsentNotAsAnEdit) {
  ASSERT_TRUE(storage().saveTable(progressWithTokens(42), kProgress));
  ASSERT_TRUE(storage().saveTable(achievementsWithFirst(true), kAchievement));
  const std::string good = text(kDigest);
  // Failures are collected so that one run names all the bits that matter, instead of stopping at
  // the first.
  std::vector<std::string> rejected;
  for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::string flipped = good;
    // Bit 11, for example, is bit 3 of byte 1. A flip may break the JSON or merely change a digit
    // inside a digest; the latter still parses, and only the record's check of itself can show it.
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    ASSERT_TRUE(app().files.write(kDigest, flipped));
    relaunch();
    const auto record = storage().loadTable(kDigest);
    for (const std::string& name : {kProgress, kAchievement}) {
      // isGenuine accepts a record when there is no digest record, so a damaged one has to load as
      // none. If it were returned with a wrong digit, an untouched record would be refused.
      if (!vexil::isGenuine(record, name, text(name))) {
        rejected.push_back(name + " at bit " + std::to_string(bit));
      }
    }
  }
  EXPECT_EQ(rejected, std::vector<std::string>{});
}

TEST_F(StorageTest, EditOfAGuardedRecordIsStillCaughtAndOlderDigestRecordsStillWork) {
  ASSERT_TRUE(storage().saveTable(progressWithTokens(42), kProgress));
  ASSERT_TRUE(digestRecord().has_value());
  // The digest record stays intact and names the old text, so this is a real mismatch, unlike the
  // damaged digest record of the test before.
  ASSERT_TRUE(app().files.write(kProgress, progressWithTokens(9000).dump()));
  EXPECT_FALSE(vexil::isGenuine(storage().loadTable(kDigest), kProgress, text(kProgress)));

  // As an older version wrote it: no check of its own.
  const std::string older = json{{"hasha", "x"}, {"hashc", plat::md5Hex(text(kProgress))}}.dump();
  // Without a hashd field there is nothing to check the record against, so it is accepted as it
  // stands, and its digests still count: the matching one passes and "x" does not.
  ASSERT_TRUE(app().files.write(kDigest, older));
  relaunch();
  const auto record = storage().loadTable(kDigest);
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(vexil::isGenuine(record, kProgress, text(kProgress)));
  EXPECT_FALSE(vexil::isGenuine(record, kAchievement, "{}"));
}

TEST(IsGenuineTest, AcceptsHeldOrPendingDigestOfTheRightRecord) {
  const std::string text = R"({"obtokens":3})";
  const std::string d = plat::md5Hex(text);
  struct Case {
    const char* what;
    std::optional<json> record;
    std::string name;
    bool genuine;
  };
  // Progress is matched against hashc or pendc, achievements against hasha or penda, and a digest
  // under the other record's fields never helps. No digest record at all means accepted, but one
  // that is present without a usable digest means refused. Files outside these two are accepted
  // whatever the record says.
  const Case cases[] = {
      {"no digest record", std::nullopt, kProgress, true},
      {"held digest", json{{"hashc", d}, {"hasha", "x"}}, kProgress, true},
      {"pending digest", json{{"hashc", "x"}, {"pendc", d}, {"hasha", "x"}}, kProgress, true},
      {"neither", json{{"hashc", "x"}, {"pendc", "y"}, {"hasha", d}}, kProgress, false},
      {"other record's pending", json{{"hashc", "x"}, {"penda", d}}, kProgress, false},
      {"achievement held", json{{"hashc", "x"}, {"hasha", d}}, kAchievement, true},
      {"achievement pending", json{{"hasha", "x"}, {"penda", d}}, kAchievement, true},
      {"achievement vs hashc", json{{"hashc", d}, {"pendc", d}, {"hasha", "x"}}, kAchievement,
       false},
      {"digest field missing", json::object(), kProgress, false},
      {"digest of wrong type", json{{"hashc", 5}}, kProgress, false},
      {"record not an object", json::array({d}), kProgress, false},
      {"upper-case digest", json{{"hashc", "ABC"}}, kProgress, false},
      {"unguarded file", json{{"hashc", "x"}}, kSettings, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vexil::isGenuine(c.record, c.name, text), c.genuine) << c.what;
  }
}

// The process dies before each primitive step of a guarded save in turn; at the next launch
// the record must be the old text or the new, and the digest record must vouch for it.
TEST_F(StorageTest, CrashAtAnyStepOfAGuardedSaveLeavesAPairTheLaunchAccepts) {
  struct Case {
    std::string name, other;
    json before, after;
  };
  const Case cases[] = {
      {kProgress, kAchievement, progressWithTokens(5), progressWithTokens(6)},
      {kAchievement, kProgress, achievementsWithFirst(false), achievementsWithFirst(true)},
  };
  for (const Case& c : cases) {
    bool sawOld = false, sawNew = false;
    // k has no fixed end: it grows until the save completes without reaching step k, so the test
    // adapts when the number of steps changes. The limit of 100 only stops an endless loop.
    for (int k = 0;; ++k) {
      ASSERT_LT(k, 100) << "the save never got past the crash points";
      SCOPED_TRACE(c.name + ", crash before step " + std::to_string(k));
      freshFolder();
      storage().resetprogress();
      ASSERT_TRUE(storage().saveTable(c.before, c.name));
      const std::string oldText = text(c.name);
      const std::string otherText = text(c.other);
      const std::string newText = vexil::Storage::encode(c.after);
      int step = 0;
      // Installed after the setup saves, so step 0 is the first step of the save under test. Steps
      // are counted over both files, the record and the digest record. The throw leaves saveTable
      // directly because the writer works inline.
      app().files.setFaultHook([&](plat::FileOp, const std::string&) {
        if (step++ == k) throw Crash{};
        return true;
      });
      bool crashed = false;
      try {
        storage().saveTable(c.after, c.name);
      } catch (const Crash&) {
        crashed = true;
      }

      relaunch();
      const std::string now = text(c.name);
      ASSERT_TRUE(now == oldText || now == newText) << "torn record: " << now;
      sawOld = sawOld || now == oldText;
      sawNew = sawNew || now == newText;
      EXPECT_EQ(text(c.other), otherText);
      const auto digests = storage().loadTable(kDigest);
      ASSERT_TRUE(digests.has_value()) << "the digest record must survive the crash";
      // Between the two digest writes the record on disk may be old or new. The held digest covers
      // the old text and the pending one the new, so either must be accepted.
      EXPECT_TRUE(vexil::isGenuine(digests, c.name, now))
          << "the launch would wipe the player; digest record " << text(kDigest);
      EXPECT_TRUE(vexil::isGenuine(digests, c.other, otherText)) << text(kDigest);

      // The launch adopts both records and its next save leaves plain digests of them.
      ASSERT_TRUE(storage().loadTable(c.name).has_value());
      ASSERT_TRUE(storage().loadTable(c.other).has_value());
      ASSERT_TRUE(storage().saveTable({{"soundon", true}}, kSettings));
      const std::string p = text(kProgress), a = text(kAchievement);
      EXPECT_EQ(digestRecord(), (json{{"hasha", plat::md5Hex(a)}, {"hashc", plat::md5Hex(p)}}));
      // Leaving here, after the checks, means the round that did not crash has been verified as
      // well.
      if (!crashed) break;
    }
    EXPECT_TRUE(sawOld && sawNew) << "crash points must fall both before and after the rename";
  }
}

TEST(ProgressRecordTest, RoundTripsAndKeepsUnknownFields) {
  // The eight tiers all differ and the flags are the opposite of their defaults, so a swapped or
  // skipped field shows up in the comparison. "future" stands for a field this code does not know.
  const json j = {
      {"obtokens", 12},     {"timetokens", 3},    {"timeplayed", 59},    {"ob1tier", 2},
      {"ob2tier", 3},       {"ob3tier", 4},       {"ob4tier", 1},        {"time1tier", 5},
      {"time2tier", 6},     {"time3tier", 7},     {"time4tier", 8},      {"colortheme", "doge"},
      {"gcopened", true},   {"gameplayed", true}, {"storeopened", true}, {"gamesplayed", 40},
      {"direction", "ltr"}, {"visitedstore", 1},  {"future", {{"x", 1}}}};
  const auto d = vexil::ProgressRecord::fromJson(j);
  EXPECT_EQ(d.replaced, std::vector<std::string>{});
  EXPECT_EQ(d.value.obtokens, 12);
  EXPECT_EQ(d.value.time4tier, 8);
  EXPECT_EQ(d.value.colortheme, "doge");
  EXPECT_TRUE(d.value.storeopened);
  EXPECT_EQ(d.value.direction, "ltr");
  EXPECT_EQ(d.value.toJson(), j) << "every field, and the unknown one, must be written back";
}

TEST(ProgressRecordTest, WrongTypesTakeDefaultsAndAreReported) {
  // 1.5 is refused because it is not whole; a whole number stored as 12.0 is accepted, as a later
  // test shows.
  const json wrong[] = {"5", 1.5, true, nullptr, json::array(), json::object()};
  for (const json& w : wrong) {
    SCOPED_TRACE("obtokens " + w.dump());
    const auto d = vexil::ProgressRecord::fromJson({{"obtokens", w}, {"ob1tier", 4}});
    EXPECT_EQ(d.value.obtokens, 0);
    EXPECT_EQ(d.value.ob1tier, 4);
    EXPECT_EQ(d.replaced, std::vector<std::string>{"obtokens"});
    EXPECT_EQ(d.value.toJson()["obtokens"], 0);
  }
  const auto d = vexil::ProgressRecord::fromJson(
      {{"colortheme", 1}, {"gcopened", 1}, {"direction", false}, {"gamesplayed", "2"}});
  // The order is that in which the decoder visits its fields, not that of the JSON object, whose
  // keys are sorted and would put direction second.
  EXPECT_EQ(d.replaced,
            (std::vector<std::string>{"colortheme", "gcopened", "gamesplayed", "direction"}));
  EXPECT_EQ(d.value.colortheme, "light");
  EXPECT_FALSE(d.value.gcopened);
  EXPECT_EQ(d.value.direction, std::nullopt) << "a bad direction must read as absent";
  EXPECT_FALSE(d.value.toJson().contains("direction"));
}

TEST(ProgressRecordTest, OutOfRangeTiersAndCountsAreClampedAndReported) {
  struct Case {
    const char* field;
    json stored;
    std::int64_t read;
  };
  const std::int64_t maxTier = vexil::kMaxTier, maxCount = vexil::kMaxCount;
  // Each value goes to the nearer end of its range: a tier of -1 becomes 1, a count of -5 becomes
  // 0. The largest unsigned 64-bit number must end at the top, though a plain cast to signed would
  // make it -1, and 1e300 fits no integer type, so the range has to be checked before converting.
  const Case cases[] = {
      {"ob1tier", -1, 1},
      {"ob1tier", 0, 1},
      {"ob1tier", 2147483647, maxTier},
      {"ob2tier", 1e300, maxTier},
      {"time4tier", -1e300, 1},
      {"ob3tier", 18446744073709551615u, maxTier},
      {"obtokens", 1e300, maxCount},
      {"obtokens", 9007199254740992.0, maxCount},
      {"timetokens", -3e10, 0},
      {"timeplayed", 9223372036854775807, maxCount},
      {"gamesplayed", 18446744073709551615u, maxCount},
      {"gamesplayed", -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.stored.dump());
    const auto d = vexil::ProgressRecord::fromJson({{c.field, c.stored}, {"ob4tier", 3}});
    EXPECT_EQ(d.value.toJson()[c.field], c.read);
    EXPECT_EQ(d.replaced, std::vector<std::string>{c.field});
    EXPECT_EQ(d.value.ob4tier, 3);
  }
  const auto edges = vexil::ProgressRecord::fromJson(
      {{"ob1tier", maxTier}, {"obtokens", maxCount}, {"timetokens", 0}, {"time1tier", 1}});
  EXPECT_EQ(edges.replaced, std::vector<std::string>{}) << "the ends themselves are valid";
  EXPECT_EQ(edges.value.ob1tier, maxTier);
  EXPECT_EQ(edges.value.obtokens, maxCount);
}

// Counts past the end of a 32-bit int are kept exactly, through the saved text, up to the top.
TEST(ProgressRecordTest, CountsRoundTripUpToTheTopAndAreClampedPastIt) {
  struct Case {
    const char* stored;  // as the record's text holds it
    std::int64_t read;
    bool reported;
  };
  // Stored as text so that the parser picks the number type: 30000000000.0 arrives as floating
  // point and must still be read as a whole count. 9007199254740991 is 2^53 - 1, the last value
  // kept as it is.
  const Case cases[] = {
      {"2147483647", 2147483647, false},
      {"2147483648", 2147483648, false},
      {"30000000000.0", 30000000000, false},
      {"9007199254740991", 9007199254740991, false},
      {"9007199254740997", vexil::kMaxCount, true},
      {"-1", 0, true},
  };
  for (const char* field : {"obtokens", "timetokens", "timeplayed", "gamesplayed"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(field) + " " + c.stored);
      const auto parsed =
          vexil::parseRecord(std::string(R"({")") + field + R"(":)" + c.stored + "}");
      ASSERT_TRUE(parsed.has_value());
      const auto d = vexil::ProgressRecord::fromJson(*parsed);
      EXPECT_EQ(d.replaced,
                c.reported ? std::vector<std::string>{field} : std::vector<std::string>{});
      const std::string saved = d.value.toJson().dump();
      // The clamped value is what gets saved, so the second read has nothing left to report, even
      // in the rows where the first one did.
      const auto again = vexil::ProgressRecord::fromJson(*vexil::parseRecord(saved));
      EXPECT_EQ(again.replaced, std::vector<std::string>{}) << saved;
      EXPECT_EQ(again.value.toJson()[field].get<std::int64_t>(), c.read) << saved;
    }
  }
}

TEST(ProgressRecordTest, AddCountStopsAtTheTop) {
  struct Case {
    std::int64_t count, amount, sum;
  };
  constexpr std::int64_t top = vexil::kMaxCount;
  // Rows three to five step across the limit: 30 added to top - 31 stops one short, added to top -
  // 30 lands exactly on it, and 2400 added to top - 1 is cut to it.
  const Case cases[] = {
      {0, 1, 1},
      {2147483647, 1, 2147483648},
      {top - 31, 30, top - 1},
      {top - 30, 30, top},
      {top - 1, 2400, top},
      {top, 1, top},
      {top, top, top},
      {5, 0, 5},
  };
  for (const Case& c : cases) {
    std::int64_t n = c.count;
    vexil::addCount(n, c.amount);
    EXPECT_EQ(n, c.sum) << c.count << " + " << c.amount;
  }
  // Signed overflow is an error in a constant expression, so this compiling at all proves that
  // addCount never forms the full sum, even for the largest possible amount.
  static_assert([] {
    std::int64_t n = top;
    vexil::addCount(n, std::numeric_limits<std::int64_t>::max());
    return n == top;
  }());
}

TEST(ProgressRecordTest, MissingFieldsTakeDefaultsSilentlyAndDirectionStaysAbsent) {
  const auto d = vexil::ProgressRecord::fromJson({{"obtokens", 12.0}, {"colortheme", "dark"}});
  EXPECT_EQ(d.replaced, std::vector<std::string>{}) << "12.0 is a whole number";
  EXPECT_EQ(d.value.obtokens, 12);
  EXPECT_EQ(d.value.ob3tier, 1);
  EXPECT_EQ(d.value.direction, std::nullopt) << "an older record has no direction";
  EXPECT_EQ(vexil::ProgressRecord{}.direction, "rtl");

  // Decoding something that is not an object gives the same record as an empty object, without
  // throwing.
  const auto notObject = vexil::ProgressRecord::fromJson(json::array({1, 2}));
  EXPECT_EQ(notObject.value.toJson(),
            vexil::ProgressRecord::fromJson(json::object()).value.toJson());
}

TEST(AchievementRecordTest, DecodesFlagsAndOptionalScore) {
  // Field names count from 1 and the arrays from 0: "a1" is a[0] and "g9" is g[8]. The number 1 is
  // not taken as true, so "a2" becomes false and is reported.
  const auto d = vexil::AchievementRecord::fromJson(
      {{"a1", true}, {"g9", true}, {"a2", 1}, {"hs", 1234.5}, {"note", "kept"}});
  EXPECT_TRUE(d.value.a[0]);
  EXPECT_TRUE(d.value.g[8]);
  EXPECT_FALSE(d.value.a[1]);
  EXPECT_EQ(d.replaced, std::vector<std::string>{"a2"});
  EXPECT_EQ(d.value.hs, 1234.5);
  const json out = d.value.toJson();
  EXPECT_EQ(out["a2"], false);
  EXPECT_EQ(out["note"], "kept");
  EXPECT_EQ(out.size(), 20u) << "18 flags, hs and the unknown field: " << out.dump();

  // hs has no default to fall back on: a bad value is reported, reads as absent and is left out of
  // the saved text.
  const auto bad = vexil::AchievementRecord::fromJson({{"hs", "high"}});
  EXPECT_EQ(bad.value.hs, std::nullopt);
  EXPECT_EQ(bad.replaced, std::vector<std::string>{"hs"});
  EXPECT_FALSE(bad.value.toJson().contains("hs"));
}

TEST(SettingsRecordTest, AbsentAndWrongFieldsStayAbsent) {
  const auto empty = vexil::SettingsRecord::fromJson(json::object());
  EXPECT_EQ(empty.value.soundon, std::nullopt);
  EXPECT_EQ(empty.value.toJson(), json::object());

  // Settings keep absent apart from false. compd13 is stored as false and written back, while the
  // bad soundon is dropped from the output instead of being replaced with a default as a progress
  // count would be.
  const auto d = vexil::SettingsRecord::fromJson(
      {{"rated13", true}, {"soundon", "yes"}, {"compd13", false}, {"extra", 1}});
  EXPECT_EQ(d.value.rated13, true);
  EXPECT_EQ(d.value.soundon, std::nullopt);
  EXPECT_EQ(d.value.compd13, false);
  EXPECT_EQ(d.replaced, std::vector<std::string>{"soundon"});
  EXPECT_EQ(d.value.toJson(), (json{{"rated13", true}, {"compd13", false}, {"extra", 1}}));
}

}  // namespace
