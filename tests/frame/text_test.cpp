// UTF-8 source.
#include "frame/text/text.h"
#include "content/texts.h"
#include "content/themes.h"
#include "game/powerup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

using vexil::TextTable;

// Keeping only the keys lets one set comparison catch both a missing key and an extra one,
// whatever the texts say.
std::set<std::string> keysOf(const TextTable& table) {
  std::set<std::string> keys;
  for (const auto& [key, text] : table) keys.insert(key);
  return keys;
}

// GoogleTest builds a new fixture for each test, so the tables start fresh from default settings.
// That matters because the tests look texts up with operator[], which adds an empty entry for a
// key that is not there. The member cannot be const for the same reason.
class TextTablesTest : public ::testing::Test {
 protected:
  std::map<std::string, TextTable> tables = vexil::buildTextTables(vexil::BuildSettings{});
};

TEST(ChooseLangTest, PreferredLanguageOverridesLocale) {
  struct Case {
    std::string locale, preferred, expected;
  };
  // A preferred language of zh-hans or zh-hant decides alone: zh_HK with zh-hans gives zhcn, and
  // even en_US with zh-hant gives zhtw. With another preference the locale decides, so zh_CN with
  // en still gives zhcn. A bare zh names no script and zh_SG is not matched by locale, so that
  // pair ends at en, as do French, Spanish and two empty strings.
  const std::vector<Case> cases = {
      {"zh_HK", "zh-hans", "zhcn"},
      {"zh_CN", "en", "zhcn"},
      {"zh_TW", "en", "zhtw"},
      {"zh_HK", "en", "zhtw"},
      {"zh_CN", "zh-hant", "zhtw"},
      {"zh_TW", "zh-hans", "zhcn"},
      {"en_US", "zh-hant", "zhtw"},
      {"en_US", "zh-hans", "zhcn"},
      {"en_US", "en", "en"},
      {"fr_FR", "fr", "en"},
      {"es_ES", "es", "en"},
      {"zh_SG", "zh", "en"},
      {"", "", "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vexil::chooseLang(c.locale, c.preferred), c.expected)
        << "locale \"" << c.locale << "\", preferred \"" << c.preferred << "\"";
  }
}

TEST_F(TextTablesTest, FiveTablesAndOnlyFrenchAndSpanishEmpty) {
  std::set<std::string> codes;
  // The codes are collected and compared before the lookups below, since tables["fr"] would itself
  // create a missing table and hide its absence.
  for (const auto& [code, table] : tables) codes.insert(code);
  EXPECT_EQ(codes, (std::set<std::string>{"en", "zhtw", "zhcn", "fr", "es"}));
  EXPECT_TRUE(tables["fr"].empty()) << "fr has " << tables["fr"].size() << " texts";
  EXPECT_TRUE(tables["es"].empty()) << "es has " << tables["es"].size() << " texts";
}

TEST_F(TextTablesTest, EnglishHasEveryKeyAndChineseTheSameKeys) {
  // These keys are tied to no row of a game table. A new one has to be added here and to the
  // English and both Chinese tables together, or one of the three comparisons fails.
  const std::set<std::string> fixed = {
      "ini1",   "ini1c", "ini2",  "ini2c", "ini3",  "ini4",  "ini42", "ini4c", "ini5",  "ini52",
      "ini5c",  "ini6",  "ini62", "ini6c", "ini7",  "ini81", "ini82", "ini83", "ini84", "ini851",
      "ini852", "st",    "hs",    "qg",    "y",     "n",     "got",   "goe",   "gor",   "gottu",
      "ra",     "uot",   "uol",   "uot3",  "uot4",  "uoo1",  "uoo2",  "uoo3",  "ac",    "acg",
      "ac1",    "ac2",   "ac3",   "ac4",   "ac5",   "ac6",   "ac7",   "ac8",   "ac9",   "ac1d",
      "ac2d",   "ac3d",  "ac4d",  "ac5d",  "ac6d",  "ac7d",  "ac8d",  "ac9d",  "sst",   "ssrh",
      "sshc",   "ssltr", "ssrtl", "sswr",  "ssrhc", "crt",   "crm",   "crmo",  "crf",   "crth",
      "ftt",    "ftv",   "fttr",  "ftor",  "ftha",  "ftvi",  "ftcn",  "ftcc",  "stor",  "sttr",
      "ap131",  "ap132", "ap133", "uom",   "lbt",   "lbn",   "acn",   "tocl",  "olld",  "oloff",
      "olofn",  "olrk",  "olnv",  "olck",  "olrj",  "olun",  "olw",   "olwl",  "olwe",  "olan",
      "olao",   "olon",  "olnm",  "olne0", "olne1", "olne2", "olne3", "olne4", "olne5", "olns",
      "olnk",   "olnf",
  };
  // Each power-up sold in the store brings the text of its row, each theme its label.
  std::set<std::string> expected = fixed;
  // A power-up without an upgrade has no store text, so its row adds nothing to the expected keys.
  // Names come from the live tables, so a new upgrade or theme demands its text in all three
  // languages without a change here.
  for (const vexil::PowerUpRow& row : vexil::powerUpTable())
    if (row.upgrade) expected.insert(row.upgrade->name);
  for (const vexil::ThemeRow& row : vexil::themeRows()) expected.insert(row.label);
  EXPECT_EQ(keysOf(tables["en"]), expected);
  EXPECT_EQ(keysOf(tables["zhtw"]), expected);
  EXPECT_EQ(keysOf(tables["zhcn"]), expected);
}

TEST_F(TextTablesTest, EveryChineseTextIsTranslated) {
  // These two keys have an English text but must be blank in Chinese. They still have to be
  // present, which the key comparison above checks; here an absent key and an empty text look
  // alike.
  const std::set<std::string> emptyInChinese = {"ini52", "ini62"};
  for (const auto& [key, english] : tables["en"]) {
    EXPECT_FALSE(english.empty()) << "en." << key << " is empty";
    for (const std::string code : {"zhtw", "zhcn"}) {
      // A missing key yields a new empty string here, so it is reported as empty instead of
      // throwing. The insertion goes into a Chinese table while the loop walks the English one, so
      // the iteration is not disturbed.
      const std::string& text = tables[code][key];
      if (emptyInChinese.count(key)) {
        EXPECT_EQ(text, "") << code << "." << key << " should be empty";
      } else {
        EXPECT_FALSE(text.empty()) << code << "." << key << " is empty";
        // Catches an English row copied over and never translated, which the emptiness check lets
        // through. A text meant to read the same in both languages would need an exemption.
        EXPECT_NE(text, english) << code << "." << key << " is still English";
      }
    }
  }
}

// A view fills in each {name} of its texts: a translation that drops one loses what it says.
TEST_F(TextTablesTest, EveryLanguageHasTheSameBlanksToFill) {
  // Collects the {name} parts with their braces. A multiset counts repeats but ignores order, so a
  // translation may move blanks around yet not lose a second use: "{a} of {b}, {a}" gives {a}
  // twice and {b} once. An opening brace with no closing one after it adds nothing.
  auto blanks = [](const std::string& text) {
    std::multiset<std::string> out;
    for (auto open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1))
      if (auto close = text.find('}', open); close != std::string::npos)
        out.insert(text.substr(open, close - open + 1));
    return out;
  };
  for (const auto& [key, english] : tables["en"])
    for (const std::string code : {"zhtw", "zhcn"})
      EXPECT_EQ(blanks(tables[code][key]), blanks(english)) << code << "." << key;
}

TEST_F(TextTablesTest, ExactTextsKeepTheirBlanks) {
  // The trailing space is part of the text, because a number is put straight after it. Trimming
  // the tables would join the two.
  EXPECT_EQ(tables["en"]["uol"], "Tier ");
  EXPECT_EQ(tables["en"]["ssrhc"],
            "Clear local high scores?  Online leaderboards will remain uneffected.");
  EXPECT_EQ(tables["en"]["ap132"], "We're giving you 2400 ob. tokens to make up for that.");
  EXPECT_EQ(tables["en"]["got"], "This Round");
  for (const std::string code : {"zhtw", "zhcn"}) {
    EXPECT_EQ(tables[code]["uol"].back(), ' ')
        << code << ".uol \"" << tables[code]["uol"] << "\" must end in a blank for the number";
  }
}

TEST_F(TextTablesTest, QuotedChineseRows) {
  struct Row {
    std::string key, zhtw, zhcn;
  };
  // Texts are compared byte for byte, so spacing and the width of punctuation count. In the ssrhc
  // row the traditional text has two spaces after the question mark and ends in a full-width stop,
  // while the simplified one has a single space and an ASCII stop.
  const std::vector<Row> rows = {
      {"ini5", "玩得越久獲得的時間代幣會越多.", "玩得越久获得的时间代币会越多."},
      {"got", "遊戲結束", "游戏结束"},
      {"qg", "確定要退出?", "确定要退出?"},
      {"ra", "評論!", "评论!"},
      {"crt", "關於", "关于"},
      {"crf", "字體: Josefin Sans, Droid Sans", "字体: Josefin Sans, Droid Sans"},
      {"ssrhc", "確定要清除最高紀錄?  Game Center不會受到影響。",
       "确定要清除计分榜? Game Center 不会受到影响."},
      {"hs", "最高紀錄", "计分榜"},
      {"ac", "任務", "任务"},
      {"acg", "任務達成!", "任务达成!"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tables["zhtw"][row.key], row.zhtw) << "zhtw." << row.key;
    EXPECT_EQ(tables["zhcn"][row.key], row.zhcn) << "zhcn." << row.key;
  }
}

// A handful of characters whose two forms differ, so a row pasted into the wrong table shows.
TEST_F(TextTablesTest, EachChineseTableKeepsItsOwnScript) {
  // Each entry is a string, not a char, because one of these characters takes several bytes in
  // UTF-8. The two lists run in parallel: the same position holds the traditional and the
  // simplified form of one character.
  const std::vector<std::string> traditional = {"這", "個", "來", "時", "幣", "獲", "擊",
                                                "級", "設", "們", "務", "達", "戲", "開",
                                                "結", "礙", "動", "費", "雙", "錄"};
  const std::vector<std::string> simplified = {"这", "个", "来", "时", "币", "获", "击",
                                               "级", "设", "们", "务", "达", "戏", "开",
                                               "结", "碍", "动", "费", "双", "录"};
  for (const auto& [key, text] : tables["zhtw"]) {
    // The lists are applied crosswise: the traditional table is searched for simplified forms, and
    // the other way round below. Characters written alike in both scripts must stay out of the
    // lists, or correct texts would fail.
    for (const std::string& c : simplified)
      EXPECT_EQ(text.find(c), std::string::npos)
          << "zhtw." << key << " \"" << text << "\" has the simplified " << c;
  }
  for (const auto& [key, text] : tables["zhcn"]) {
    for (const std::string& c : traditional)
      EXPECT_EQ(text.find(c), std::string::npos)
          << "zhcn." << key << " \"" << text << "\" has the traditional " << c;
  }
}

TEST(TextCreditsTest, NamesComeFromTheSettings) {
  // The names have to be set before the tables are built, as they are worked into the texts at
  // that point. This is why the test does not use the fixture, whose tables come from default
  // settings.
  vexil::BuildSettings settings;
  settings.makerName = "Ada";
  settings.conceptName = "Bo";
  settings.fontDesigner = "Cy";
  settings.makerNameZh = "甲";
  settings.conceptNameZh = "乙";
  auto tables = vexil::buildTextTables(settings);
  EXPECT_EQ(tables["en"]["crm"], "Ada - Art, Programming, and Music");
  EXPECT_EQ(tables["en"]["crmo"], "Bo - Concept");
  EXPECT_EQ(tables["en"]["crf"], "Font used: Josefin Sans by Cy");
  for (const std::string code : {"zhtw", "zhcn"}) {
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the Chinese name and its dash.
    EXPECT_EQ(tables[code]["crm"].rfind("甲 - ", 0), 0u) << code << ".crm " << tables[code]["crm"];
    EXPECT_EQ(tables[code]["crmo"].rfind("乙 - ", 0), 0u)
        << code << ".crmo " << tables[code]["crmo"];
    // The Chinese font credit leaves the designer out even when the settings give one, unlike the
    // English text above.
    EXPECT_EQ(tables[code]["crf"].find("Cy"), std::string::npos)
        << code << ".crf names no designer: " << tables[code]["crf"];
  }
}

// The copies are written as JSON, which needs valid UTF-8 throughout.
TEST_F(TextTablesTest, EveryTableEncodesAsJson) {
  for (const auto& [code, table] : tables) {
    // With its default error handling, dump is the call that throws on invalid UTF-8; building the
    // json value does not. It must therefore run even though its result is thrown away.
    EXPECT_NO_THROW((void)nlohmann::json(table).dump()) << code;
  }
}

}  // namespace

TEST(TextsTest, AMissingKeyFallsBackToEnglishThenToItselfAndIsSaidOnce) {
  std::vector<std::string> console;
  // The Chinese table holds only st and the English one st and hs, which leaves one key for each
  // step of the fallback. The callback keeps a reference to console, so console is declared first
  // and outlives texts.
  const vexil::Texts texts({{"st", "開始"}}, "zhtw", {{"st", "Start"}, {"hs", "High Scores"}},
                           [&](const std::string& line) { console.push_back(line); });
  struct Case {
    std::string key, shown;
    std::vector<std::string> console;
  };
  // Falling back to English is reported just like finding nothing: hs shows "High Scores" and
  // still logs a line with the current language code.
  const std::vector<Case> cases = {
      {"st", "開始", {}},
      {"hs", "High Scores", {"missing text: hs (zhtw)"}},
      {"nowhere", "nowhere", {"missing text: nowhere (zhtw)"}},
  };
  for (const Case& c : cases) {
    // Both passes ask the same object, which must remember what it has reported although it is
    // const. Clearing console before each lookup leaves only that lookup's lines to compare.
    for (int time = 0; time < 2; ++time) {
      console.clear();
      EXPECT_EQ(texts.at(c.key), c.shown) << c.key;
      // Said the first time only: a screen built again does not say it again.
      EXPECT_EQ(console, time == 0 ? c.console : std::vector<std::string>{}) << c.key;
    }
  }
  // A bare key outlives the text it was looked up with.
  const std::string* bare = &texts.at(std::string("gone") + "key");
  // The key passed above was a temporary, destroyed at the end of that statement. Reading through
  // the pointer now works only if at returned a reference to a string that texts keeps, not to its
  // argument.
  EXPECT_EQ(*bare, "gonekey");
}
