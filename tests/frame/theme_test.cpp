/*
 * Runs the app in a test harness and checks the look, sound and language it settles on. The theme
 * and font tests set a flag or language by hand and then call the function that applies it, so the
 * setting must come first. The sound, gift and language tests go through a full launch, and any
 * record they need is written to a temporary folder beforehand. The contrast test compares the
 * colours of a theme with the palette text file in the source tree, using the luminance and ratio
 * helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "frame/presentation.h"
#include "frame/theme/theme.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// A wrong name throws, which GoogleTest reports as a failure, so a test cannot go on with some
// other theme. The reference points into the app's own table and must not outlive the harness.
const ThemeRow& row(Harness& h, const char* name) {
  const ThemeRow* r = h.app->themes.find(name);
  if (!r) throw std::runtime_error(std::string("no theme ") + name + " in the table");
  return *r;
}

TEST(Theme, FieldsOfEachTheme) {
  Harness h;
  // Taken once and read after every setTheme, so the app has to change its current theme in place
  // rather than hand out a new object.
  const Theme& t = h.app->theme();
  setTheme(*h.app, row(h, "doge"));
  EXPECT_EQ(t.ball, "images/darkball.png") << "doge game objects use the dark images";
  EXPECT_EQ(t.crateb, "images/darkcrateB.png");
  EXPECT_EQ(t.cover, "images/lightbottombarcover.png") << "doge tap areas press light";
  EXPECT_EQ(t.button, "images/dogebutton.png");
  EXPECT_EQ(t.logo, "Tavrilon3.png");
  // Colour channels run from 0 to 1, so the familiar 0 to 255 values are divided by 255.0; a plain
  // 255 would make it an integer division giving 0.
  EXPECT_DOUBLE_EQ(t.bkg.r, 223 / 255.0);
  EXPECT_DOUBLE_EQ(t.dp.b, 74 / 255.0);
  setTheme(*h.app, row(h, "dark"));
  EXPECT_EQ(t.pausebuttonover, "images/darkpausebuttonover.png");
  EXPECT_EQ(t.backbtn, "images/darkbacktomainbtnbig.png");
  EXPECT_EQ(t.logo, "darkTavrilon3.png");
  EXPECT_EQ(t.menuTitle, "Vexil.");
  EXPECT_DOUBLE_EQ(h.platform->stage().background().r, 30 / 255.0)
      << "a theme sets the background of every screen";
  setTheme(*h.app, row(h, "light"));
  EXPECT_EQ(t.shrinkob, "images/lightshrinkobstacle.png");
  EXPECT_DOUBLE_EQ(t.text.g, 160 / 255.0);
}

// A name the table does not have (a damaged record) gets the first row, the light theme.
TEST(Theme, AnUnknownNameGetsTheDefault) {
  // One known name, one unknown and one empty. Each gets its own harness, so the fallback to light
  // cannot be a leftover from an earlier round.
  for (const char* name : {"dark", "purple", ""}) {
    Harness h;
    applyTheme(*h.app, name);
    const std::string expected = std::string(name) == "dark" ? "dark" : "light";
    EXPECT_EQ(h.app->theme().name, expected) << name;
    // The message has to be the last console line, so anything logged after it while applying a
    // theme breaks this check.
    EXPECT_EQ(h.console().back(), expected == "dark" ? "Default is Dark" : "Default is Light");
  }
}

// Relative luminance as used for web contrast: each sRGB channel is made linear, then weighted,
// green most. Channels must be in 0 to 1; black gives 0 and white 1.
double luminance(double r, double g, double b) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double luminance(const plat::Color& c) {
  return luminance(c.r, c.g, c.b);
}
// The order of the arguments does not matter, as the lighter one always goes on top. Black against
// white gives 1.05 / 0.05 = 21, and equal colours give 1.
double ratio(double l1, double l2) {
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}
// Expects one leading character and then six hex digits. For "#ff8000" the shifts and masks give
// 255, 128 and 0, which are scaled to 0 to 1. Text that is not hex makes stoul throw.
double hexLuminance(const std::string& hex) {
  const unsigned v = std::stoul(hex.substr(1), nullptr, 16);
  return luminance((v >> 16 & 255) / 255.0, (v >> 8 & 255) / 255.0, (v & 255) / 255.0);
}

// One theme's column of the image palette, by key.
std::map<std::string, std::string> paletteColumn(const std::string& theme) {
  // If the file cannot be opened the loop never runs and the map stays empty, which the caller's
  // ASSERT_FALSE reports.
  std::ifstream in(std::string(VEXIL_SOURCE_DIR) + "/assets/images/palette.txt");
  std::map<std::string, std::string> out;
  std::string line;
  int col = -1;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty() || w[0][0] == '#') continue;
    // The first line that is neither blank nor a comment is the header, and the position of the
    // theme in it picks the column. With a header "key a b", theme b gives 2, so a row "ink
    // #111111 #222222" stores #222222 under ink. An unknown theme gives 3, past the end of such
    // rows, and nothing is stored.
    if (col < 0) {
      col = int(std::find(w.begin(), w.end(), theme) - w.begin());
      continue;
    }
    if (col < int(w.size())) out[w[0]] = w[size_t(col)];
  }
  return out;
}

// With high contrast, every theme that has a high-contrast look (the light and gold ones)
// draws texts and icons at 4.5:1 or more on its background and on the face of a button;
// without it, its own colours stay.
TEST(Theme, HighContrastTextsAndIconsReachFourAndAHalfToOne) {
  Harness h;
  const Theme& t = h.app->theme();
  std::vector<std::string> checked;
  for (const ThemeRow& r : h.app->themes.rows()) {
    if (!r.highContrast) continue;
    checked.push_back(r.name);
    SCOPED_TRACE(r.name);
    // The flag is read when a theme is applied, so setTheme follows each change of it, here and
    // when it is switched off below.
    h.app->adt.highcontrast = true;
    setTheme(*h.app, r);
    // One name serves twice: as the prefix of the interface image files and as the heading of
    // their column in the palette.
    const std::string images = r.highContrast->images.ui;
    EXPECT_EQ(t.button, "images/" + images + "button.png");
    const auto column = paletteColumn(images);
    ASSERT_FALSE(column.empty()) << "no column " << images << " in the palette";
    const double bkg = luminance(t.bkg);
    // The button face comes from the palette because it is drawn in an image, while the screen
    // background is a colour of the theme itself.
    const double face = hexLuminance(column.at("btnFill"));
    struct Colour {
      const char* name;
      plat::Color c;
    };
    for (const Colour& c :
         {Colour{"text", t.text}, Colour{"textover", t.textover}, Colour{"title", t.title},
          Colour{"act", t.act}, Colour{"nact", t.nact}}) {
      EXPECT_GE(ratio(luminance(c.c), bkg), 4.5) << c.name << " on the background";
      EXPECT_GE(ratio(luminance(c.c), face), 4.5) << c.name << " on a button";
    }
    for (const char* key : {"ink", "ring", "glyph", "tokFill"})
      EXPECT_GE(ratio(hexLuminance(column.at(key)), bkg), 4.5) << "icon " << key;
    // A store icon's tier number stands on the icon's ink, or on the ball's body and core.
    const auto game = paletteColumn(r.highContrast->images.game);
    ASSERT_FALSE(game.empty()) << "no column " << r.highContrast->images.game;
    // The ink comes from the interface column, the two ball colours from the game column. Pointers
    // avoid copying the maps, and both maps being const gives the three pairs one type, which the
    // braced list needs.
    for (const auto& [set, key] :
         {std::pair{&column, "ink"}, std::pair{&game, "ballFill"}, std::pair{&game, "ballCore"}})
      EXPECT_GE(ratio(luminance(t.onicon), hexLuminance(set->at(key))), 4.5)
          << "the number on an icon's " << key;
    h.app->adt.highcontrast = false;
    setTheme(*h.app, r);
    // Also proves that switching the flag off restores the original colours, since the
    // high-contrast text has just passed 4.5 on its background.
    EXPECT_LT(ratio(luminance(t.text), luminance(t.bkg)), 4.5)
        << "the theme's own colours are the default";
  }
  // Guards against a loop that skipped everything. The comparison includes table order, so a
  // further theme with a high-contrast look must be added here in its place.
  EXPECT_EQ(checked, (std::vector<std::string>{"light", "doge"}));
}

TEST(Theme, FontsByPlatformAndLanguage) {
  struct Case {
    const char* platform;
    const char* lang;
    const char* font;
    double ishift, tshift;
  };
  // The Chinese font name depends on the platform: no spaces on ios and macos, spaces on the
  // others. On ios the language changes ishift from 3 to 0 but leaves tshift at 3. Titles keep the
  // Latin font in every case.
  const Case cases[] = {
      {"ios", "en", "Josefin Sans", 3, 3},
      {"ios", "zhtw", "DroidSansFallback", 0, 3},
      {"android", "zhcn", "Droid Sans Fallback", 2, 0},
      {"macos", "zhtw", "DroidSansFallback", -2, 0},
      {"windows", "zhcn", "Droid Sans Fallback", 0, 0},
      {"linux", "zhcn", "Droid Sans Fallback", 0, 0},  // other hosts take the Windows row
      {"linux", "en", "Josefin Sans", 0, 0},
  };
  for (const Case& c : cases) {
    Harness h({.device = {.platform = c.platform}});
    // There is no launch here, so the language is set by hand, and before fontSetup, which picks
    // the font from it.
    h.app->curlang = c.lang;
    fontSetup(*h.app);
    const Adt& a = h.app->adt;
    EXPECT_EQ(a.font, c.font) << c.platform << " " << c.lang;
    EXPECT_EQ(a.titlefont, "Josefin Sans");
    EXPECT_EQ(a.ishift, c.ishift) << c.platform << " " << c.lang;
    EXPECT_EQ(a.tshift, c.tshift) << c.platform << " " << c.lang;
    EXPECT_EQ(a.labelShift, -1);
    // Compares the total of the four sizes, 89, so changing one size alone fails here.
    EXPECT_EQ(a.titleTextSize + a.buttonTextSize + a.rowTextSize + a.countTextSize,
              32 + 18 + 17 + 22);
  }
}

// Volumes of channels 1 to 3 after the launch, by the settings record found.
TEST(Sound, SetUpFollowsTheSettingsRecord) {
  struct Case {
    const char* settings;  // nullptr: no record
    double v1, v2, v3;
    bool volumeon;
  };
  // Finding a record at all raises channel 2 from 0.5 to 0.6. Only a soundon that is really false
  // silences the game, setting all three volumes to 0; a missing or non-boolean value counts as
  // on.
  const Case cases[] = {
      {nullptr, 0.5, 0.5, 0.25, true},
      {R"({"rated13":false,"soundon":true,"compd13":true})", 0.5, 0.6, 0.25, true},
      {R"({"rated13":false,"soundon":false,"compd13":true})", 0, 0, 0, false},
      {R"({"rated13":false,"compd13":true})", 0.5, 0.6, 0.25, true},  // no soundon: on
      {R"({"soundon":"yes","compd13":true})", 0.5, 0.6, 0.25, true},  // damaged: on
  };
  for (const Case& c : cases) {
    // Declared before the harness, which is given its address, so the folder is destroyed after
    // it.
    TempDir docs;
    if (c.settings) docs.write("sfxset.hl1", c.settings);
    Harness h({.documents = &docs});
    h.launch();
    const auto& ch = h.audio->channels();
    const std::string what = c.settings ? c.settings : "no record";
    EXPECT_DOUBLE_EQ(ch.at(1).volume, c.v1) << what;
    EXPECT_DOUBLE_EQ(ch.at(2).volume, c.v2) << what;
    EXPECT_DOUBLE_EQ(ch.at(3).volume, c.v3) << what;
    EXPECT_EQ(h.app->sfx.volumeon, c.volumeon) << what;
    // Muting works through the volume alone: with soundon false, channel 1 is at 0 but still
    // playing.
    EXPECT_TRUE(ch.at(1).playing) << "the menu music starts even when silent: " << what;
    EXPECT_EQ(ch.at(1).file, "audio/Vexil.mp3");
    EXPECT_EQ(ch.at(1).loops, -1);
    EXPECT_EQ(h.app->sfx.backgroundplay, 1);
  }
}

// A player of the version before the gift, whose progress record does not say it is settled.
TEST(LaunchRouting, SettingsWithoutCompd13AreOwedTheGift) {
  TempDir docs;
  {
    Harness first({.documents = &docs});
    first.launch();
    first.app->data.gifts.reset();
    first.app->saveData();
  }
  // Replaces the first run's settings after that run has ended, so this record, without compd13,
  // is the one the second launch finds. Both conditions are needed for the com13 scene: this gap
  // and the gifts cleared from the progress record.
  docs.write("sfxset.hl1", R"({"rated13":false,"soundon":true})");
  Harness h({.documents = &docs});
  h.launch();
  EXPECT_EQ(h.scene(), "com13");
}

TEST(Language, ChosenAtLaunchFromTheDevice) {
  struct Case {
    const char* locale;
    const char* language;
    const char* curlang;
    const char* st;
  };
  // The first row has the device language overrule the locale. In the second, zh names no script,
  // so zh_TW decides. A null st skips the text check.
  const Case cases[] = {
      {"zh_HK", "zh-hans", "zhcn", nullptr},
      {"zh_TW", "zh", "zhtw", nullptr},
      {"fr_FR", "fr", "en", "Start Game"},
  };
  for (const Case& c : cases) {
    TempDir docs;
    Harness h({.device = {.platform = "ios",
                          .model = "iPhone",
                          .screenW = 640,
                          .screenH = 1136,
                          .locale = c.locale,
                          .language = c.language},
               .documents = &docs});
    h.launch();
    EXPECT_EQ(h.app->curlang, c.curlang) << c.locale;
    if (c.st) {
      EXPECT_EQ(h.app->adt.l.at("st"), c.st);
    }
    // Copied once, so the begin and end iterators of each search below belong to the same vector.
    const auto lines = h.console();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("lang  ") + c.language),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.locale), lines.end());
    // The launch writes out all five tables, whichever language was chosen. The empty French one
    // has to appear as an empty JSON object, not as null or a missing file.
    for (const char* f : {"en.txt", "fr.txt", "es.txt", "zhtw.txt", "zhcn.txt"})
      EXPECT_TRUE(docs.read(f).has_value()) << f;
    EXPECT_EQ(*docs.read("fr.txt"), "{}");
  }
}

}  // namespace
}  // namespace vexil::testing
