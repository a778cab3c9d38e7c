/*
 * Checks the settings and credits screen by running a launched app, sending it taps, presses and
 * keys as script lines, and reading back what happened. A typical test opens the screen through
 * the fixture, finds an object by name, label or image, touches it, lets time pass and compares
 * the state, the traced events and the saved records. Counts of clicks and scene changes rely on
 * the trace being cleared once the screen has settled. The documents folder carries choices from
 * one app to the next, so a relaunch is a second open on the same folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frame/presentation.h"
#include "frame/theme/theme.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

const char* const kClick = "audio/sidestick01.mp3";
const plat::DeviceInfo kIPhone5{
    .platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136};

// The settings screen, reached from a launched app; `setup` changes the records first (and
// saves them: the screen reads the progress record when it is first needed).
class InfoTest : public ::testing::Test {
 protected:
  // The order matters: `setup` needs the launched app, and must run before the scene change so
  // that the screen is built from the records it saved. Without `dir` the app uses the fixture's
  // folder.
  std::unique_ptr<Harness> open(const std::function<void(App&)>& setup = {},
                                plat::DeviceInfo device = {}, const TempDir* dir = nullptr) {
    auto h =
        std::make_unique<Harness>(Harness::Setup{.device = device, .documents = dir ? dir : &docs});
    h->launch();
    if (setup) setup(*h->app);
    h->app->gotoScene("info");
    // Long enough for the tab icons too, which are still hidden 100 ms after entry and visible at
    // 700 ms.
    h->wait(1000);
    EXPECT_EQ(h->scene(), "info");
    // Drops the events of the launch and the entry, so clicks() and entered() start from nothing
    // in the test body.
    h->clearTrace();
    return h;
  }
  static json screen(Harness& h) { return gameState(*h.app); }
  // Counts since the last clearTrace(). Stops and other sound files do not count, and an event
  // without a file reads as an empty name.
  static int clicks(Harness& h) {
    int n = 0;
    for (const auto& e : h.events("sound"))
      if (e["command"] == "play" && e.value("file", "") == kClick) ++n;
    return n;
  }
  static plat::DisplayPtr shown(Harness& h, const std::string& name) {
    return named(*h.platform, name, "info");
  }
  // Null when no button carries exactly this label, so a caller that dereferences the result
  // relies on the button being there.
  static std::shared_ptr<plat::Button> buttonLabelled(Harness& h, const std::string& label) {
    return std::dynamic_pointer_cast<plat::Button>(
        findObject(h.platform->scenes().view("info"), [&](const plat::DisplayObject& o) {
          auto* b = dynamic_cast<const plat::Button*>(&o);
          return b && b->label() == label;
        }));
  }
  // Taps the middle of the object's bounds: a span from 100 to 140 is tapped at 120. The ASSERT
  // macros need a void function and leave only this helper, so the calling test runs on after a
  // failure here.
  static void tapOn(Harness& h, const plat::DisplayPtr& obj) {
    ASSERT_TRUE(obj);
    const plat::Bounds b = obj->contentBounds();
    ASSERT_EQ(h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
                       std::to_string((b.yMin + b.yMax) / 2) + "\n"),
              0)
        << h.scriptErrors;
  }
  // The label goes into the script line unquoted, spaces included, as in "press High Contrast".
  static void press(Harness& h, const std::string& label) {
    ASSERT_EQ(h.script("press " + label + "\n"), 0) << h.scriptErrors;
  }
  // Taps the right or the left half of the bottom bar.
  static void tapTab(Harness& h, bool right) {
    // On an area 320 wide the taps land at x 240 or 80, the middle of either half, 20 above the
    // bottom edge.
    const double W = h.platform->area().W, H = h.platform->area().H;
    h.script("tap " + std::to_string(right ? 3 * W / 4 : W / 4) + " " + std::to_string(H - 20) +
             "\n");
  }
  // A missing file gives a null value, so comparing one of its fields fails the expectation
  // instead of throwing. Text that is not JSON does throw.
  json file(const std::string& name) {
    const auto text = docs.read(name);
    return text ? json::parse(*text) : json();
  }
  // New for each test, but shared by the apps opened within one: a later pass of a loop finds the
  // records of the earlier pass unless its `setup` overwrites them.
  TempDir docs;
};

TEST_F(InfoTest, EntryOpensOnSettingsAndShowsTheTabIconsAfter600Ms) {
  // Built by hand, because open() would wait past the moment when the icons are still hidden and
  // would clear the console trace.
  Harness h({.documents = &docs});
  h.launch();
  // Emptied first, so that the "menu" expected below can only have been set after this point.
  h.app->returnTo = "";
  h.app->gotoScene("info");
  h.wait(100);
  const auto lines = h.console();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Info Scene"), lines.end());
  EXPECT_EQ(h.app->returnTo, "menu");
  EXPECT_EQ(screen(h)["tab"], "settings");
  auto icon = findObject(h.platform->scenes().view("info"), [&](const plat::DisplayObject& o) {
    auto* i = dynamic_cast<const plat::Image*>(&o);
    return i && i->file() == h.app->theme().infobtn;
  });
  ASSERT_TRUE(icon);
  EXPECT_FALSE(icon->visible());
  // 700 ms after the scene change in total.
  h.wait(600);
  EXPECT_TRUE(icon->visible());
  EXPECT_EQ(clicks(h), 0) << "the screen opens without the click";
}

TEST_F(InfoTest, TheInactiveHalfSwitchesTabsAndTheActiveHalfDoesNothing) {
  auto h = open();
  // Matches either title, so the text of the object found tells which tab is showing. It searches
  // anew at each call.
  auto title = [&] {
    return findObject(h->platform->scenes().view("info"), [&](const plat::DisplayObject& o) {
      auto* t = dynamic_cast<const plat::Text*>(&o);
      return t && (t->text() == "Settings" || t->text() == "Credits");
    });
  };
  tapTab(*h, false);
  h->wait(300);
  EXPECT_EQ(screen(*h)["tab"], "settings");
  // The trace is not cleared between the taps, so the click counts in this test are running
  // totals: 0, 1, 1, 2.
  EXPECT_EQ(clicks(*h), 0);

  tapTab(*h, true);
  h->wait(300);
  EXPECT_EQ(screen(*h)["tab"], "credits");
  EXPECT_EQ(std::static_pointer_cast<plat::Text>(title())->text(), "Credits");
  EXPECT_EQ(shown(*h, "tab cover")->x(), 3 * h->platform->area().W / 4);
  EXPECT_EQ(clicks(*h), 1);
  EXPECT_TRUE(buttonLabelled(*h, "www.tavrilon.com")->visibleInTree());

  tapTab(*h, true);
  h->wait(300);
  EXPECT_EQ(screen(*h)["tab"], "credits");
  EXPECT_EQ(clicks(*h), 1);

  tapTab(*h, false);
  h->wait(300);
  EXPECT_EQ(screen(*h)["tab"], "settings");
  EXPECT_EQ(std::static_pointer_cast<plat::Text>(title())->text(), "Settings");
  EXPECT_EQ(clicks(*h), 2);
}

TEST_F(InfoTest, ThemeButtonsOtherThanTheSavedOneRebuildTheScreenInTheirTheme) {
  struct Case {
    const char* saved;
    const char* press;
    const char* after;  // colortheme saved afterwards
    bool rebuilds;
  };
  // The label and the saved name can differ: "Gold" saves "doge". Pressing the theme already saved
  // must change nothing.
  const Case cases[] = {
      {"dark", "Dark", "dark", false},
      {"dark", "Gold", "doge", true},
      {"doge", "Light", "light", true},
      {"light", "Dark", "dark", true},
      // A damaged record: no theme button responds.
      {"purple", "Gold", "purple", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.saved) + ", pressing " + c.press);
    // Sets the live theme and the record together, so the app starts the case with both in
    // agreement.
    auto h = open([&](App& app) {
      applyTheme(app, c.saved);
      app.data.colortheme = c.saved;
      app.saveData();
    });
    const json before = file("chkftl2.hl1");
    tapTab(*h, true);  // to the credits and back: the rebuilt screen opens on settings anyway
    h->wait(300);
    tapTab(*h, false);
    h->wait(300);
    // Removes the two clicks of the tab switches, leaving the theme button's own click to be
    // counted.
    h->clearTrace();
    const double at = h->platform->now();
    press(*h, c.press);
    // Short of the 300 ms the relay waits, so the save and the relay can be seen before the screen
    // comes back.
    h->wait(50);
    EXPECT_EQ(file("chkftl2.hl1")["colortheme"], c.after);
    if (!c.rebuilds) {
      // Compares the whole record, so a change to another field would show as well.
      EXPECT_EQ(file("chkftl2.hl1"), before);
      h->wait(1000);
      EXPECT_TRUE(h->entered().empty());
      EXPECT_EQ(clicks(*h), 0);
      continue;
    }
    EXPECT_EQ(h->app->theme().name, c.after);
    EXPECT_EQ(clicks(*h), 1);
    EXPECT_EQ(h->scene(), "restartinfo") << "the relay comes at once";
    h->wait(1000);
    // Asserted, not expected, because the next check indexes the second scene event.
    ASSERT_EQ(h->entered(), (std::vector<std::string>{"restartinfo", "info"}));
    EXPECT_NEAR(double(h->events("scene")[1]["t"]) - at, 600, 34) << "300 ms, then a 300 ms fade";
    EXPECT_EQ(screen(*h)["tab"], "settings");
    EXPECT_EQ(screen(*h)["theme"], c.after);
    const Theme& t = h->app->theme();
    EXPECT_EQ(buttonLabelled(*h, c.press)->def().defaultFile, t.buttonover)
        << "the new theme's button shows pressed";
    EXPECT_EQ(h->platform->stage().background().r, t.bkg.r);
  }
}

TEST_F(InfoTest, SoundTapsWithin50MsSwitchOnce) {
  // On an iPhone, at 60 frames a second: taps land on frames 1000/60 ms apart.
  struct Case {
    int frames;  // between the two taps
    bool on;     // sound afterwards, from on
    int clicks;
  };
  // Frames of 1000/60 ms make the gaps 16.7, 33.3, 50 and 66.7 ms. The second tap is ignored at
  // the first two, while at exactly 50 ms it already counts and turns the sound back on.
  for (const Case& c : {Case{1, false, 1}, Case{2, false, 1}, Case{3, true, 2}, Case{4, true, 2}}) {
    // A folder for each case: the first case saves the sound as off, and the next must start with
    // it on.
    TempDir fresh;
    auto h = open({}, kIPhone5, &fresh);
    const double gap = c.frames * 1000.0 / 60;
    SCOPED_TRACE("taps " + std::to_string(gap) + " ms apart");
    ASSERT_TRUE(h->app->sfx.volumeon);
    auto tap = shown(*h, "sound");
    tapOn(*h, tap);
    const double first = h->platform->now();
    h->wait(gap);
    // Confirms that the wait ended on the intended frame. A gap one frame off would test another
    // case of the table.
    ASSERT_NEAR(h->platform->now() - first, gap, 1e-6);
    tapOn(*h, tap);
    h->wait(100);
    EXPECT_EQ(h->app->sfx.volumeon, c.on);
    EXPECT_EQ(screen(*h)["sound"], c.on);
    EXPECT_EQ(clicks(*h), c.clicks);
    const std::vector<double> volumes =
        c.on ? std::vector<double>{0.5, 0.75, 0.25} : std::vector<double>{0, 0, 0};
    // Channels are numbered from 1 and the vector from 0.
    for (int ch = 1; ch <= 3; ++ch)
      EXPECT_EQ(h->audio->volume(ch), volumes[std::size_t(ch - 1)]) << "channel " << ch;
    EXPECT_EQ(json::parse(*fresh.read("sfxset.hl1"))["soundon"], c.on);
    EXPECT_EQ(std::static_pointer_cast<plat::Image>(shown(*h, "sound icon"))->file(),
              c.on ? h->app->theme().volumeon : h->app->theme().volumeoff);
  }
}

TEST_F(InfoTest, SoundOffSurvivesARelaunchAndSwitchesBackOn) {
  {
    // The inner block destroys the first app before the second opens on the same folder.
    auto h = open();
    tapOn(*h, shown(*h, "sound"));
    h->wait(100);
  }
  auto h = open();
  EXPECT_FALSE(h->app->sfx.volumeon);
  for (int ch = 1; ch <= 3; ++ch) EXPECT_EQ(h->audio->volume(ch), 0) << "channel " << ch;
  // The same image object is read before and after the tap, so the switch has to change its file
  // in place.
  auto icon = std::static_pointer_cast<plat::Image>(shown(*h, "sound icon"));
  EXPECT_EQ(icon->file(), h->app->theme().volumeoff);
  tapOn(*h, shown(*h, "sound"));
  h->wait(100);
  EXPECT_TRUE(h->app->sfx.volumeon);
  EXPECT_EQ(h->audio->volume(1), 0.5);
  EXPECT_EQ(icon->file(), h->app->theme().volumeon);
  EXPECT_EQ(file("sfxset.hl1")["soundon"], true);
  EXPECT_EQ(h->audio->channels().at(1).file, "audio/Vexil.mp3") << "the music plays on";
}

// The full-screen key saves the settings record while the screen shows; the screen's own saves
// keep what it wrote.
TEST_F(InfoTest, FullScreenChosenOnTheScreenSurvivesItsOtherSaves) {
  auto h = open();
  ASSERT_EQ(h->script("key fullscreen down\nkey fullscreen up\n"), 0) << h->scriptErrors;
  // This save comes after the key's. Had the screen written back a copy of the record read on
  // entry, the full-screen choice would be lost.
  tapOn(*h, shown(*h, "sound"));
  h->wait(100);
  EXPECT_EQ(file("sfxset.hl1")["soundon"], false);
  EXPECT_EQ(file("sfxset.hl1")["fullscreen"], true);
}

// High contrast is saved as an added field of the settings record, redraws the screen in the
// theme's darker colours, survives a relaunch, and switches back off; in every language.
TEST_F(InfoTest, HighContrastIsSavedRedrawsTheThemeAndSwitchesBackOff) {
  struct Case {
    const char* language;
    const char* label;
  };
  // The button is pressed by its translated label, so a wrong translation fails the press.
  for (const Case& c :
       {Case{"en", "High Contrast"}, Case{"zh-hant", "高對比"}, Case{"zh-hans", "高对比"}}) {
    SCOPED_TRACE(c.language);
    TempDir dir;
    const plat::DeviceInfo device{.locale = "", .language = c.language};
    {
      auto h = open({}, device, &dir);
      EXPECT_EQ(screen(*h)["contrast"], false) << "a record without the field";
      EXPECT_EQ(h->app->theme().button, "images/lightbutton.png");
      press(*h, c.label);
      h->wait(1000);
      EXPECT_EQ(h->entered(), (std::vector<std::string>{"restartinfo", "info"}));
      EXPECT_EQ(screen(*h)["contrast"], true);
      EXPECT_EQ(h->app->theme().button, "images/lighthcbutton.png");
      // Red drops from 160 to 92 of 255 with high contrast on, and returns to 160 when it is
      // switched off below.
      EXPECT_DOUBLE_EQ(h->app->theme().text.r, 92 / 255.0);
      const json record = json::parse(*dir.read("sfxset.hl1"));
      EXPECT_EQ(record["contrast"], true);
      EXPECT_EQ(record["soundon"], true) << "the other fields stay";
    }
    auto h = open({}, device, &dir);
    EXPECT_EQ(screen(*h)["contrast"], true) << "after a relaunch";
    EXPECT_EQ(h->app->theme().button, "images/lighthcbutton.png");
    press(*h, c.label);
    h->wait(1000);
    EXPECT_EQ(screen(*h)["contrast"], false);
    EXPECT_EQ(h->app->theme().button, "images/lightbutton.png");
    EXPECT_DOUBLE_EQ(h->app->theme().text.r, 160 / 255.0);
    EXPECT_EQ(json::parse(*dir.read("sfxset.hl1"))["contrast"], false);
  }
}

// A system that asks for more contrast gets it until the player chooses; the choice wins.
TEST_F(InfoTest, HighContrastFollowsTheSystemsWishUntilThePlayerChooses) {
  TempDir dir;
  const plat::DeviceInfo device{.moreContrast = true};
  {
    auto h = open({}, device, &dir);
    EXPECT_EQ(screen(*h)["contrast"], true) << "a first launch";
    EXPECT_EQ(h->app->theme().button, "images/lighthcbutton.png");
    // The contrast is on by the system's wish alone, so the first press turns it off and records
    // that choice.
    press(*h, "High Contrast");
    h->wait(1000);
    EXPECT_EQ(screen(*h)["contrast"], false);
  }
  // The device still asks for more contrast, so only the saved false can keep it off.
  auto h = open({}, device, &dir);
  EXPECT_EQ(screen(*h)["contrast"], false) << "the player's choice, after a relaunch";
  EXPECT_EQ(json::parse(*dir.read("sfxset.hl1"))["contrast"], false);
}

// The icon follows the saved choice, the tap the live flag.
TEST_F(InfoTest, TheSoundIconFollowsTheRecordAndTheTapTheLiveFlag) {
  // The record is changed after the launch, when the live flag has already been set. The two now
  // disagree: the flag is on and the record says off.
  auto h = open([this](App& app) {
    json s = file("sfxset.hl1");
    s["soundon"] = false;
    app.storage.saveTable(s, "sfxset.hl1");
  });
  ASSERT_TRUE(h->app->sfx.volumeon);
  auto icon = std::static_pointer_cast<plat::Image>(shown(*h, "sound icon"));
  EXPECT_EQ(icon->file(), h->app->theme().volumeoff);
  tapOn(*h, shown(*h, "sound"));
  h->wait(100);
  // The tap turned the live flag from on to off. Had it gone by the record, it would have turned
  // the sound on.
  EXPECT_FALSE(h->app->sfx.volumeon);
  EXPECT_EQ(h->audio->volume(3), 0);
}

TEST_F(InfoTest, ClearScoresAsksAndYesEmptiesTheTableAlone) {
  struct Case {
    int answer;
    std::vector<double> rows;
    std::size_t left;  // rows listed afterwards
  };
  // Answers count from 1 in the order of the buttons, so 1 is No and keeps both rows, and 2 is
  // Yes. The last case clears a table that has no file.
  const Case cases[] = {{1, {120, 40}, 2}, {2, {120, 40}, 0}, {2, {}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("answer " + std::to_string(c.answer) + " with " + std::to_string(c.rows.size()) +
                 " rows");
    auto h = open([&](App& app) {
      app.data.obtokens = 77;
      app.data.timetokens = 5;
      app.data.gameplayed = true;
      app.saveData();
      app.ac.a[2] = app.ac.g[2] = true;
      app.saveAc();
      // The first case leaves its rows in the shared folder, so the table starts again from no
      // file.
      app.best().removeFile();
      for (double v : c.rows) app.best().add(std::nullopt, v);
      if (!c.rows.empty()) app.best().save();
      // Finishes the queued writes, so the files read below hold what was just saved.
      app.p.writer().flush();
    });
    const auto progress = docs.read("chkftl2.hl1"), achievements = docs.read("acs.ac1"),
               settings = docs.read("sfxset.hl1");
    press(*h, "Clear Scores");
    const auto alerts = h->events("alert");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]["title"], "Warning");
    EXPECT_EQ(alerts[0]["message"],
              "Clear local high scores?  Online leaderboards will remain uneffected.");
    EXPECT_EQ(alerts[0]["buttons"], json({"No", "Yes"}));
    EXPECT_EQ(clicks(*h), 1);
    ASSERT_EQ(h->script("alert " + std::to_string(c.answer) + "\nwait 100\n"), 0)
        << h->scriptErrors;
    h->platform->writer().flush();
    // An emptied table leaves no file behind, rather than a file without rows.
    EXPECT_EQ(docs.read("best.score").has_value(), c.left > 0);
    EXPECT_EQ(docs.read("chkftl2.hl1"), progress);
    EXPECT_EQ(docs.read("acs.ac1"), achievements);
    EXPECT_EQ(docs.read("sfxset.hl1"), settings);
    EXPECT_EQ(h->app->data.obtokens, 77);
    EXPECT_TRUE(h->app->ac.a[2]);
    h->app->gotoScene("highscores");
    h->wait(1000);
    EXPECT_EQ(gameState(*h->app)["rows"].size(), c.left);
  }
}

TEST_F(InfoTest, BallSideIsSavedAndCovered) {
  struct Case {
    const char* saved;
    const char* press;
    const char* after;
    bool coverRight;
  };
  // Unlike the theme buttons, the side already chosen still clicks when pressed, as the last case
  // expects.
  const Case cases[] = {{"rtl", "Ball on Right", "ltr", true},
                        {"ltr", "Ball on Left", "rtl", false},
                        {"rtl", "Ball on Left", "rtl", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.saved) + ", pressing " + c.press);
    auto h = open([&](App& app) {
      app.data.direction = c.saved;
      app.saveData();
    });
    const double W = h->platform->area().W;
    EXPECT_EQ(shown(*h, "side cover")->x(), std::string(c.saved) == "ltr" ? 3 * W / 4 : W / 4);
    press(*h, c.press);
    EXPECT_EQ(file("chkftl2.hl1")["direction"], c.after);
    EXPECT_EQ(screen(*h)["direction"], c.after);
    EXPECT_EQ(shown(*h, "side cover")->x(), c.coverRight ? 3 * W / 4 : W / 4);
    EXPECT_EQ(clicks(*h), 1);
  }
}

TEST_F(InfoTest, TheWebButtonClicksOnPressAndOpensTheMakersAddress) {
  auto h = open();
  tapTab(*h, true);
  h->wait(300);
  h->clearTrace();
  auto web = buttonLabelled(*h, h->app->settings.makerUrl);
  const plat::Bounds b = web->contentBounds();
  const std::string at =
      std::to_string((b.xMin + b.xMax) / 2) + " " + std::to_string((b.yMin + b.yMax) / 2);
  // The tap is split in two to separate its effects: the click comes as the touch begins, the
  // address opens only as it ends.
  h->script("touch began " + at + "\n");
  EXPECT_EQ(clicks(*h), 1);
  EXPECT_TRUE(h->events("url").empty());
  h->script("touch ended " + at + "\n");
  const auto urls = h->events("url");
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0]["url"], "http://www.tavrilon.com");
  EXPECT_EQ(h->scene(), "info");
}

TEST_F(InfoTest, BackButtonAndBackKeyLeaveForTheMenu) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "back key" : "back button");
    auto h = open();
    // Cleared so that the "info" expected at the end must have been set on leaving.
    h->app->prevscene = "";
    if (key) {
      h->back();
    } else {
      // Found by its theme image instead of a label.
      tapOn(*h, findObject(h->platform->scenes().view("info"), [&](const plat::DisplayObject& o) {
        auto* b = dynamic_cast<const plat::Button*>(&o);
        return b && b->def().defaultFile == h->app->theme().backbtn;
      }));
    }
    EXPECT_EQ(clicks(*h), 1);
    const double at = h->platform->now();
    h->wait(200);
    // Halfway through the 400 ms way out, the cover is already below the bottom edge.
    EXPECT_GT(shown(*h, "tab cover")->y(), h->platform->area().H) << "the slide-out runs";
    h->wait(400);
    ASSERT_EQ(h->entered(), std::vector<std::string>{"menu"});
    EXPECT_NEAR(double(h->events("scene")[0]["t"]) - at, 400, 34);
    EXPECT_EQ(h->app->prevscene, "info");
  }
}

TEST_F(InfoTest, TheBackKeyDuringTheRebuildLeadsToTheMenu) {
  auto h = open();
  press(*h, "Gold");
  h->wait(100);
  ASSERT_EQ(h->scene(), "restartinfo");
  h->back();
  h->wait(1000);
  // "info" is missing from the list: the back key during the relay replaced the return to the
  // settings.
  EXPECT_EQ(h->entered(), (std::vector<std::string>{"restartinfo", "menu"}));
  EXPECT_EQ(clicks(*h), 2) << "the theme's click and the way back's";
}

// At every moment of the rebuild after a theme change (the tap's own frame, the relay, the
// frame of its timer, the fade back in) the back key leads to the menu, once; the relay's own
// change to the settings never wins over it.
TEST_F(InfoTest, TheBackKeyAtAnyMomentOfTheRebuildLeadsToTheMenu) {
  // The relay's 300 ms timer falls on frame 18, and the loop below adds frames 16 to 21, from
  // 266.7 to 350 ms.
  std::vector<double> delays = {0.0, 1000.0 / 60, 200.0, 400.0, 590.0};
  // Every frame around the relay's timer.
  for (int frame = 16; frame <= 21; ++frame) delays.push_back(frame * 1000.0 / 60);
  for (const double afterMs : delays) {
    SCOPED_TRACE(afterMs);
    auto h = open();
    // Press, wait and key go in one script, so no other wait comes between them and the delay is
    // the one listed.
    ASSERT_EQ(h->script("press Dark\nwait " + std::to_string(afterMs) + "\nkey back down\n" +
                        "key back up\nwait 1500\n"),
              0)
        << h->scriptErrors;
    EXPECT_EQ(h->scene(), "menu");
    const auto entered = h->entered();
    EXPECT_EQ(std::count(entered.begin(), entered.end(), "menu"), 1);
    EXPECT_FALSE(h->exited());
    EXPECT_EQ(h->app->data.colortheme, "dark") << "the theme stays chosen";
  }
}

}  // namespace
}  // namespace vexil::testing
