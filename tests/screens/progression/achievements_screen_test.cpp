/*
 * Drives the achievements screen of an app running on a temporary folder and checks the grid, the
 * details panel, the payment of rewards and the calls to the game service. A test first writes the
 * record files with records(), then launches again with onScreen(), so what the screen shows comes
 * from disk. Results are read from the scene's state as JSON, from the buttons in the view tree
 * and from the save files, parsed afresh. The last test throws from the disk layer between the two
 * writes of a reward and checks that the next visit settles the flag without paying again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frame/storage/records.h"
#include "game/achievements.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// A type of its own lets EXPECT_THROW tell the simulated crash from an ordinary exception, which
// would fail the test.
struct Crash {};

// A returning player whose records each test sets, then a launch that opens the screen.
class AchievementsScreenTest : public ::testing::Test {
 protected:
  // The launch on the empty folder uses up the first start, so the launches that follow are a
  // returning player's; onScreen() expects those to land on the menu.
  void SetUp() override {
    Harness first({.documents = &docs});
    first.launch();
  }
  // Writes the records through the game's own storage, so their digests stay genuine.
  void records(std::vector<int> won, std::vector<int> taken, int obtokens = 0) {
    Harness h({.documents = &docs});
    h.launch();
    AchievementRecord ac;
    // Achievements are numbered from 1 and the flags from 0: winning 4 sets a[3], and taking its
    // reward sets g[3]. A number of 0 would wrap to a huge index.
    for (int n : won) ac.a[std::size_t(n - 1)] = true;
    for (int n : taken) ac.g[std::size_t(n - 1)] = true;
    h.app->storage.saveTable(ac.toJson(), "acs.ac1");
    // Starts from a copy of what the launch loaded, so the fields not set below keep their values.
    // That includes timetokens, so a test reads that balance before it compares.
    ProgressRecord data = h.app->data;
    data.obtokens = obtokens;
    // The crash test calls this again on the same folder for each step; without the reset, what
    // the previous pass left in acpaid would carry over into the next one.
    data.acpaid.reset();
    data.gamesplayed = 3;
    h.app->storage.saveTable(data.toJson(), "chkftl2.hl1");
  }
  // Inline for a test that simulates a crash in the disk layer.
  std::unique_ptr<Harness> onScreen(plat::DeviceInfo device = {}, bool inlineSaves = false) {
    // With write-behind off, a save runs on the caller's thread, so an exception thrown in the
    // fault hook reaches the test.
    auto h = std::make_unique<Harness>(
        Harness::Setup{.device = device, .documents = &docs, .writeBehind = !inlineSaves});
    h->launch();
    EXPECT_EQ(h->scene(), "menu");
    // Cleared before the scene change and not after it, because the tests need the events of the
    // entry itself: the unlock calls, and "achievements" as the first scene entered.
    h->clearTrace();
    h->app->gotoScene("achievements", 200);
    h->wait(1000);  // past the fade and the grid's slide-in
    EXPECT_EQ(h->scene(), "achievements");
    return h;
  }
  static json screen(Harness& h) { return gameState(*h.app); }
  // Goes through the texts the app has loaded, so the title follows the language of the launch.
  static std::string title(Harness& h, int n) { return h.app->adt.l.at(achievement(n).title); }
  // The grid's button of achievement n.
  static std::shared_ptr<plat::Button> gridButton(Harness& h, int n) {
    // Finds the button by its visible title and returns null if no button carries it.
    return std::dynamic_pointer_cast<plat::Button>(
        findObject(h.platform->scenes().view("achievements"), [&](const plat::DisplayObject& o) {
          auto* b = dynamic_cast<const plat::Button*>(&o);
          return b && b->label() == title(h, n);
        }));
  }
  // An ASSERT in a helper leaves the helper alone, not the test, so after a failed press the test
  // runs on and its later checks may fail too.
  static void open(Harness& h, int n) {
    ASSERT_EQ(h.script("press " + title(h, n) + "\nwait 300\n"), 0) << h.scriptErrors;
  }
  static void tap(Harness& h, double x, double y, double waitMs) {
    ASSERT_EQ(h.script("tap " + std::to_string(x) + " " + std::to_string(y) + "\nwait " +
                       std::to_string(waitMs) + "\n"),
              0)
        << h.scriptErrors;
  }
  static void tapReward(Harness& h, double waitMs) {
    // Taps a place, not an object, so the same call also works on a lock or a checkmark, where the
    // tests expect it to do nothing.
    tap(h, h.platform->area().W / 2, h.platform->area().H * 0.62, waitMs);
  }
  // The same corner serves the grid and the details: with the details open it closes them, and on
  // the grid it leaves for the menu.
  static void tapBack(Harness& h) { tap(h, 30, 30, 500); }
  json file(const std::string& name) { return json::parse(*docs.read(name)); }

  TempDir docs;
};

TEST_F(AchievementsScreenTest, NothingWonShowsNineInactiveButtonsAndLocks) {
  records({}, {});
  auto h = onScreen();
  const Theme& t = h->app->theme();
  EXPECT_EQ(screen(*h)["won"], json(std::vector<bool>(9, false)));
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE("achievement " + std::to_string(n));
    auto b = gridButton(*h, n);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->def().defaultFile, t.nacbtn);
    EXPECT_EQ(b->def().overFile, t.buttonover);
    EXPECT_DOUBLE_EQ(b->def().labelColor.r, t.nact.r);
    EXPECT_DOUBLE_EQ(b->def().fontSize, h->platform->area().W / 32.0);
    open(*h, n);
    EXPECT_EQ(screen(*h)["details"], n);
    EXPECT_EQ(screen(*h)["panel"], "lock");
    // The tap is repeated on all nine locks, and the two balances read after the loop must still
    // be 0, so a payment by any one of them would show.
    tapReward(*h, 100);  // where a reward would be: nothing to take
    tapBack(*h);
    EXPECT_EQ(screen(*h)["details"], 0);
    EXPECT_EQ(screen(*h)["panel"], nullptr);
  }
  EXPECT_EQ(file("chkftl2.hl1")["obtokens"], 0);
  EXPECT_EQ(file("chkftl2.hl1")["timetokens"], 0);
  EXPECT_EQ(h->scene(), "achievements") << "the second back button only closes the details";
}

// The online icon submits the best score by the leaderboard's rule, then opens the view.
TEST_F(AchievementsScreenTest, OnlineIconSubmitsTheBestScoreThenShowsTheAchievements) {
  records({}, {});
  struct Case {
    bool gameplayed;
    std::vector<double> rows;
    long long sent;
  };
  // Without a game played the score sent is 0 even though a row of 50 exists; an empty table also
  // gives 0; otherwise the highest row goes out, 80 out of 50 and 80.
  const Case cases[] = {{false, {50}, 0}, {true, {}, 0}, {true, {50, 80}, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE("gameplayed " + std::to_string(c.gameplayed) + ", " +
                 std::to_string(c.rows.size()) + " rows");
    auto h = onScreen();
    h->app->data.gameplayed = c.gameplayed;
    // The rows are added in memory and not saved here. The second case relies on this, as its
    // launch must find an empty table.
    for (double v : c.rows) h->app->best().add(std::nullopt, v);
    h->clearTrace();
    // After 100 ms the submission must be the one call made; the view may follow only within the
    // 500 ms waited below.
    tap(*h, h->platform->area().W - 30, 30, 100);
    auto calls = h->events("gameservice");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["call"], "setHighScore");
    EXPECT_EQ(calls[0]["args"]["score"], c.sent);
    EXPECT_EQ(calls[0]["args"]["leaderboard"], onlineLeaderboardId(*h->app));
    h->wait(500);
    calls = h->events("gameservice");
    ASSERT_EQ(calls.size(), 2u) << "the view opens after the submission";
    EXPECT_EQ(calls[1]["call"], "show");
    EXPECT_EQ(calls[1]["args"]["view"], "achievements");
  }
}

// The desktop's own service lists what was won by the titles the player reads on the grid,
// in the player's language, each with its day.
TEST_F(AchievementsScreenTest, TheLocalServiceViewShowsTitlesInThePlayersLanguage) {
  records({1, 4}, {});
  for (const char* lang : {"en", "zh-hant", "zh-hans"}) {
    SCOPED_TRACE(lang);
    auto h = onScreen({.platform = "windows", .locale = "", .language = lang});
    h->wait(500);  // the visit's unlocks are answered
    tap(*h, h->platform->area().W - 30, 30, 700);
    ASSERT_EQ(h->script("state\n"), 0) << h->scriptErrors;
    const json overlay = h->events("state").back()["overlay"];
    ASSERT_TRUE(overlay.is_object()) << "no view opened";
    const auto& lines = overlay["lines"];
    EXPECT_EQ(lines[0], h->app->adt.l.at("ac"));
    // The harness runs on a fixed date, so the day of the unlock is known in advance.
    const std::string day = "   2026-06-15";
    EXPECT_EQ(lines[1], title(*h, 1) + day);
    EXPECT_EQ(lines[2], title(*h, 4) + day);
    EXPECT_EQ(lines.back(), h->app->adt.l.at("tocl"));
    // A service identifier in the list would mean that the view fell back to the raw id instead of
    // the title.
    for (const auto& l : lines)
      EXPECT_EQ(l.get<std::string>().find(onlineAchievementId(*h->app, 1)), std::string::npos) << l;
  }
}

TEST_F(AchievementsScreenTest, RewardTakenOnTheNoticeShowsTheCheckmark) {
  // Achievement 2 is won and taken, 3 is won and still waiting, so one launch shows both panels.
  records({2, 3}, {2});
  auto h = onScreen();
  open(*h, 2);
  EXPECT_EQ(screen(*h)["panel"], "checkmark");
  // The wait is longer than the second in which the details close after a payment, so details
  // still open mean that nothing was taken.
  tapReward(*h, 1200);
  EXPECT_EQ(screen(*h)["details"], 2) << "there is no reward to take";
  EXPECT_EQ(file("chkftl2.hl1")["obtokens"], 0);
  tapBack(*h);
  open(*h, 3);
  EXPECT_EQ(screen(*h)["panel"], "reward");
  EXPECT_EQ(screen(*h)["reward"], 2000);
}

TEST_F(AchievementsScreenTest, WaitingRewardIsPaidOnceAndThenShowsTheCheckmark) {
  // Achievement 5 pays 10 time tokens. The 7 obtokens are there to show that the other currency
  // stays untouched.
  records({5}, {}, 7);
  auto h = onScreen();
  auto button = gridButton(*h, 5);
  EXPECT_EQ(button->def().defaultFile, h->app->theme().button);
  EXPECT_DOUBLE_EQ(button->def().labelColor.r, h->app->theme().act.r);
  open(*h, 5);
  EXPECT_EQ(screen(*h)["panel"], "reward");
  EXPECT_EQ(screen(*h)["reward"], 10);
  const int time = file("chkftl2.hl1")["timetokens"];
  tapReward(*h, 100);
  EXPECT_EQ(screen(*h)["panel"], "checkmark");
  EXPECT_EQ(file("chkftl2.hl1")["timetokens"], time + 10);
  EXPECT_EQ(file("chkftl2.hl1")["obtokens"], 7);
  EXPECT_EQ(file("acs.ac1")["g5"], true);
  h->wait(1000);
  EXPECT_EQ(screen(*h)["details"], 0) << "the details close by themselves";
  EXPECT_EQ(gridButton(*h, 5)->def().defaultFile, h->app->theme().button)
      << "the grid keeps its style";
  open(*h, 5);
  EXPECT_EQ(screen(*h)["panel"], "checkmark");
  tapReward(*h, 100);
  EXPECT_EQ(file("chkftl2.hl1")["timetokens"], time + 10);

  auto again = onScreen();
  open(*again, 5);
  EXPECT_EQ(screen(*again)["panel"], "checkmark");
  EXPECT_EQ(file("chkftl2.hl1")["timetokens"], time + 10);
}

TEST_F(AchievementsScreenTest, EveryVisitUnlocksEveryWonAchievementAndOnlyThose) {
  // The reward of 4 is already taken, yet its unlock is still expected: winning decides, not
  // taking.
  records({1, 4, 9}, {4});
  for (const char* platform : {"ios", "android"}) {
    SCOPED_TRACE(platform);
    // The second visit is a new launch on the same folder and must send the same calls again.
    // Comparing whole vectors also fixes their order and rules out extra ones.
    for (int visit = 0; visit < 2; ++visit) {
      auto h = onScreen({.platform = platform});
      std::vector<json> unlocks;
      for (const auto& e : h->events("gameservice"))
        if (e["call"] == "unlockAchievement") unlocks.push_back(e["args"]);
      std::vector<json> expected;
      for (int n : {1, 4, 9})
        expected.push_back({{"identifier", onlineAchievementId(*h->app, n)},
                            {"percentComplete", 100},
                            {"showsCompletionBanner", false}});
      EXPECT_EQ(unlocks, expected) << "visit " << visit;
    }
  }
}

TEST_F(AchievementsScreenTest, BackKeyClosesTheDetailsThenLeavesForTheMenu) {
  records({2}, {});
  for (const bool details : {true, false}) {
    SCOPED_TRACE(details ? "details open" : "grid shown");
    auto h = onScreen();
    if (details) open(*h, 2);
    // A leftover score that leaving the screen must set back to 0.
    h->app->adt.score = 5;
    h->back();
    h->wait(100);
    EXPECT_EQ(screen(*h)["details"], 0);
    EXPECT_EQ(h->scene(), "achievements") << "the leave waits for the details to close";
    h->wait(800);
    EXPECT_EQ(h->scene(), "menu");
    EXPECT_EQ(h->entered(), (std::vector<std::string>{"achievements", "menu"}));
    EXPECT_EQ(h->app->prevscene, "achievements");
    EXPECT_EQ(h->app->adt.score, 0);
    // The reward of achievement 2 is still waiting here, so a payment on the way out would show as
    // a balance above 0.
    EXPECT_EQ(file("chkftl2.hl1")["obtokens"], 0) << "leaving pays nothing";
  }
  auto h = onScreen();
  tapBack(*h);
  EXPECT_EQ(h->scene(), "menu") << "the back button leaves too";
}

TEST_F(AchievementsScreenTest, GridActsOnlyWhileItIsShown) {
  records({}, {});
  auto h = onScreen();
  open(*h, 2);
  // Calls the handler directly, so the check covers the handler's own guard and not merely whether
  // a tap can reach a covered button.
  gridButton(*h, 5)->def().onRelease();
  EXPECT_EQ(screen(*h)["details"], 2);
}

// The process dies while the achievement record takes its flag, after the progress record
// took the tokens: the next visit shows the reward as taken and pays nothing more.
TEST_F(AchievementsScreenTest, CrashBetweenTheTwoWritesOfARewardLeavesItPaidOnce) {
  for (const plat::FileOp step :
       {plat::FileOp::OpenTemp, plat::FileOp::Write, plat::FileOp::Sync, plat::FileOp::Rename}) {
    SCOPED_TRACE("crash before step " + std::to_string(int(step)));
    records({2}, {}, 3);
    {
      auto h = onScreen({}, /*inlineSaves=*/true);
      open(*h, 2);
      auto take = std::dynamic_pointer_cast<plat::Button>(
          findObject(h->platform->scenes().view("achievements"), [](const plat::DisplayObject& o) {
            // The button has no label to search for, so it is picked by its blank image, its
            // height of 40 and being visible.
            auto* b = dynamic_cast<const plat::Button*>(&o);
            return b && b->visibleInTree() && b->def().defaultFile == "images/blank.png" &&
                   b->height() == 40;
          }));
      ASSERT_TRUE(take);
      // Only writes of the achievement record fail. The progress record, saved earlier in the same
      // payment, reaches the disk in full.
      h->platform->files().setFaultHook([step](plat::FileOp op, const std::string& name) {
        if (name == "acs.ac1" && op == step) throw Crash{};
        return true;
      });
      EXPECT_THROW(take->def().onRelease(), Crash);
      // Removed before the harness is destroyed, so that a write during teardown cannot throw.
      h->platform->files().setFaultHook(nullptr);
    }
    // The 3 tokens from records() plus the reward of 1000.
    EXPECT_EQ(file("chkftl2.hl1")["obtokens"], 1003);
    EXPECT_EQ(file("acs.ac1")["g2"], false) << "the flag must not have reached the disk";

    auto h = onScreen();
    EXPECT_EQ(file("acs.ac1")["g2"], true) << "the visit settles the flag";
    open(*h, 2);
    EXPECT_EQ(screen(*h)["panel"], "checkmark");
    tapReward(*h, 100);
    EXPECT_EQ(file("chkftl2.hl1")["obtokens"], 1003);
  }
}

}  // namespace
}  // namespace vexil::testing
