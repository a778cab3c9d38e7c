/*
 * Drives the app through a scripted harness onto the game over screen and checks what entering it
 * saves and sends, what it shows, and where the ways out lead. The fixture keeps one documents
 * folder for the whole test, so a launch finds the records that an earlier one saved. A typical
 * test launches to the menu, edits the progress record with progress(), enters with over(), then
 * reads the traced events, the app's state or the JSON files. The edit has to come before the
 * entry, since the screen picks up the record as it opens.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// A returning player whose game has just ended: the app launched on the menu, the progress
// record as a test sets it, then the game over screen with this game's results.
struct Game {
  long long score = 0, curobs = 0, curtimes = 0;
};

// Returns the script's own result, which callers compare with 0 and explain with scriptErrors.
// Callers that ignore it check the scene reached instead.
int press(Harness& h, const std::string& label) {
  return h.script("press " + label + "\n");
}
void tap(Harness& h, double x, double y) {
  h.script("tap " + std::to_string(x) + " " + std::to_string(y) + "\n");
}

class GameOverTest : public ::testing::Test {
 protected:
  // Makes an earlier launch on the empty folder, so the launches in the tests are those of a
  // returning player and land on the menu. This harness is gone before a test opens the folder
  // again.
  void SetUp() override {
    Harness first({.documents = &docs});
    first.launch();
  }

  // The folder outlives the returned harness. A test that loops over cases must therefore set
  // again each field it depends on, or it starts from what the previous case saved.
  std::unique_ptr<Harness> launched(const std::string& platform = "ios") {
    auto h = std::make_unique<Harness>(Harness::Setup{
        .device = {.platform = platform, .model = platform == "ios" ? "iPhone" : "Android"},
        .documents = &docs});
    h->launch();
    EXPECT_EQ(h->scene(), "menu");
    h->wait(1000);  // the menu's own login has had its answers
    return h;
  }
  // Goes to the game over screen past its slide-in and the reveal of the balances.
  void over(Harness& h, Game g = {}) {
    // The results have to be in adt before the scene changes, because the screen takes them from
    // there.
    h.app->adt.score = g.score;
    h.app->adt.curobs = g.curobs;
    h.app->adt.curtimes = g.curtimes;
    // Cleared before the entry and not after it, so the trace holds what the entry itself sends
    // and plays.
    h.clearTrace();
    h.app->gotoScene("gameover");
    h.wait(1000);
    // A failed ASSERT here returns from this helper alone; the test that called it carries on.
    ASSERT_EQ(h.scene(), "gameover");
  }
  // Changes the progress record on the disk, where the screen reads it.
  template <class F>
  void progress(Harness& h, F f) {
    f(h.app->data);
    ASSERT_TRUE(h.app->saveData());
  }
  // Throws when the file does not exist, which fails the test.
  json file(const std::string& name) { return json::parse(docs.read(name).value()); }
  // Names of the game service calls in the order made, without their arguments, so a test can
  // compare the whole sequence.
  std::vector<std::string> calls(Harness& h) {
    std::vector<std::string> out;
    for (const auto& e : h.events("gameservice")) out.push_back(e["call"]);
    return out;
  }

  TempDir docs;
};

TEST_F(GameOverTest, EveryGameIsARowAndTheBestGoesToTheAchievementRecord) {
  struct Case {
    const char* what;
    std::vector<long long> before;  // scores of earlier games
    long long score;
    long long hs;
  };
  // hs is the larger of the earlier best and this score: 100 and 40 keep 100, while 100, 20 and
  // 150 give 150. The achievement record is not reset between cases, but the expected values rise
  // from 0 to 100 to 150, so a leftover is never above the one expected.
  const Case cases[] = {
      {"first game, score 0", {}, 0, 0},
      {"below the best", {100}, 40, 100},
      {"a new best", {100, 20}, 150, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = launched();
    // Drops the rows the previous case left in the shared folder; they would upset the row count
    // below.
    h->app->best().removeFile();
    for (long long s : c.before) h->app->best().add(std::nullopt, double(s));
    over(*h, {.score = c.score});
    // Saves may still be queued in the writer, so they are pushed out before the file is read.
    h->platform->writer().flush();
    const json best = file("best.score");
    ASSERT_EQ(best["scores"].size(), c.before.size() + 1);
    bool found = false;
    for (const json& r : best["scores"])
      if (r["value"] == c.score && r["name"] == "You") found = true;
    EXPECT_TRUE(found) << best.dump();
    EXPECT_EQ(file("acs.ac1")["hs"], c.hs);
    // The leaderboard gets this game's score, not the best.
    json sent = nullptr;
    // Stays null if no score was sent, which fails the comparison. In the second case 40 must be
    // sent although the best is 100.
    for (const auto& e : h->events("gameservice"))
      if (e["call"] == "setHighScore") sent = e["args"];
    EXPECT_EQ(sent, (json{{"leaderboard", "com.tavrilon.vexil.global"}, {"score", c.score}}));
  }
}

TEST_F(GameOverTest, ShowsTheGameAndClearsItWhenLeftByAnyWay) {
  struct Way {
    const char* what;
    std::function<void(Harness&)> leave;
    const char* scene;
  };
  const Way ways[] = {
      {"back button", [](Harness& h) { tap(h, 30, 30); }, "menu"},
      {"back key", [](Harness& h) { h.back(); }, "menu"},
      {"Play Again", [](Harness& h) { press(h, "Play Again"); }, "maingame"},
      {"Enter key", [](Harness& h) { h.script("key enter down\nkey enter up\n"); }, "maingame"},
      {"High Scores", [](Harness& h) { press(h, "High Scores"); }, "highscores"},
      {"Free tokens", [](Harness& h) { press(h, "Free tokens!"); }, "freetokens"},
      {"token bar", [](Harness& h) { tap(h, 60, h.platform->area().H - 20); }, "buystuff"},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    auto h = launched();
    // Both values steer the exits: with gamesplayed at 1 Play Again would go to a lesson, and with
    // visitedstore at 0 the token bar would go to the introductory pages instead of buystuff.
    progress(*h, [](ProgressRecord& d) {
      d.gamesplayed = 5;
      d.visitedstore = 1;
    });
    // With rated13 set the third button reads "Free tokens!"; otherwise it would offer rating and
    // that way out could not be pressed.
    h->app->storage.plainSave({{"rated13", true}, {"soundon", true}, {"compd13", true}},
                              "sfxset.hl1");
    over(*h, {.score = 321, .curobs = 12, .curtimes = 3});
    EXPECT_EQ(gameState(*h->app)["score"], 321);
    EXPECT_EQ(gameState(*h->app)["curobs"], 12);
    EXPECT_EQ(gameState(*h->app)["curtimes"], 3);
    // Texts are compared whole, so the "3" of curtimes is not satisfied by "321".
    for (const char* shown : {"321", "12", "3", "This Round"})
      EXPECT_TRUE(findObject(h->platform->scenes().view("gameover"), [&](const auto& o) {
        auto* t = dynamic_cast<const plat::Text*>(&o);
        return t && t->text() == shown;
      })) << shown;
    // Entering has already traced sounds, so the click is searched for from this count onwards.
    const auto clicks = h->events("sound").size();
    w.leave(*h);
    h->wait(600);
    EXPECT_EQ(h->scene(), w.scene);
    const auto& a = h->app->adt;
    EXPECT_EQ(a.score, 0);
    EXPECT_EQ(a.curobs, 0);
    EXPECT_EQ(a.curtimes, 0);
    bool clicked = false;
    for (std::size_t i = clicks; i < h->events("sound").size(); ++i)
      if (h->events("sound")[i]["file"] == "audio/sidestick01.mp3") clicked = true;
    EXPECT_TRUE(clicked);
  }
}

TEST_F(GameOverTest, EntryResetsTheHandOffStartsTheMusicAndLogsInOnce) {
  auto h = launched("android");
  progress(*h, [](ProgressRecord& d) { d.gcopened = false; });
  // Values other than the expected ones, so the checks below can tell a reset from a field that
  // was never touched.
  h->app->adt.acget = true;
  h->app->adt.curac = 4;
  h->app->sfx.backgroundplay = 0;
  over(*h);
  EXPECT_FALSE(h->app->adt.acget);
  EXPECT_EQ(h->app->adt.curac, 0);
  EXPECT_EQ(h->app->sfx.backgroundplay, 1);
  bool music = false;
  for (const auto& e : h->events("sound"))
    if (e["file"] == "audio/Vexil.mp3" && e["channel"] == 1) music = true;
  EXPECT_TRUE(music);
  // The exact sequence matters: the score goes out before the login, and an extra call would fail
  // the test.
  EXPECT_EQ(calls(*h),
            (std::vector<std::string>{"init", "setHighScore", "login", "loadLocalPlayer"}));
  EXPECT_EQ(file("chkftl2.hl1")["gcopened"], true);

  h->app->gotoScene("menu");
  h->wait(500);
  progress(*h, [](ProgressRecord& d) { d.gcopened = true; });
  over(*h);
  // over() cleared the trace, so this list covers the second visit alone.
  EXPECT_EQ(calls(*h), std::vector<std::string>{"setHighScore"}) << "no login while gcopened";
}

TEST_F(GameOverTest, UpgradeHintOnlyUntilTheStoreWasOpened) {
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "store opened" : "store never opened");
    auto h = launched();
    // gameplayed starts false in both cases because showing the hint is what turns it on: the
    // saved flag ends true with the hint and stays false without it.
    progress(*h, [&](ProgressRecord& d) {
      d.storeopened = opened;
      d.gameplayed = false;
    });
    over(*h);
    EXPECT_EQ(gameState(*h->app)["hint"], !opened);
    EXPECT_EQ(bool(findObject(h->platform->scenes().view("gameover"),
                              [](const auto& o) {
                                auto* t = dynamic_cast<const plat::Text*>(&o);
                                return t && t->text() == "Tap to Upgrade";
                              })),
              !opened);
    EXPECT_EQ(file("chkftl2.hl1")["gameplayed"], !opened);
  }
}

TEST_F(GameOverTest, RateOpensTheStorePageEachTapAndTheNextVisitOffersFreeTokens) {
  struct Case {
    const char* platform;
    const char* page;
  };
  for (const Case& c :
       {Case{"ios", "itms-apps://itunes.apple.com/app/id000000000"},
        Case{"android", "market://details?id=com.tavrilon.vexil"},
        Case{"windows", "http://www.tavrilon.com"}, Case{"macos", "http://www.tavrilon.com"}}) {
    SCOPED_TRACE(c.platform);
    // The settings saved next also remove the rated13 that the previous platform's case left in
    // the folder.
    auto h = launched(c.platform);
    // An older release wrote no rated13: it counts as not rated.
    h->app->storage.plainSave({{"soundon", true}, {"compd13", true}}, "sfxset.hl1");
    over(*h);
    // The save goes through the one that also rewrites the digest record.
    std::filesystem::remove(docs.path() / "cbadsdata.hl3");
    EXPECT_EQ(gameState(*h->app)["third"], "rate");
    ASSERT_EQ(press(*h, "Rate Vexil!"), 0) << h->scriptErrors;
    // A second press under the same label shows that the button does not change during the visit,
    // even though rated13 is saved by then.
    ASSERT_EQ(press(*h, "Rate Vexil!"), 0) << h->scriptErrors << " the label stays";
    const auto urls = h->events("url");
    ASSERT_EQ(urls.size(), 2u);
    for (const auto& u : urls) EXPECT_EQ(u["url"], c.page);
    EXPECT_EQ(h->scene(), "gameover");
    // Compares the whole record, so the save must add rated13 and keep the two settings already
    // there.
    EXPECT_EQ(file("sfxset.hl1"), (json{{"rated13", true}, {"soundon", true}, {"compd13", true}}));
    EXPECT_TRUE(docs.read("cbadsdata.hl3")) << "the digest record is written again";

    h->app->gotoScene("menu");
    h->wait(500);
    // The choice between rating and free tokens is made on entry, so the screen has to be left and
    // entered again to see it change.
    over(*h);
    EXPECT_EQ(gameState(*h->app)["third"], "freetokens");
    ASSERT_EQ(press(*h, "Free tokens!"), 0) << h->scriptErrors;
    h->wait(600);
    EXPECT_EQ(h->scene(), "freetokens");
    EXPECT_EQ(h->app->prevscene, "menu");
  }
}

// The three actions are 150 wide beside the divider, 5 clear of it and of the right edge.
TEST_F(GameOverTest, TheActionButtonsAre150WideOnA320WideArea) {
  auto h = launched();
  over(*h);
  // The expected width depends on this area: half of 320 is 160, and 5 off each side leaves 150.
  ASSERT_EQ(h->platform->area().W, 320);
  ASSERT_EQ(h->script("state\n"), 0) << h->scriptErrors;
  std::map<std::string, double> widths;
  const json objects = h->events("state").back()["objects"];
  for (const auto& o : objects)
    if (o["kind"] == "button" && o.contains("text"))
      widths[o["text"].get<std::string>()] = o["width"];
  for (const char* label : {"Play Again", "High Scores", "Rate Vexil!"}) {
    // Checked before the lookup, because operator[] on the map would insert a missing label with
    // width 0.
    ASSERT_TRUE(widths.count(label)) << label << " is not shown";
    EXPECT_EQ(widths[label], 150) << label;
  }
}

TEST_F(GameOverTest, PlayAgainAfterTheFirstGameShowsTheTeleportLesson) {
  struct Case {
    int gamesplayed;
    const char* scene;
  };
  // Exactly one game played leads to the lesson; 2 and 9 go straight to the game.
  for (const Case& c : {Case{1, "initial7"}, Case{2, "maingame"}, Case{9, "maingame"}}) {
    SCOPED_TRACE(c.gamesplayed);
    auto h = launched();
    progress(*h, [&](ProgressRecord& d) { d.gamesplayed = c.gamesplayed; });
    over(*h);
    ASSERT_EQ(h->app->sfx.backgroundplay, 1);
    ASSERT_EQ(press(*h, "Play Again"), 0) << h->scriptErrors;
    // Read right after the press, before any wait: the music flags drop at once and not when the
    // next scene arrives.
    EXPECT_EQ(h->app->sfx.backgroundplay, 0);
    EXPECT_EQ(h->app->sfx.levelbgplay, 0);
    bool stopped = false;
    for (const auto& e : h->events("sound"))
      if (e["command"] == "stop" && e["channel"] == 1) stopped = true;
    EXPECT_TRUE(stopped) << "the menu music stops";
    h->wait(600);
    EXPECT_EQ(h->scene(), c.scene);
  }
}

TEST_F(GameOverTest, FirstTokenTapShowsTheStorePagesOnTheTappedTab) {
  for (int half : {0, 1}) {
    SCOPED_TRACE(half);
    auto h = launched();
    // Needed in both rounds, since the first tap saves visitedstore as 1 and the second round
    // would then open buystuff.
    progress(*h, [](ProgressRecord& d) { d.visitedstore = 0; });
    over(*h);
    const double W = h->platform->area().W, H = h->platform->area().H;
    // On the 320 wide area the taps land at 60 and 260, one in each half, and option must come out
    // as 0 and 1.
    tap(*h, half == 0 ? 60 : W - 60, H - 20);
    h->wait(600);
    EXPECT_EQ(h->scene(), "initial4");
    EXPECT_EQ(h->app->adt.option, half);
    EXPECT_EQ(file("chkftl2.hl1")["visitedstore"], 1);
  }
}

TEST_F(GameOverTest, BalancesShowOnceTheScreenHasSettled) {
  auto h = launched();
  progress(*h, [](ProgressRecord& d) {
    d.timetokens = 77;
    d.obtokens = 4321;
  });
  // Goes to the scene directly, as over() would wait past the moment being tested.
  h->app->gotoScene("gameover");
  auto shown = [&](const char* text) {
    auto o = findObject(h->platform->scenes().view("gameover"), [&](const auto& o) {
      auto* t = dynamic_cast<const plat::Text*>(&o);
      return t && t->text() == text;
    });
    // The text may exist while still hidden, so finding it is not enough.
    return o && o->visibleInTree();
  };
  h->wait(700);
  EXPECT_FALSE(shown("77"));
  EXPECT_FALSE(shown("4321"));
  // Brings the total to 800 ms, so the balances must appear between 700 and 800.
  h->wait(100);
  EXPECT_TRUE(shown("77"));
  EXPECT_TRUE(shown("4321"));
}

// Each half of the token bar is one tap area, edge to edge; its balances stand where the game
// screen puts them.
TEST_F(GameOverTest, EachHalfOfTheTokenBarIsOneTapAreaWithTheGamesBalances) {
  auto h = launched();
  progress(*h, [](ProgressRecord& d) {
    d.visitedstore = 1;
    d.timetokens = 7;
    d.obtokens = 4321;
  });
  const double W = h->platform->area().W, H = h->platform->area().H;
  auto iconX = [&](const std::string& scene, const std::string& file) {
    auto o = findObject(h->platform->scenes().view(scene), [&](const auto& o) {
      auto* i = dynamic_cast<const plat::Image*>(&o);
      // Limits the search to the bottom 40 units, so the same image higher up is not taken for the
      // bar's icon.
      return i && i->file() == file && o.contentBounds().yMin > H - 40;
    });
    // A negative position marks an icon that was not found; the ASSERT_GT below relies on it.
    if (!o) return -1.0;
    const plat::Bounds b = o->contentBounds();
    return (b.xMin + b.xMax) / 2;
  };
  h->app->gotoScene("maingame");
  h->wait(1000);
  ASSERT_EQ(h->scene(), "maingame");
  const double gameTime = iconX("maingame", h->app->theme().timetokenbtn);
  const double gameOb = iconX("maingame", h->app->theme().obtokenbtn);
  ASSERT_GT(gameTime, 0);
  over(*h);
  EXPECT_DOUBLE_EQ(iconX("gameover", h->app->theme().timetokenbtn), gameTime);
  EXPECT_DOUBLE_EQ(iconX("gameover", h->app->theme().obtokenbtn), gameOb);

  // Covers the outer edges, points around the icons, and both sides of the middle: at width 320,
  // 159 must give option 0 and 161 option 1.
  for (const double x : {1.0, 15.0, 39.0, W / 2 - 1, W / 2 + 1, 281.0, 305.0, W - 1}) {
    SCOPED_TRACE(x);
    // The previous tap left for the store, so the screen is entered anew for each point.
    over(*h);
    tap(*h, x, H - 20);
    h->wait(600);
    EXPECT_EQ(h->scene(), "buystuff");
    EXPECT_EQ(h->app->adt.option, x < W / 2 ? 0 : 1);
  }
}

}  // namespace
}  // namespace vexil::testing
