// Records a disk or another program damaged: every launch over them goes on, and what was
// intact beside the damaged one is still there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kProgress = "chkftl2.hl1";
const std::string kAchievement = "acs.ac1";
const std::string kSettings = "sfxset.hl1";
const std::string kDigest = "cbadsdata.hl3";

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void writeText(const fs::path& p, const std::string& t) {
  std::ofstream(p, std::ios::binary) << t;
}

// A missing file gives a null value and unparsable text a discarded one, with no exception;
// neither is an object, so is_object() is false for both.
json readJson(const TempDir& d, const std::string& name) {
  auto t = d.read(name);
  return t ? json::parse(*t, nullptr, false) : json();
}

// Whether the damaged file must be found moved aside as NAME.bad after the launch.
enum class Aside { Yes, No, Either };

// One way to spoil a record. put is given the path the record should have, with nothing there yet,
// and must leave the damaged thing in its place.
struct Damage {
  std::string what;
  std::function<void(const fs::path&)> put;
  Aside aside;
};

// A returning player's folder: 42 tokens, the first achievement, the gift granted.
class BadFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The first launch has its own scope, so its harness is gone before the second one opens the
      // same folder.
      Harness h({.documents = &docs_});
      h.launch();
    }
    Harness h({.documents = &docs_});
    h.launch();
    h.app->data.obtokens = 42;
    ASSERT_TRUE(h.app->saveData());
    h.app->ac.a[0] = true;
    ASSERT_TRUE(h.app->saveAc());
    // The good texts are read back from disk just below, so the saves must have reached it first;
    // value() throws if a record is still missing.
    h.platform->writer().flush();
    for (const std::string& name : {kProgress, kAchievement, kSettings, kDigest})
      good_[name] = docs_.read(name).value();
  }

  const std::string& good(const std::string& name) { return good_.at(name); }

  // Launches over a copy of the folder with the named record damaged, and checks that the
  // launch ends on a screen with every other record's content kept.
  void launchOver(const std::string& name, const Damage& d) {
    SCOPED_TRACE(name + ": " + d.what);
    TempDir copy;
    // The named record is left out rather than overwritten later, because mkfifo fails on a path
    // that exists.
    for (const auto& [n, text] : good_)
      if (n != name) copy.write(n, text);
    d.put(copy.path() / name);

    Harness h({.documents = &copy});
    h.launch();
    const auto lines = h.console();
    // Damage must not be taken for cheating, in the progress or the achievement record.
    EXPECT_FALSE(has(lines, "YOU CHEATED.  ~chkftl"));
    EXPECT_FALSE(has(lines, "YOU CHEATED.  ~ac"));
    EXPECT_FALSE(h.exited());
    EXPECT_TRUE(h.scene() == "menu" || h.scene() == "com13") << h.scene();
    if (name != kProgress) {
      EXPECT_EQ(readJson(copy, kProgress)["obtokens"], 42);
    }
    if (name != kAchievement) {
      EXPECT_EQ(readJson(copy, kAchievement)["a1"], true);
    }

    // symlink_status looks at the entry without opening or following it, so a moved directory or
    // FIFO counts as well.
    const bool aside = fs::exists(fs::symlink_status(copy.path() / (name + ".bad")));
    if (d.aside != Aside::Either) {
      EXPECT_EQ(aside, d.aside == Aside::Yes);
    }
    if (aside) {
      EXPECT_TRUE(has(lines, "BAD RECORD. ~load " + name));
      // The launch may or may not have put a new record under the name, so an absent file passes
      // too. The size limit catches the 260 KB and 2 MB inputs if they still sit there.
      const auto here = copy.read(name);
      EXPECT_TRUE(!here || here->size() < 4096) << "a damaged record is never taken in whole";
    }
  }

  TempDir docs_;
  std::map<std::string, std::string> good_;
};

// Cuts run from an empty file to one byte short of the whole text, each with its own folder and
// launch, so the running time grows with the records' size.
TEST_F(BadFilesTest, EveryTruncationOfEveryRecord) {
  for (const std::string& name : {kProgress, kAchievement, kSettings, kDigest}) {
    const std::string text = good(name);
    for (std::size_t n = 0; n < text.size(); ++n) {
      launchOver(name, {"cut to " + std::to_string(n) + " bytes",
                        [&](const fs::path& p) { writeText(p, text.substr(0, n)); }, Aside::Yes});
    }
  }
}

TEST_F(BadFilesTest, GarbageAndThingsThatAreNotRecords) {
  // A reader that recursed once per bracket would need 130000 nested calls for this.
  const std::string nested = std::string(130000, '[') + std::string(130000, ']');
  for (const std::string& name : {kProgress, kAchievement, kSettings, kDigest}) {
    const std::string text = good(name);
    // The entries reach different stages of loading. The nested field and the 2 MB string are
    // well-formed JSON objects, so a check of syntax alone would let them in. A directory cannot
    // be read as a file, and opening a FIFO for reading with no writer blocks, so a launch that
    // did so plainly would hang here instead of failing.
    const Damage damages[] = {
        {"NUL bytes", [](const fs::path& p) { writeText(p, std::string(300, '\0')); }, Aside::Yes},
        {"a NUL inside",
         [&](const fs::path& p) {
           std::string t = text;
           t[t.size() / 2] = '\0';
           writeText(p, t);
         },
         Aside::Yes},
        {"260 KB of nested arrays", [&](const fs::path& p) { writeText(p, nested); }, Aside::Yes},
        {"nested arrays in a field",
         [&](const fs::path& p) { writeText(p, R"({"x":)" + nested + "}"); }, Aside::Yes},
        {"2 MB",
         [](const fs::path& p) { writeText(p, R"({"x":")" + std::string(2 << 20, 'a') + R"("})"); },
         Aside::Yes},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, Aside::Yes},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, Aside::Yes},
    };
    for (const Damage& d : damages) launchOver(name, d);
  }
}

// A flip may break the JSON or only change a value, as '0' (0x30) becomes '1' (0x31), so whether
// the file is moved aside is left open; the launch and the other records are what is checked.
TEST_F(BadFilesTest, EverySingleBitFlipOfTheDigestRecord) {
  const std::string text = good(kDigest);
  for (std::size_t bit = 0; bit < text.size() * 8; ++bit) {
    std::string t = text;
    // Bit 11, for example, is in byte 1 with the mask 1 << 3 = 8.
    t[bit / 8] = static_cast<char>(t[bit / 8] ^ (1 << (bit % 8)));
    launchOver(kDigest, {"bit " + std::to_string(bit) + " flipped",
                         [&](const fs::path& p) { writeText(p, t); }, Aside::Either});
  }
}

TEST_F(BadFilesTest, WrongTypesInTheUnguardedRecords) {
  const json wrong[] = {5, "x", nullptr, json::array(), json::object(), true};
  for (const std::string& name : {kSettings, kDigest}) {
    // Kept in a named variable because items() refers to it; called on a temporary, the loop would
    // walk a destroyed value.
    const json table = json::parse(good(name));
    for (const auto& [key, value] : table.items()) {
      for (const json& w : wrong) {
        // Putting back an equal value would be no damage. Where a field holds false, true is still
        // tried although its type is right.
        if (w == value) continue;
        json t = table;
        t[key] = w;
        launchOver(name, {key + " = " + w.dump(),
                          [&](const fs::path& p) { writeText(p, t.dump()); }, Aside::Either});
      }
    }
  }
}

// The best-score table and the local game service's record follow the records' rule: over
// any damage the launch goes on with the records intact, the console names the file, and the
// first save of it finds the old bytes kept aside whole and the name holding the new text.
TEST_F(BadFilesTest, DamagedBestScoresAndServiceRecordAreKeptAsideBeforeTheirSave) {
  const std::string nested = std::string(130000, '[') + std::string(130000, ']');
  const std::map<std::string, std::string> files = {
      {"best.score",
       R"({"name":"best","defaultName":"You","scores":[{"name":"You","value":120,"date":1}]})"},
      {"gameservice.json", R"({"scores":{"g":{"score":120,"date":1}},"achievements":[]})"}};
  for (const auto& [name, text] : files) {
    std::vector<Damage> damages;
    for (std::size_t n = 0; n < text.size(); n += 7) {
      // n is captured by copy because the lambda runs after this loop is over; text can be a
      // reference, as it lives in files.
      damages.push_back({"cut to " + std::to_string(n) + " bytes",
                         [&, n](const fs::path& p) { writeText(p, text.substr(0, n)); },
                         Aside::Yes});
    }
    damages.push_back(
        {"NUL bytes", [](const fs::path& p) { writeText(p, std::string(300, '\0')); }, Aside::Yes});
    damages.push_back({"nested arrays in a field",
                       [&](const fs::path& p) { writeText(p, R"({"scores":)" + nested + "}"); },
                       Aside::Yes});
    damages.push_back(
        {"2 MB cut short",
         [](const fs::path& p) { writeText(p, R"({"scores":")" + std::string(2 << 20, 'a')); },
         Aside::Yes});
    damages.push_back(
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, Aside::Yes});
    damages.push_back(
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, Aside::Yes});
    for (const Damage& d : damages) {
      SCOPED_TRACE(name + ": " + d.what);
      TempDir copy;
      for (const auto& [n, t] : good_) copy.write(n, t);
      for (const auto& [n, t] : files)
        if (n != name) copy.write(n, t);
      const fs::path at = copy.path() / name;
      d.put(at);
      // Taken before the launch, to compare with what ends up aside. Only a regular file is read:
      // a directory has no bytes to give, and reading the FIFO would block.
      const auto kind = fs::symlink_status(at).type();
      const auto bytes = kind == fs::file_type::regular ? copy.read(name) : std::nullopt;

      Harness h({.documents = &copy});
      h.launch();
      EXPECT_FALSE(h.exited());
      EXPECT_TRUE(h.scene() == "menu" || h.scene() == "com13") << h.scene();
      const auto lines = h.console();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(name) != std::string::npos;
      })) << "the console names the file";
      EXPECT_EQ(readJson(copy, kProgress)["obtokens"], 42);
      EXPECT_EQ(readJson(copy, kAchievement)["a1"], true);

      // The old file must be aside once the first save is done, so each record is made to save by
      // its own route: the score table directly, the service's through a request that sets a
      // score.
      if (name == "best.score") {
        h.app->best().add(std::nullopt, 5);
        h.app->best().save();
      } else {
        h.platform->gameService().request("setHighScore", {{"leaderboard", "g2"}, {"score", 5}},
                                          nullptr);
      }
      h.platform->writer().flush();
      EXPECT_TRUE(readJson(copy, name).is_object()) << "the name holds the new text";
      // The type is the only check on the moved entry for a directory or a FIFO, for which bytes
      // is empty.
      EXPECT_EQ(fs::symlink_status(copy.path() / (name + ".bad")).type(), kind);
      if (bytes) {
        // EXPECT_TRUE on == rather than EXPECT_EQ keeps a failure from printing 2 MB of text.
        EXPECT_TRUE(copy.read(name + ".bad") == bytes) << "kept whole";
      }
    }
  }
}

// When every name a copy could go to is taken, a launch over four unreadable records keeps
// each as it is instead of writing a new player's over them, and says so.
TEST_F(BadFilesTest, UnreadableRecordsThatCannotBeMovedAreNeverReplaced) {
  TempDir copy;
  const std::vector<std::string> names = {kProgress, kAchievement, kSettings, kDigest};
  for (const std::string& name : names) {
    writeText(copy.path() / name, good(name).substr(0, 9));
    // Takes the names .bad, .bad.1 and so on up to .bad.999; n = 0 adds no number.
    for (int n = 0; n < 1000; ++n)
      copy.write(name + ".bad" + (n ? "." + std::to_string(n) : ""), "an older copy");
  }
  Harness h({.documents = &copy});
  h.launch();
  h.wait(3000);
  // These saves are expected to fail, so the flush is given a limit of zero instead of waiting for
  // them to land.
  h.platform->writer().flush(std::chrono::milliseconds(0));
  const auto lines = h.console();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(copy.read(name), good(name).substr(0, 9)) << "left as it was";
    EXPECT_TRUE(has(lines, name + " cannot be moved aside; nothing is saved over it"));
  }
  EXPECT_GE(h.platform->writer().failures(), 1) << "the saves are told as failing";
}

TEST(BadScripts, NumbersOutOfRangeAreAnErrorNamingTheLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"alert 1e61", "\"1e61\" is out of range"},
      {"alert -1e61", "\"-1e61\" is out of range"},
      {"alert 2.5", "alert needs a whole button number"},
      {"wait 1e300", "\"1e300\" is out of range"},
      {"tap 1e10 5", "\"1e10\" is out of range"},
      {"doubletap 5 -1e10", "\"-1e10\" is out of range"},
      {"touch began 5 1e20", "\"1e20\" is out of range"},
      {"drag 0 0 10 10 1e12", "\"1e12\" is out of range"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.start();
    EXPECT_EQ(h.script(std::string("wait 10\n") + c.line + "\n"), 2) << c.line;
    EXPECT_EQ(h.scriptErrors.rfind(std::string("test:2: ") + c.message, 0), 0u)
        << c.line << " gave \"" << h.scriptErrors << "\"";
  }
  Harness h;
  h.start();
  // Exponents are allowed in themselves: a tap takes 1e9 here but refuses 1e10 above, so its limit
  // lies between the two.
  EXPECT_EQ(h.script("wait 10\ntap 1e9 -1e9\nwait 1e3\n"), 0) << h.scriptErrors;
}

}  // namespace
}  // namespace vexil::testing
