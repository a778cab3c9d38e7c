/*
 * Drives a score table through its life on disk: rows are added in memory, a save hands them to a
 * background writer, and a later load reads the JSON file back. The fixture gives each test its
 * own folder, writer and fixed clock, so the tests compare exact text, row order and dates.
 * Because saving is deferred, a test flushes the writer before it looks at the folder. Much of the
 * rest feeds in files that are damaged, oddly laid out or refused by the disk, and checks which
 * rows survive, what is said on the console and where the old file is kept.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frame/storage/scores.h"
#include "platform/filewriter.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

constexpr std::int64_t kNow = 1781524800;  // 2026-06-15 12:00 UTC

// A documents folder, its writer and a table "best" over it, as the app opens it.
class ScoresTest : public ::testing::Test {
 protected:
  ScoresTest() { files.setDurable(false); }

  // The default name is set before the load because a file that reads well replaces it, while a
  // missing or unreadable one leaves "You" standing. Tables opened here share nothing but the
  // file. A table opened straight after a save, with no flush between, still sees the saved rows.
  ScoreTable open() {
    ScoreTable t("best", writer, [] { return kNow; });
    t.setDefaultName("You");
    t.load();
    return t;
  }
  // What is on the disk once the writer is done.
  std::optional<std::string> onDisk(const std::string& name) {
    // A save only reaches the disk when the writer gets to it, so without this flush the read
    // could return the previous file or none.
    writer.flush();
    return docs.read(name);
  }
  // A missing file or broken JSON throws here, which fails the test that asked.
  json fileJson() { return json::parse(onDisk("best.score").value()); }

  // The order of these three matters: the file layer takes the folder's path and the writer takes
  // the file layer. They are destroyed in reverse, so the writer goes while the folder still
  // exists.
  TempDir docs;
  plat::Files files{docs.path()};
  plat::FileWriter writer{files};
};

TEST_F(ScoresTest, FileHoldsTheTableAsWrittenSortedHighestFirst) {
  ScoreTable t = open();
  t.add(std::nullopt, 5, 100);
  t.add(std::nullopt, 20, 200);
  // Same value as the first row but added later, so it must stand after it: equal values are not
  // reordered by name or date.
  t.add(std::string("Ann"), 5, 300);
  t.add(std::nullopt, 0);  // no date: now
  t.save();
  const json expected = {{"name", "best"},
                         {"defaultName", "You"},
                         {"scores",
                          {{{"name", "You"}, {"value", 20}, {"date", 200}},
                           {{"name", "You"}, {"value", 5}, {"date", 100}},
                           {{"name", "Ann"}, {"value", 5}, {"date", 300}},
                           {{"name", "You"}, {"value", 0}, {"date", kNow}}}}};
  // JSON objects compare by content, so key order and spacing do not count here; the next check
  // compares the text byte for byte.
  EXPECT_EQ(fileJson(), expected);
  EXPECT_EQ(onDisk("best.score"), t.encode()) << "the file is the text encode() gives";

  ScoreTable again = open();
  ASSERT_EQ(again.rows().size(), 4u);
  EXPECT_EQ(again.encode(), t.encode()) << "a table read back writes the same text";
}

TEST_F(ScoresTest, RowsAreNeverTrimmedAndDuplicatesStay) {
  {
    // The inner scope ends this table, so the 250 rows the next one holds can only have come from
    // the file.
    ScoreTable t = open();
    // With all values equal, the date serves as the row's serial number and shows whether the
    // order was kept.
    for (int i = 0; i < 250; ++i) t.add(std::nullopt, 7, i);
    t.save();
  }
  ScoreTable t = open();
  t.add(std::nullopt, 7, 999);
  t.save();
  const json rows = fileJson()["scores"];
  ASSERT_EQ(rows.size(), 251u);
  // Equal values keep the order they came in.
  for (int i = 0; i < 250; ++i) EXPECT_EQ(rows[std::size_t(i)]["date"], i);
  EXPECT_EQ(rows[250]["date"], 999);
}

TEST_F(ScoresTest, UnsortedFileIsSortedOnReadAndOnSave) {
  docs.write("best.score", R"({"name":"best","defaultName":"You","scores":[
      {"name":"a","value":3,"date":1},{"name":"b","value":10.5,"date":2},
      {"name":"c","value":-4,"date":3},{"name":"d","value":10.5,"date":4}]})");
  ScoreTable t = open();
  std::vector<std::string> names;
  for (const ScoreRow& r : t.rows()) names.push_back(r.name);
  // The two rows of 10.5 tie and keep their file order, b before d; then come 3 and -4.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "a", "c"}));
  // A 4 belongs between the 10.5s and the 3, so the saved order shows that the new row was placed
  // by value and not appended.
  t.add(std::nullopt, 4, 5);
  t.save();
  std::vector<double> values;
  // The parsed file needs a name of its own: looping over a part of a temporary would leave the
  // loop reading a destroyed object.
  const json j = fileJson();
  for (const json& r : j["scores"]) values.push_back(r["value"]);
  EXPECT_EQ(values, (std::vector<double>{10.5, 10.5, 4, 3, -4}));
}

TEST_F(ScoresTest, OptionalKeysOfTheFile) {
  docs.write("best.score",
             R"({"name":"best","defaultName":"Player","maxNameLength":12,"maxScoreLength":8,
                 "defaultScore":3,"scores":[]})");
  ScoreTable t = open();
  EXPECT_EQ(t.defaultName(), "Player") << "the file's default name replaces the table's";
  t.add(std::nullopt, 1, 1);
  t.save();
  const json j = fileJson();
  EXPECT_EQ(j["maxNameLength"], 12);
  EXPECT_EQ(j["maxScoreLength"], 8);
  EXPECT_FALSE(j.contains("defaultScore")) << "defaultScore is not read back";
  EXPECT_EQ(j["scores"][0]["name"], "Player");

  // A file naming no default leaves none: a row added without a name has empty text.
  docs.write("best.score", R"({"name":"best","scores":[]})");
  // The missing key wins over the "You" that open() sets before loading.
  ScoreTable bare = open();
  EXPECT_FALSE(bare.defaultName().has_value());
  bare.add(std::nullopt, 1, 1);
  bare.save();
  EXPECT_FALSE(fileJson().contains("defaultName"));
  EXPECT_EQ(fileJson()["scores"][0]["name"], "");
}

// The game's own compact layout is read by a quick reader of its own; the same table laid out
// in any other way goes through the general one. Both must give the same table.
TEST_F(ScoresTest, AnyLayoutOfTheSameTableReadsTheSame) {
  // The last four texts depart from the layout encode() writes: a fractional date, a value ahead
  // of the name, the scores ahead of the table's name, and a space after the end. The third keeps
  // to the layout but holds numbers at and beyond the 64-bit limits.
  const char* texts[] = {
      R"({"name":"best","defaultName":"You","scores":[]})",
      R"({"name":"best","scores":[{"name":"You","value":12,"date":1781524800}]})",
      R"({"name":"best","defaultName":"You","maxNameLength":12.5,"maxScoreLength":-3,"scores":[)"
      R"({"name":"a","value":10.5,"date":-5},{"name":"b","value":-0,"date":0},)"
      R"({"name":"c","value":1e3,"date":9223372036854775807},)"
      R"({"name":"d","value":18446744073709551615,"date":2},)"
      R"({"name":"e","value":123456789012345678901234567890,"date":3},)"
      R"({"name":"f","value":-9223372036854775808,"date":4},)"
      R"({"name":"g","value":0.1E-2,"date":5}]})",
      R"({"name":"best","scores":[{"name":"x","value":1,"date":1.5}]})",
      R"({"name":"best","scores":[{"value":1,"name":"x","date":2}]})",
      R"({"scores":[{"name":"x","value":1,"date":2}],"name":"best"})",
      R"({"name":"best","scores":[{"name":"x","value":1,"date":2}]} )",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    docs.write("best.score", text);
    ScoreTable compact = open();
    // Besides adding line breaks and indentation, dump() writes the keys in alphabetical order, so
    // this copy differs from the compact layout in key order too.
    docs.write("best.score", json::parse(text).dump(2));
    ScoreTable spaced = open();
    EXPECT_EQ(compact.encode(), spaced.encode());
    EXPECT_EQ(compact.defaultName(), spaced.defaultName());
    ASSERT_EQ(compact.rows().size(), spaced.rows().size());
    // Two tables that both failed to load would be equal as well; the row count from an
    // independent parse rules that out.
    EXPECT_EQ(compact.rows().size(), json::parse(text)["scores"].size());
    for (std::size_t i = 0; i < compact.rows().size(); ++i) {
      EXPECT_EQ(compact.rows()[i].name, spaced.rows()[i].name);
      EXPECT_EQ(compact.rows()[i].value, spaced.rows()[i].value);
      EXPECT_EQ(compact.rows()[i].date, spaced.rows()[i].date);
    }
  }
  // Texts the quick reader refuses and the general one finds no table in.
  for (const char* text : {R"({"name":"best","scores":[{"name":"x","value":01,"date":2}]})",
                           R"({"name":"best","scores":[{"name":"x","value":1,"date":2},]})",
                           R"({"name":"best","scores":[{"name":"x","value":1,"date":2}]}x)"}) {
    SCOPED_TRACE(text);
    // With the last pass's copy still there, the new one would go to a numbered name and the check
    // below would read the old text.
    std::filesystem::remove(docs.path() / "best.score.bad");
    docs.write("best.score", text);
    ScoreTable t = open();
    t.add(std::nullopt, 1, 1);
    t.save();
    EXPECT_EQ(onDisk("best.score.bad"), text);
  }
}

// The game's own text is read as it comes off the disk, in pieces of 64 KiB: wherever a
// piece ends, in a key, a name, a number or between rows, the table reads the same. A long
// name moves the end of the first piece through the header or through the rows.
TEST_F(ScoresTest, ALongFileReadsTheSameWhereverItsPiecesEnd) {
  // The first name is made of characters that also end rows, fields and lists, so a reader that
  // looks for them without minding the quotes would cut the row short.
  const std::string rows =
      R"({"name":"a}b,c:]","value":12.5,"date":-3},{"name":"You","value":7,"date":1781524800},)"
      R"({"name":"","value":-0.25,"date":17}]})";
  for (const bool inHeader : {true, false}) {
    // With the long name in a row, 95 bytes stand before it. At n = 65435 it ends at byte 65530
    // and the 65536 mark falls inside the "value" key that follows; each smaller n moves the mark
    // one byte further along the rows. From n = 65293 down the whole text fits in one piece.
    for (std::size_t n = 65536 - 420; n < 65536 - 100; ++n) {
      const std::string pad(n, 'x');
      const std::string text = R"({"name":"best","defaultName":")" + (inHeader ? pad : "You") +
                               R"(","maxNameLength":12,"maxScoreLength":-3.5,"scores":[)" +
                               R"({"name":")" + (inHeader ? "long" : pad) +
                               R"(","value":1e+21,"date":1},)" + rows;
      docs.write("best.score", text);
      std::vector<std::string> said;
      ScoreTable t("best", writer, [] { return kNow; });
      t.setConsole([&](const std::string& l) { said.push_back(l); });
      t.load();
      // The text is already in the form encode() gives, down to 1e+21 and -3.5, so a single lost
      // or doubled byte shows. The assertions stop at the first of the 640 texts that fails.
      ASSERT_EQ(t.encode(), text) << "piece ends " << n << " in";
      ASSERT_EQ(t.rows().size(), 4u);
      ASSERT_EQ(t.rows()[1].name, "a}b,c:]");
      ASSERT_TRUE(said.empty()) << said.front();
    }
  }
}

TEST_F(ScoresTest, WholeValuesAreWrittenAsWholeNumbers) {
  ScoreTable t = open();
  for (double v : {700000.0, 3e6, 0.5, 1e20}) t.add(std::nullopt, v, 1);
  t.save();
  const std::string text = onDisk("best.score").value();
  // The comma after the whole numbers is part of the check: it rules out 700000.0 as well as an
  // exponent.
  for (const char* part :
       {R"("value":1e+20)", R"("value":3000000,)", R"("value":700000,)", R"("value":0.5,)"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

TEST_F(ScoresTest, NoFileLeavesTheTableAsItWas) {
  ScoreTable t("best", writer, [] { return kNow; });
  // This row must outlive the load. A missing file is no reason to clear the table, unlike an
  // unreadable one.
  t.add(std::string("x"), 9, 1);
  t.load();
  ASSERT_EQ(t.rows().size(), 1u);
  EXPECT_FALSE(onDisk("best.score").has_value()) << "loading writes nothing";
}

TEST_F(ScoresTest, UnreadableFileIsAnEmptyTableAndIsKeptAside) {
  // Three kinds of damage: text that is no JSON object with a list of scores, a header field of
  // the wrong type, and a list whose single row cannot be read. A bad row among good ones is
  // another matter and costs just that row.
  const char* bad[] = {
      "not json",
      "",
      R"([{"name":"You","value":1,"date":1}])",
      R"({"name":"best","scores":"none"})",
      R"({"name":"best","scores":[1]})",
      R"({"name":"best","scores":[{"name":7,"value":1,"date":1}]})",
      R"({"name":"best","scores":[{"name":"You","value":"1","date":1}]})",
      R"({"name":"best","scores":[{"name":"You","value":1,"date":"today"}]})",
      R"({"name":"best","scores":[{"name":"You","value":1}]})",
      R"({"name":"best","scores":[{"name":"You","value":1,"date":1e30}]})",
      R"({"name":"best","scores":[{"name":"You","value":true,"date":1}]})",
      R"({"name":5,"scores":[]})",
      R"({"name":"best","defaultName":[],"scores":[]})",
      R"({"name":"best","maxNameLength":"long","scores":[]})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::filesystem::remove(docs.path() / "best.score.bad");
    docs.write("best.score", text);
    ScoreTable t = open();
    EXPECT_TRUE(t.rows().empty());
    // Loading text that can be read but not understood leaves the file in place; the save is what
    // moves it aside before writing the new one.
    EXPECT_FALSE(onDisk("best.score.bad").has_value()) << "nothing moves before a save";
    t.add(std::nullopt, 42, 1);
    t.save();
    EXPECT_EQ(onDisk("best.score.bad"), text);
    const json j = fileJson();
    ASSERT_EQ(j["scores"].size(), 1u);
    EXPECT_EQ(j["scores"][0]["value"], 42);
    EXPECT_EQ(j["name"], "best");
    // An unreadable file does not take the default name away, whereas a readable file without one
    // does.
    EXPECT_EQ(j["defaultName"], "You");
  }
}

TEST_F(ScoresTest, NamesOfAnyTextAndOddNumbersStayReadable) {
  ScoreTable t = open();
  const std::string names[] = {"quote \" back \\ tab \t", "\xE6\xB8\xAC\xE8\xA9\xA6",
                               "bad \xFF\xFE"};
  for (const std::string& n : names) t.add(n, 1, 1);
  // The product overflows to infinity, which JSON cannot express. It is written as the largest
  // double, and so it still sorts first when read back.
  t.add(std::nullopt, 1e300 * 1e300, 2);  // infinity
  t.add(std::nullopt, 0.1, 3);
  t.add(std::nullopt, -0.0, 4);
  t.save();
  // Parsing without exceptions lets the next line show the whole text when it is not valid JSON.
  const json j = json::parse(onDisk("best.score").value(), nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << *onDisk("best.score");
  ScoreTable again = open();
  ASSERT_EQ(again.rows().size(), 6u);
  EXPECT_EQ(again.rows()[0].value, std::numeric_limits<double>::max());
  EXPECT_EQ(again.rows()[1].name, names[0]);
  EXPECT_EQ(again.rows()[2].name, names[1]);
  // Each of the two bytes that are not valid UTF-8 comes back as its own replacement character;
  // the readable part of the name is kept.
  EXPECT_EQ(again.rows()[3].name, "bad \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(again.rows()[4].value, 0.1);
}

TEST_F(ScoresTest, AFailedWriteIsSilentAndKeepsTheOldFile) {
  {
    ScoreTable t = open();
    t.add(std::nullopt, 1, 1);
    t.save();
  }
  const std::string before = onDisk("best.score").value();
  // The flag is shared with the hook because the fixture's writer can still call the hook after
  // this test's locals are gone, and atomic because it is changed here while the writer may be
  // reading it.
  auto full = std::make_shared<std::atomic<bool>>(true);
  files.setFaultHook([full](plat::FileOp op, const std::string& name) {
    // Returning false makes the operation fail. Other names and other operations go through, so
    // the failure is confined to writing the score file.
    return !(*full && name == "best.score" && op == plat::FileOp::Write);
  });
  ScoreTable t = open();
  t.add(std::nullopt, 2, 2);
  t.save();
  // The zero limit keeps the test from waiting on a write that is retried for as long as the hook
  // refuses it.
  writer.flush(std::chrono::milliseconds(0));
  // Read straight from the folder: onDisk() would flush again while the write is still being
  // refused.
  EXPECT_EQ(docs.read("best.score"), before);
  EXPECT_GE(writer.failures(), 1);
  *full = false;
  // No new save is made: the pending one is still held by the writer and goes through now that the
  // hook allows it.
  writer.flush();
  EXPECT_EQ(docs.read("best.score"), t.encode()) << "written again once the disk works";
}

TEST_F(ScoresTest, RemovedFileEmptiesTheTable) {
  ScoreTable t = open();
  t.add(std::nullopt, 3, 1);
  t.save();
  // This clears the rows in memory and also takes away the file that the save just before it asked
  // for, so a table opened later starts empty.
  t.removeFile();
  EXPECT_TRUE(t.rows().empty());
  EXPECT_FALSE(onDisk("best.score").has_value());
  EXPECT_TRUE(open().rows().empty());
}

TEST_F(ScoresTest, LeaderboardBest) {
  ScoreTable empty = open();
  ScoreTable some = open();
  some.add(std::nullopt, 12, 1);
  some.add(std::nullopt, 30, 1);
  // The flag decides first: the table holds a 30, yet the answer is 0.
  EXPECT_EQ(leaderboardBest(false, some), 0) << "before any game was played";
  EXPECT_EQ(leaderboardBest(true, empty), 0) << "no row";
  EXPECT_EQ(leaderboardBest(true, some), 30);
}

// What cannot even be read is moved aside at once, whole, beside any earlier copy, and the
// name is free for the next save.
TEST_F(ScoresTest, AFileThatCannotBeReadIsMovedAsideBeforeAnySave) {
  namespace fs = std::filesystem;
  const fs::path at = docs.path() / "best.score";
  struct Case {
    const char* what;
    std::function<void()> put;
    fs::file_type kind;
  };
  const Case cases[] = {
      {"a folder", [&] { fs::create_directory(at); }, fs::file_type::directory},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, fs::file_type::fifo},
      {"a symlink loop", [&] { fs::create_symlink("best.score", at); }, fs::file_type::symlink},
      {"a symlink to a device", [&] { fs::create_symlink("/dev/zero", at); },
       fs::file_type::symlink},
      {"over the size limit",
       [&] {
         docs.write("best.score", "{");
         // Growing the file puts it exactly one byte over the limit without the test having to
         // write that much text.
         fs::resize_file(at, kMaxScoreBytes + 1);
       },
       fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the last pass left may be a folder or a link; remove_all() deletes a folder with its
    // contents and a link itself, not what it points to.
    for (const char* old : {"best.score", "best.score.bad", "best.score.bad.1"})
      fs::remove_all(docs.path() / old);
    // This takes the first name for a kept copy, so the file has to go to best.score.bad.1 and
    // this text must stay untouched.
    docs.write("best.score.bad", "an earlier copy");
    c.put();
    std::vector<std::string> said;
    ScoreTable t("best", writer, [] { return kNow; });
    t.setConsole([&](const std::string& l) { said.push_back(l); });
    // A row from before the load shows that an unreadable file empties the table, which a missing
    // file does not do.
    t.add(std::nullopt, 7, 1);
    t.load();
    EXPECT_TRUE(t.rows().empty());
    EXPECT_EQ(said, (std::vector<std::string>{"BAD RECORD. ~load best.score",
                                              "KEPT AS best.score.bad.1"}));
    // The type is asked of the entry itself. Following the link would report the device, or fail
    // on the loop, instead of showing that the link was moved as it was.
    EXPECT_EQ(fs::symlink_status(docs.path() / "best.score.bad.1").type(), c.kind);
    EXPECT_EQ(onDisk("best.score.bad"), "an earlier copy");
    t.add(std::nullopt, 42, 1);
    t.save();
    EXPECT_EQ(fileJson()["scores"].size(), 1u);
  }
}

TEST_F(ScoresTest, AFileThatCannotBeMovedIsNeverSavedOver) {
  namespace fs = std::filesystem;
  fs::create_directory(docs.path() / "best.score");
  // Refusing the rename of the score file takes away the one way of getting the folder out of the
  // way.
  files.setFaultHook([](plat::FileOp op, const std::string& name) {
    return !(op == plat::FileOp::Rename && name == "best.score");
  });
  std::vector<std::string> said;
  ScoreTable t("best", writer, [] { return kNow; });
  t.setConsole([&](const std::string& l) { said.push_back(l); });
  t.load();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[1], "best.score cannot be moved aside; nothing is saved over it");
  t.add(std::nullopt, 42, 1);
  t.save();
  // A failed write is tried again and again; one try is enough to see it fail.
  writer.flush(std::chrono::milliseconds(0));
  EXPECT_GE(writer.failures(), 1) << "the save is told as failing";
  EXPECT_TRUE(fs::is_directory(docs.path() / "best.score"));
  EXPECT_EQ(t.rows().size(), 1u) << "the run keeps its rows";
  // Removing the file is held to the same rule as saving: the folder that could not be moved
  // stays.
  t.removeFile();
  writer.flush(std::chrono::milliseconds(0));
  EXPECT_TRUE(fs::is_directory(docs.path() / "best.score"));
}

// A number past a double's range is one unreadable row too, wherever it stands in the row.
TEST_F(ScoresTest, ANumberTooLargeToHoldCostsOnlyItsRow) {
  // A double ends near 1.8e308, a number of 309 digits, so 400 nines overflow without any
  // exponent.
  const std::string huge = std::string(400, '9');
  for (const std::string& row : std::vector<std::string>{
           R"({"name":"You","value":1e999,"date":2})", R"({"name":"You","value":-1e999,"date":2})",
           R"({"name":"You","value":)" + huge + R"(,"date":2})",
           R"({"name":"You","value":20,"date":1e999})"}) {
    SCOPED_TRACE(row);
    std::filesystem::remove(docs.path() / "best.score.bad");
    const std::string text =
        R"({"name":"best","defaultName":"You","scores":[{"name":"You","value":30,"date":3},)" +
        row + R"(,{"name":"Ann","value":10,"date":1}]})";
    docs.write("best.score", text);
    std::vector<std::string> said;
    ScoreTable t("best", writer, [] { return kNow; });
    t.setConsole([&](const std::string& l) { said.push_back(l); });
    t.load();
    ASSERT_EQ(t.rows().size(), 2u) << said.at(0);
    EXPECT_EQ(t.rows()[1].name, "Ann");
    EXPECT_EQ(said.at(0), "BAD ROWS 1 ~load best.score");
    // Nothing was added since the load; the save alone must still keep the original text, bad row
    // included.
    t.save();
    EXPECT_EQ(onDisk("best.score.bad"), text) << "kept whole, as it was";
  }
}

TEST_F(ScoresTest, ABadRowCostsOnlyItself) {
  const std::string text =
      R"({"name":"best","defaultName":"You","scores":[{"name":"You","value":30,"date":3},)"
      R"({"name":"You","value":"lots","date":2},{"name":"Ann","value":10,"date":1}]})";
  docs.write("best.score", text);
  std::vector<std::string> said;
  ScoreTable t("best", writer, [] { return kNow; });
  t.setConsole([&](const std::string& l) { said.push_back(l); });
  t.load();
  ASSERT_EQ(t.rows().size(), 2u);
  EXPECT_EQ(t.rows()[0].value, 30);
  EXPECT_EQ(t.rows()[1].name, "Ann");
  EXPECT_EQ(said, std::vector<std::string>{"BAD ROWS 1 ~load best.score"});
  // When a save makes the copy, the news comes from the writer and not from the table's console,
  // so both are collected in one list.
  writer.onNote([&](const std::string& l) { said.push_back(l); });
  docs.write("best.score.bad", "an earlier copy");
  t.save();
  EXPECT_EQ(onDisk("best.score.bad.1"), text) << "the whole text is kept for a look";
  EXPECT_EQ(said.back(), "KEPT AS best.score.bad.1") << "the copy is named as it is made";
  EXPECT_EQ(docs.read("best.score.bad"), "an earlier copy");
  EXPECT_EQ(fileJson()["scores"].size(), 2u);
  t.add(std::nullopt, 5, 4);
  t.save();
  writer.flush();
  // The first save already kept the damaged text and put a good file in its place, so the second
  // has nothing to keep and adds no message.
  EXPECT_FALSE(docs.read("best.score.bad.2")) << "kept aside once";
  EXPECT_EQ(said.size(), 2u);
  // The writer belongs to the fixture and outlives the list the callback refers to, so the
  // callback must go before the test ends.
  writer.onNote(nullptr);
}

// A save encodes behind the game from rows it shares with the table: a row added while that
// save still waits must not reach it.
TEST_F(ScoresTest, ASaveWritesTheRowsAsTheyWereWhenItWasHandedOver) {
  std::promise<void> release;
  // The hook is stored as a copyable function, and a plain future cannot be copied into it; a
  // shared one can.
  std::shared_future<void> released = release.get_future().share();
  files.setFaultHook([released](plat::FileOp op, const std::string& name) {
    if (op == plat::FileOp::OpenTemp && name == "other") released.wait();
    return true;
  });
  ScoreTable t = open();
  for (double v : {30.0, 20.0}) t.add(std::nullopt, v, 1);
  writer.write("other", std::string("x"));  // holds the writer until released
  // Queued behind the blocked write while the table holds 30 and 20. The 25 added next would land
  // between those two, so a save that looked at the live rows would write four.
  t.save();
  t.add(std::nullopt, 25, 2);
  t.add(std::nullopt, 10, 3);
  // This must come before fileJson(), whose flush would otherwise wait for a writer that is itself
  // waiting for this release.
  release.set_value();
  ASSERT_EQ(fileJson()["scores"].size(), 2u);
  EXPECT_EQ(t.rows().size(), 4u);
  EXPECT_EQ(t.rows()[1].value, 25);
  t.save();
  EXPECT_EQ(fileJson()["scores"].size(), 4u);
}

}  // namespace
}  // namespace vexil::testing
