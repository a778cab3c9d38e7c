#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "frame/storage/storage.h"
#include "game/achievements.h"
#include "game/gifts.h"
#include "platform/md5.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

json readJson(const TempDir& d, const std::string& name) {
  auto t = d.read(name);
  return t ? json::parse(*t) : json();
}

// A first launch, then a second launch on the same documents folder, as a player sees it.
class LaunchTest : public ::testing::Test {
 protected:
  void firstRun() {
    Harness h({.documents = &docs});
    h.launch();
  }
  // Starts a further run and lets the launch check route.
  std::unique_ptr<Harness> nextRun() {
    auto h = std::make_unique<Harness>(Harness::Setup{.documents = &docs});
    h->launch();
    return h;
  }
  TempDir docs;
};

TEST_F(LaunchTest, FirstLaunchWritesDefaultsAndShowsTheTutorial) {
  Harness h({.documents = &docs});
  h.launch();
  const auto lines = h.console();
  for (const char* l : {"Checking first time launch...", "Default is Light", "Welcome to Vexil!"})
    EXPECT_TRUE(has(lines, l)) << l;
  EXPECT_EQ(h.entered(), (std::vector<std::string>{"chkftl", "initial1"}));
  const double chkAt = h.events("scene")[0]["t"];
  const double nextAt = h.events("scene")[1]["t"];
  EXPECT_NEAR(nextAt - chkAt, 700, 34) << "700 ms behind the logo, then a 300 ms fade";
  EXPECT_EQ(readJson(docs, "sfxset.hl1"),
            (json{{"rated13", false}, {"soundon", true}, {"compd13", true}}));
  EXPECT_EQ(readJson(docs, "chkftl2.hl1")["direction"], "rtl");
  const json digests = readJson(docs, "cbadsdata.hl3");
  EXPECT_EQ(digests["hashc"], plat::md5Hex(*docs.read("chkftl2.hl1")));
  EXPECT_EQ(digests["hasha"], plat::md5Hex(*docs.read("acs.ac1")));
  EXPECT_EQ(h.app->adt.digest.firstlaunch, 0);
}

TEST_F(LaunchTest, ReturningPlayerIsVerifiedAndGoesToTheMenu) {
  firstRun();
  auto h = nextRun();
  const auto lines = h->console();
  EXPECT_TRUE(has(lines, "GOOD CITIZEN.  ~chkftl"));
  EXPECT_TRUE(has(lines, "GOOD CITIZEN.  ~ac"));
  EXPECT_TRUE(has(lines, "You played this game before!"));
  EXPECT_EQ(h->app->adt.digest.firstlaunch, 1);
  EXPECT_EQ(h->scene(), "menu") << "compd13 is true for a player who started fresh";
}

TEST_F(LaunchTest, EditedProgressRecordResetsEverythingButTheTheme) {
  firstRun();
  json p = readJson(docs, "chkftl2.hl1");
  p["obtokens"] = 99999;
  p["colortheme"] = "dark";
  docs.write("chkftl2.hl1", p.dump());
  docs.write("best.score", R"({"best":[]})");
  auto h = std::make_unique<Harness>(Harness::Setup{.documents = &docs});
  h->start();
  h->wait(500);  // behind the logo: the check has run, nothing has been saved since
  EXPECT_FALSE(docs.read("cbadsdata.hl3").has_value());
  h->wait(1000);
  EXPECT_TRUE(has(h->console(), "YOU CHEATED.  ~chkftl"));
  EXPECT_TRUE(has(h->console(), "Default is Dark")) << "the theme comes from the record as read";
  EXPECT_EQ(h->app->theme().name, "dark");
  EXPECT_EQ(readJson(docs, "chkftl2.hl1")["obtokens"], 0);
  EXPECT_FALSE(docs.read("best.score").has_value());
  EXPECT_EQ(readJson(docs, "sfxset.hl1")["compd13"], true) << "settings survive a reset";
  EXPECT_EQ(h->scene(), "menu");
}

TEST_F(LaunchTest, DeletedAchievementRecordIsRecreatedWithoutAReset) {
  firstRun();
  json p = readJson(docs, "chkftl2.hl1");
  std::filesystem::remove(docs.path() / "acs.ac1");
  auto h = nextRun();
  EXPECT_TRUE(has(h->console(), "GOOD CITIZEN.  ~chkftl"));
  EXPECT_TRUE(has(h->console(), "GOOD CITIZEN.  ~ac"));
  EXPECT_EQ(readJson(docs, "acs.ac1")["a1"], false);
  EXPECT_EQ(readJson(docs, "chkftl2.hl1"), p);
}

// A crash right after a launch-time reset deleted the digest record leaves this state; the
// player is taken as genuine rather than wiped a second time.
TEST_F(LaunchTest, ReturningPlayerWithoutADigestRecordIsGenuine) {
  firstRun();
  std::filesystem::remove(docs.path() / "cbadsdata.hl3");
  json p = readJson(docs, "chkftl2.hl1");
  auto h = nextRun();
  EXPECT_TRUE(has(h->console(), "GOOD CITIZEN.  ~chkftl"));
  EXPECT_TRUE(has(h->console(), "GOOD CITIZEN.  ~ac"));
  EXPECT_EQ(h->app->adt.digest.firstlaunch, 1);
  EXPECT_EQ(readJson(docs, "chkftl2.hl1")["obtokens"], p["obtokens"]);
}

TEST_F(LaunchTest, OlderRecordIsMigratedWithoutComparingDigests) {
  // An older version's record: no direction, no digest record at all, no settings.
  docs.write("chkftl2.hl1", R"({"obtokens":7,"colortheme":"doge"})");
  auto h = nextRun();
  const auto lines = h->console();
  EXPECT_TRUE(has(lines, "Default is Doge"));
  EXPECT_FALSE(has(lines, "GOOD CITIZEN.  ~chkftl"));
  EXPECT_FALSE(has(lines, "YOU CHEATED.  ~chkftl"));
  const json p = readJson(docs, "chkftl2.hl1");
  EXPECT_EQ(p["direction"], "rtl");
  EXPECT_EQ(p["obtokens"], 7);
  EXPECT_EQ(h->app->adt.digest.firstlaunch, 0);
  EXPECT_EQ(h->scene(), "com13") << "settings were missing, so the gift is due";
}

TEST_F(LaunchTest, VerifiedRunEndsTheAppWhenARecordChangesOutside) {
  firstRun();
  auto h = nextRun();
  ASSERT_EQ(h->app->adt.digest.firstlaunch, 1);
  docs.write("chkftl2.hl1", R"({"obtokens":5000,"direction":"rtl"})");
  h->app->loadData();
  EXPECT_TRUE(has(h->console(), "YOU CHEATED. ~load"));
  EXPECT_TRUE(h->exited());
  EXPECT_EQ(h->app->data.obtokens, 0) << "nothing of the changed file is taken";
  h->app->saveData();
  EXPECT_EQ(readJson(docs, "chkftl2.hl1")["obtokens"], 5000) << "nothing is saved after the end";
}

TEST_F(LaunchTest, FirstRunAdoptsAnOutsideChange) {
  Harness h({.documents = &docs});
  h.launch();
  docs.write("chkftl2.hl1", R"({"obtokens":5000,"direction":"rtl"})");
  h.app->loadData();
  EXPECT_FALSE(h.exited());
  EXPECT_EQ(h.app->data.obtokens, 5000);
}

// A player whose progress record a disk damaged: the achievements and the gift still owed
// are theirs.
TEST_F(LaunchTest, UnreadableProgressRecordLosesOnlyItself) {
  firstRun();
  {
    auto h = nextRun();
    h->app->ac.a[0] = true;
    ASSERT_TRUE(h->app->saveAc());
  }
  const std::string achievements = *docs.read("acs.ac1");
  docs.write("sfxset.hl1", R"({"rated13":false,"soundon":true})");  // the gift not yet paid
  const std::string damaged = R"({"obtokens":1200,"colortheme":"da)";
  docs.write("chkftl2.hl1", damaged);

  auto h = nextRun();
  EXPECT_TRUE(has(h->console(), "BAD RECORD. ~load chkftl2.hl1"));
  EXPECT_TRUE(has(h->console(), "KEPT AS chkftl2.hl1.bad"));
  EXPECT_FALSE(has(h->console(), "YOU CHEATED.  ~ac"));
  EXPECT_EQ(docs.read("chkftl2.hl1.bad"), damaged);
  EXPECT_EQ(docs.read("acs.ac1"), achievements);
  EXPECT_EQ(readJson(docs, "chkftl2.hl1")["obtokens"], 0);
  EXPECT_EQ(readJson(docs, "sfxset.hl1").contains("compd13"), false)
      << "the settings are not rewritten as a new player's";
  EXPECT_EQ(h->scene(), "com13") << "the gift is still owed";

  // The new progress record is signed: the next launch verifies it like any other.
  h.reset();
  auto again = nextRun();
  EXPECT_TRUE(has(again->console(), "GOOD CITIZEN.  ~chkftl"));
  EXPECT_TRUE(has(again->console(), "GOOD CITIZEN.  ~ac"));
  EXPECT_EQ(readJson(docs, "acs.ac1")["a1"], true);
}

// Values a record should never hold are clamped before the migration signs the record, and
// a game starts with them.
TEST_F(LaunchTest, OlderRecordWithValuesOutOfRangeIsClampedBeforeItIsSigned) {
  docs.write("chkftl2.hl1", R"({"obtokens":9007199254740993,"timetokens":3000000000,"ob1tier":-1,)"
                            R"("ob2tier":2147483647,"ob3tier":0,"time1tier":1e300,"time4tier":-7,)"
                            R"("colortheme":"light"})");
  auto h = nextRun();
  for (const char* f : {"obtokens", "ob1tier", "ob2tier", "ob3tier", "time1tier", "time4tier"})
    EXPECT_TRUE(has(h->console(), std::string("BAD FIELD ") + f + " ~chkftl2.hl1")) << f;
  const json p = readJson(docs, "chkftl2.hl1");
  EXPECT_EQ(p["direction"], "rtl");
  EXPECT_EQ(p["ob1tier"], 1);
  EXPECT_EQ(p["ob2tier"], 10000);
  EXPECT_EQ(p["ob3tier"], 1);
  EXPECT_EQ(p["time4tier"], 1);
  EXPECT_EQ(p["obtokens"], kMaxCount) << "a large balance is kept as large as it may be";
  EXPECT_FALSE(has(h->console(), "BAD FIELD timetokens ~chkftl2.hl1"));
  EXPECT_EQ(p["timetokens"], 3000000000) << "past a 32-bit int is no reason to clamp";
  h->app->gotoScene("maingame");
  // Before the first obstacle flies: at the top obstacle-size tier it crosses the field in a
  // few frames, and may or may not meet the ball.
  h->wait(700);
  EXPECT_EQ(h->scene(), "maingame");
  EXPECT_EQ(h->app->data.ob1tier, 1);

  h.reset();
  auto again = nextRun();
  EXPECT_TRUE(has(again->console(), "GOOD CITIZEN.  ~chkftl"));
}

// A player whose counts have all reached the top: what the game adds stops there, on screen
// and on disk, and play goes on as for anyone.
TEST_F(LaunchTest, CountsAtTheTopStayThereWhileTheGameGoesOn) {
  constexpr std::int64_t top = kMaxCount;
  const char* const counts[] = {"obtokens", "timetokens", "timeplayed", "gamesplayed"};
  firstRun();
  {
    auto h = nextRun();
    ProgressRecord& d = h->app->data;
    d.obtokens = d.timetokens = d.timeplayed = d.gamesplayed = top;
    ASSERT_TRUE(h->app->saveData());
  }
  auto h = nextRun();
  EXPECT_TRUE(has(h->console(), "GOOD CITIZEN.  ~chkftl"));
  for (const char* f : counts)
    EXPECT_FALSE(has(h->console(), std::string("BAD FIELD ") + f + " ~chkftl2.hl1")) << f;
  ASSERT_EQ(h->app->data.obtokens, top);

  h->app->gotoScene("maingame", 0);
  h->wait(1000);
  ASSERT_EQ(h->scene(), "maingame");
  named(*h->platform, "ball")->setPosition(-100000, -100000);  // out of every obstacle's way
  h->wait(30000);
  ASSERT_EQ(h->scene(), "maingame") << "the game goes on";
  EXPECT_GT(h->app->adt.curobs, 0) << "obstacle tokens were earned";
  EXPECT_GT(h->app->adt.curtimes, 0) << "a time token was earned";
  const ProgressRecord& d = h->app->data;
  EXPECT_EQ(d.obtokens, top);
  EXPECT_EQ(d.timetokens, top);
  EXPECT_EQ(d.gamesplayed, top);
  EXPECT_LT(d.timeplayed, 60) << "a full minute turns into a time token as always";
  const auto shown = findObject(h->platform->scenes().view("maingame"), [&](const auto& o) {
    auto* t = dynamic_cast<const plat::Text*>(&o);
    return t && t->text() == std::to_string(top);
  });
  EXPECT_TRUE(shown) << "the token bar shows the top";

  EXPECT_TRUE(payGift(*h->app, Gift::TutorialTokens, 200));
  for (int n : {2, 5}) {  // one reward in each currency
    h->app->ac.a[std::size_t(n - 1)] = true;
    EXPECT_TRUE(takeReward(*h->app, n)) << n;
  }
  EXPECT_EQ(h->app->data.obtokens, top);
  EXPECT_EQ(h->app->data.timetokens, top);

  ASSERT_EQ(h->script("state\n"), 0) << h->scriptErrors;
  const json saved = h->events("state").back()["files"]["chkftl2.hl1"];
  for (const char* f : {"obtokens", "timetokens", "gamesplayed"}) {
    EXPECT_TRUE(saved[f].is_number_integer()) << f;
    EXPECT_EQ(saved[f], top) << f;
  }
}

// A crash at any step of a save must not make the next launch wipe the player.
TEST_F(LaunchTest, CrashAtAnyStepOfASaveIsNotTakenForCheating) {
  firstRun();
  for (int crashAt = 0;; ++crashAt) {
    TempDir copy;
    for (const auto& f : std::filesystem::directory_iterator(docs.path()))
      std::filesystem::copy(f.path(), copy.path() / f.path().filename());
    bool crashed = false;
    {
      // Inline, so that the simulated crash stops the save where it is.
      Harness h({.documents = &copy, .writeBehind = false});
      h.launch();
      ASSERT_EQ(h.app->adt.digest.firstlaunch, 1);
      int step = 0;
      struct Crash {};
      h.platform->files().setFaultHook([&](plat::FileOp, const std::string&) {
        if (step++ == crashAt) throw Crash{};
        return true;
      });
      h.app->data.obtokens = 77;
      try {
        h.app->saveData();
      } catch (const Crash&) {
        crashed = true;
      }
    }
    auto after = std::make_unique<Harness>(Harness::Setup{.documents = &copy});
    after->launch();
    EXPECT_TRUE(has(after->console(), "GOOD CITIZEN.  ~chkftl")) << "crash at step " << crashAt;
    const int tokens = readJson(copy, "chkftl2.hl1")["obtokens"];
    EXPECT_TRUE(tokens == 0 || tokens == 77) << "torn or lost record at step " << crashAt;
    if (!crashed) break;  // the save ran through: every step has been tried
  }
}

}  // namespace
}  // namespace vexil::testing

namespace vexil::testing {
namespace {

// A first launch cut short at any write leaves a new player or one who is owed nothing: never
// one whom the next launch sends to the compensation notice.
TEST(FirstLaunchCrash, NeverLeavesAPlayerOwedTheCompensation) {
  struct Crash {};
  for (int crashAt = 0;; ++crashAt) {
    TempDir docs;
    bool crashed = false;
    {
      Harness h({.documents = &docs, .writeBehind = false});
      h.start();
      int step = 0;
      h.platform->files().setFaultHook([&](plat::FileOp, const std::string&) {
        if (step++ == crashAt) throw Crash{};
        return true;
      });
      try {
        h.wait(1200);
      } catch (const Crash&) {
        crashed = true;
      }
      h.platform->files().setFaultHook(nullptr);
    }
    Harness after({.documents = &docs});
    after.launch();
    EXPECT_NE(after.scene(), "com13") << "crash at write step " << crashAt;
    if (!crashed) break;  // the launch ran through: every step has been tried
  }
}

// The state line reads the saved files within the loaders' nesting limit: deeper, a file
// shows as its text, where decoding and copying it would overflow the stack.
TEST_F(LaunchTest, TheStateLineShowsADeeplyNestedFileAsItsText) {
  firstRun();
  const std::string nested = std::string(1000000, '[') + std::string(1000000, ']');
  docs.write("best.score", nested);
  auto h = nextRun();
  const json state = h->app->stateJson();
  EXPECT_EQ(state["files"]["best.score"], nested);
  EXPECT_TRUE(has(h->console(), "BAD RECORD. ~load best.score"));
}

}  // namespace
}  // namespace vexil::testing
