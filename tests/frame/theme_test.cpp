#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "frame/theme/theme.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

TEST(Theme, FieldsOfEachTheme) {
  Harness h;
  Adt& a = h.app->adt;
  changetodoge(*h.app);
  EXPECT_EQ(a.ball, "images/darkball.png") << "doge game objects use the dark images";
  EXPECT_EQ(a.crateb, "images/darkcrateB.png");
  EXPECT_EQ(a.cover, "images/lightbottombarcover.png") << "doge tap areas press light";
  EXPECT_EQ(a.button, "images/dogebutton.png");
  EXPECT_EQ(a.logot, "Tavrilon3.png");
  EXPECT_DOUBLE_EQ(a.bkgr, 223 / 255.0);
  EXPECT_DOUBLE_EQ(a.dpb, 74 / 255.0);
  changetodark(*h.app);
  EXPECT_EQ(a.pausebuttonover, "images/darkpausebuttonover.png");
  EXPECT_EQ(a.backbtn, "images/darkbacktomainbtnbig.png");
  EXPECT_EQ(a.logot, "darkTavrilon3.png");
  EXPECT_EQ(a.title, "Vexil.");
  EXPECT_DOUBLE_EQ(h.platform->stage().background().r, 30 / 255.0)
      << "a theme sets the background of every screen";
  changetolight(*h.app);
  EXPECT_EQ(a.shrinkob, "images/lightshrinkobstacle.png");
  EXPECT_DOUBLE_EQ(a.textg, 160 / 255.0);
}

TEST(Theme, FontsByPlatformAndLanguage) {
  struct Case {
    const char* platform;
    const char* lang;
    const char* font;
    double ishift, tshift;
  };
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
    h.app->curlang = c.lang;
    fontSetup(*h.app);
    const Adt& a = h.app->adt;
    EXPECT_EQ(a.font, c.font) << c.platform << " " << c.lang;
    EXPECT_EQ(a.titlefont, "Josefin Sans");
    EXPECT_EQ(a.ishift, c.ishift) << c.platform << " " << c.lang;
    EXPECT_EQ(a.tshift, c.tshift) << c.platform << " " << c.lang;
    EXPECT_EQ(a.exof, -1);
    EXPECT_EQ(a.ts + a.bt + a.ls + a.bbs, 32 + 18 + 17 + 22);
  }
}

// Volumes of channels 1 to 3 after the launch, by the settings record found.
TEST(Sound, SetUpFollowsTheSettingsRecord) {
  struct Case {
    const char* settings;  // nullptr: no record
    double v1, v2, v3;
    bool volumeon;
  };
  const Case cases[] = {
      {nullptr, 0.5, 0.5, 0.25, true},
      {R"({"rated13":false,"soundon":true,"compd13":true})", 0.5, 0.6, 0.25, true},
      {R"({"rated13":false,"soundon":false,"compd13":true})", 0, 0, 0, false},
      {R"({"rated13":false,"compd13":true})", 0.5, 0.6, 0.25, true},  // no soundon: on
      {R"({"soundon":"yes","compd13":true})", 0.5, 0.6, 0.25, true},  // damaged: on
  };
  for (const Case& c : cases) {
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
    const auto lines = h.console();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("lang  ") + c.language),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.locale), lines.end());
    for (const char* f : {"en.txt", "fr.txt", "es.txt", "zhtw.txt", "zhcn.txt"})
      EXPECT_TRUE(docs.read(f).has_value()) << f;
    EXPECT_EQ(*docs.read("fr.txt"), "{}");
  }
}

}  // namespace
}  // namespace vexil::testing
