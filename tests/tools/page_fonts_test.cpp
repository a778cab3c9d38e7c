// The page has no fonts of the system to fall back on: what it draws must be in the fonts it
// carries, Josefin Sans whole and the two fallbacks cut down to the game's texts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/texts.h"
#include "engine/display.h"
#include "frame/app.h"
#include "frame/scenes.h"
#include "frame/settings.h"
#include "platform/media/fonts.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

// The code points of a UTF-8 text; the tests' texts are well formed.
std::vector<char32_t> codePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + size_t(k) < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

// Every text and label on the screens a player of each language meets, where the screens
// write some of their own beside the text tables' (the store's tier arrow, game over's hint).
std::map<std::string, std::string> shownTexts() {
  std::map<std::string, std::string> texts;  // text -> where it was seen
  const plat::DeviceInfo devices[] = {{"ios", "iPhone", 640, 1136, "en_US", "en"},
                                      {"ios", "iPhone", 640, 1136, "zh_TW", "zh-hant"},
                                      {"ios", "iPhone", 640, 1136, "zh_CN", "zh-hans"}};
  for (const plat::DeviceInfo& device : devices) {
    Harness h({.device = device});
    h.launch();
    auto collect = [&](const std::string& scene) {
      findObject(h.platform->scenes().view(scene), [&](const plat::DisplayObject& o) {
        if (auto* t = dynamic_cast<const plat::Text*>(&o)) texts.emplace(t->text(), scene);
        if (auto* b = dynamic_cast<const plat::Button*>(&o)) texts.emplace(b->label(), scene);
        return false;
      });
    };
    collect(h.scene());
    App& app = *h.app;
    app.data.storeopened = false;  // game over points at the store
    app.adt.score = 1234;
    app.data.visitedstore = 1;  // past the store's lesson
    for (const char* scene : {scene::kMenu, scene::kGameOver, scene::kStore, scene::kInfo,
                              scene::kHighScores, scene::kAchievements, scene::kFreeTokens}) {
      app.gotoScene(scene);
      h.wait(1500);
      collect(scene);
    }
    app.adt.option = 1;  // the store's other tab
    app.gotoScene(scene::kMenu);
    h.wait(500);
    app.gotoScene(scene::kStore);
    h.wait(1500);
    collect(scene::kStore);
  }
  return texts;
}

#ifdef VEXIL_PAGE_FONTS
const std::string kPageFonts = VEXIL_PAGE_FONTS;
#else
const std::string kPageFonts;  // not made where python3-fonttools is missing
#endif

TEST(PageFonts, HoldEveryGlyphTheGameDraws) {
  if (kPageFonts.empty()) GTEST_SKIP() << "the page's fonts were not made (python3-fonttools)";
  const std::string files[] = {std::string(VEXIL_ASSET_DIR) + "/fonts/JosefinSans-Regular.ttf",
                               kPageFonts + "/DroidSansFallbackFull.ttf",
                               kPageFonts + "/DejaVuSans.ttf"};
  plat::TtfFontLibrary fonts;
  for (const std::string& file : files)
    ASSERT_TRUE(fonts.hasGlyph(file, U' ')) << "cannot open " << file;
  std::map<std::string, std::string> texts = shownTexts();
  EXPECT_TRUE(texts.count("Tier 1 \u2192 Tier 2")) << "the walk reached the store's tier lines";
  EXPECT_TRUE(texts.count("\u2193")) << "the walk reached game over's hint";
  for (const auto& [lang, table] : buildTextTables(BuildSettings{}))
    for (const auto& [key, text] : table) texts.emplace(text, lang + " " + key);

  std::set<char32_t> told;
  for (const auto& [text, where] : texts) {
    for (char32_t cp : codePoints(text)) {
      if (cp < 0x20 || told.count(cp)) continue;
      bool found = false;
      for (const std::string& file : files) found = found || fonts.hasGlyph(file, cp);
      if (!found) {
        told.insert(cp);
        ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(cp) << " of \"" << text
                      << "\" (" << where << ") is in none of the page's fonts";
      }
    }
  }
}

}  // namespace
}  // namespace vexil::testing
