// The world's views while the game plays online: the board as the server ranks it, the
// player's runs not ranked yet, the last board while offline, and a run fetched for watching.
#include "platform/worldboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/online.h"
#include "tests/support/services.h"

namespace vexil::testing {
namespace {

using nlohmann::json;
using plat::BoardRow;
using plat::WorldBoard;

// The one board id these tests ask for. A run's score under another id, such as "another.board" in
// the cases below, must not show up in the view.
constexpr const char* kBoard = "com.tavrilon.vexil.global";

// Everything about a row follows from its rank, so a test can predict it: rank 57 is player 157,
// named P57, with score 9430 and run "run57".
BoardRow row(long long rank, std::string name = "") {
  if (name.empty()) name = "P" + std::to_string(rank);
  return {rank, 100 + rank, name, 10000 - rank * 10, "run" + std::to_string(rank), 1781500000};
}

// A board of `players` with its top 10, and the player's row at `mine` with two on each side.
WorldBoard board(long long players, std::optional<long long> mine) {
  // The fetch time is 2026-06-15 12:00 UTC, which the offline heading prints, so the two change
  // together.
  WorldBoard b{.leaderboard = kBoard, .players = players, .fetched = 1781524800};
  // An empty `mine` compares unequal to every rank, so without a place for the player no top row
  // is called Me.
  for (long long r = 1; r <= std::min(10LL, players); ++r)
    b.top.push_back(r == mine ? row(r, "Me") : row(r));
  if (mine) {
    b.mine = row(*mine, "Me");
    // The window is cut to the ranks that exist: place 3 of 50 gives rows 1 to 5, place 57 gives
    // 55 to 59. Place 11 gives 9 to 13, which overlaps the top 10 on purpose; the view has to drop
    // 9 and 10.
    for (long long r = std::max(1LL, *mine - 2); r <= std::min(players, *mine + 2); ++r)
      b.around.push_back(r == *mine ? *b.mine : row(r));
  }
  return b;
}

// Spells rows as the view prints them, with the same score formula as row(), so a change to one
// needs the other: rank 1 reads "1. P1 9990".
std::vector<std::string> rowLines(long long from, long long to) {
  std::vector<std::string> out;
  for (long long r = from; r <= to; ++r)
    out.push_back(std::to_string(r) + ". P" + std::to_string(r) + " " +
                  std::to_string(10000 - r * 10));
  return out;
}

// The pieces are declared in the order they need each other: the context is made from the rig, and
// the local service and the views from the context. The context's lambdas hold `this`, so a Views
// must stay where it was built and outlive whatever calls them.
struct Views {
  explicit Views(const TempDir& dir) : rig(dir.path()) {}
  plat::ServiceContext makeContext() {
    plat::ServiceContext c = rig.context();
    // The flag is read at each call, so a test can go offline or back online after the views are
    // built.
    c.online = [this] { return online ? &fake : nullptr; };
    c.watch = [this]() -> const std::function<void(const std::string&)>* { return &watcher; };
    return c;
  }
  // The board view opened, answered with `answer` (none: left loading).
  void open(std::function<void(FakeOnline&)> answer = nullptr) {
    // The request has to be made before `answer` runs, because answerWith replies through the
    // callback that showing the board left in the fake.
    ASSERT_TRUE(views.show("leaderboards", {{"leaderboard", kBoard}}));
    if (answer) answer(fake);
  }
  std::vector<std::string> lines() const { return rig.overlay.lines(); }
  // Taps the Watch action of the row that reads `text`.
  void watch(const std::string& text) {
    // -1 stands for "not found". If several rows read the same, the last one wins.
    double y = -1;
    for (const auto& o : rig.overlay.layer()->children())
      if (auto t = std::dynamic_pointer_cast<plat::Text>(o); t && t->text() == text) y = t->y();
    ASSERT_GE(y, 0) << "no row reads " << text;
    // The tap goes to the middle of the stage at the row's own height; the Watch text itself is
    // not looked up.
    const double x = rig.stage.width() / 2, t = rig.timers.now();
    rig.input.touch(plat::TouchPhase::Began, x, y, t);
    rig.input.touch(plat::TouchPhase::Ended, x, y, t + 50);
  }

  ServiceRig rig;
  FakeOnline fake;
  bool online = true;
  std::vector<std::string> watched;
  std::function<void(const std::string&)> watcher = [this](const std::string& t) {
    watched.push_back(t);
  };
  plat::ServiceContext context = makeContext();
  plat::LocalGameService local{context};
  plat::WorldViews views{context, local};
};

void answerWith(FakeOnline& f, std::optional<WorldBoard> b, std::string error = "") {
  // Exactly one request may have been made so far, so this fits only the first board opened on a
  // fake.
  ASSERT_EQ(f.boards.size(), 1u);
  f.boards.back()(b, error);
}

TEST(WorldViews, TheBoardShowsTheTopTheRowsAroundThePlayerAndWhatIsNotRankedYet) {
  const std::vector<std::string> top = rowLines(1, 10);
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::function<void(FakeOnline&)> answer;
    std::vector<plat::OnlineRun> runs;
    std::vector<std::string> lines;  // between the heading and the hint
    // Counts board rows only, not the heading, the "…" gap, the player's place or the runs being
    // checked.
    std::size_t rows;                // in the state line
  };
  std::vector<std::string> inTop = top;
  inTop[2] = "3. Me 9970";
  // The row counts come from the top 10 plus the rows around the player that are not in it: place
  // 57 adds five for 15, place 11 adds 11 to 13 for 13, and place 12 of 40 adds 11 to 14 for 14.
  const std::vector<Case> cases = {
      {"loading", nullptr, {}, {"Loading…"}, 0},
      {"in the top 10",
       [](FakeOnline& f) { answerWith(f, board(50, 3)); },
       {},
       with(inTop, {"You: 3 of 50"}),
       10},
      {"far below",
       [](FakeOnline& f) { answerWith(f, board(1000, 57)); },
       {},
       with(top, {"…", "55. P55 9450", "56. P56 9440", "57. Me 9430", "58. P58 9420",
                  "59. P59 9410", "You: 57 of 1000"}),
       15},
      {"just below the top: no gap, no row twice",
       [](FakeOnline& f) { answerWith(f, board(1000, 11)); },
       {},
       with(top, {"11. Me 9890", "12. P12 9880", "13. P13 9870", "You: 11 of 1000"}),
       13},
      {"no verified score",
       [](FakeOnline& f) { answerWith(f, board(50, std::nullopt)); },
       {},
       with(top, {"No verified score of yours yet"}),
       10},
      {"nobody on the board",
       [](FakeOnline& f) { answerWith(f, board(0, std::nullopt)); },
       {},
       {"No score yet", "No verified score of yours yet"},
       0},
      {"runs checking and rejected",
       [](FakeOnline& f) { answerWith(f, board(50, std::nullopt)); },
       {{"r4", "queued", "", {{kBoard, 700, false}}},
        {"r3", "pending", "", {{kBoard, 650, false}}},
        {"r2", "verified", "", {{kBoard, 600, true}}},
        {"r1", "rejected", "the replay ends elsewhere", {{kBoard, 9999, false}}},
        {"r0", "pending", "", {{"another.board", 5, false}}}},
       with(top, {"No verified score of yours yet", "Checking… 700", "Checking… 650",
                  "Rejected: the replay ends elsewhere 9999"}),
       10},
      {"offline with a last board",
       [](FakeOnline& f) {
         // The last board is in place before the failure arrives, since the view turns to it at
         // that moment.
         f.last = board(40, 12);
         answerWith(f, std::nullopt, "the server cannot be reached");
       },
       {},
       with(with({"Offline: the board of 2026-06-15 12:00 UTC"}, top),
            {"11. P11 9890", "12. Me 9880", "13. P13 9870", "14. P14 9860", "You: 12 of 40"}),
       14},
      {"offline with no board yet",
       [](FakeOnline& f) { answerWith(f, std::nullopt, "the server cannot be reached"); },
       {},
       {"Offline: no board to show yet"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory and fake, which keeps the count of requests at one and
    // carries no board over.
    TempDir dir;
    Views v(dir);
    v.fake.runList = c.runs;
    v.open(c.answer);
    EXPECT_EQ(v.fake.boardsAsked, std::vector<std::string>{kBoard});
    std::vector<std::string> expected = {"Leaderboard"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("Tap outside to close");
    EXPECT_EQ(v.lines(), expected);
    const json state = v.rig.overlay.state();
    EXPECT_EQ(state["view"], "leaderboards");
    ASSERT_EQ(state["rows"].size(), c.rows);
    if (c.rows > 0) {
      // No case puts the player first, so the first row is P1 even where Me is in the top 10.
      EXPECT_EQ(
          state["rows"][0],
          (json{{"rank", 1}, {"player", 101}, {"name", "P1"}, {"score", 9990}, {"run", "run1"}}));
    }
  }
}

TEST(WorldViews, OfflineOrForAnotherViewTheLocalServiceShowsItsOwn) {
  TempDir dir;
  Views v(dir);
  v.online = false;
  EXPECT_FALSE(v.views.show("leaderboards", {{"leaderboard", kBoard}}));
  EXPECT_FALSE(v.rig.overlay.isOpen());
  v.online = true;
  EXPECT_FALSE(v.views.show("friends", json::object()));
  // Neither refusal may have sent a request to the server.
  EXPECT_TRUE(v.fake.boards.empty());
}

TEST(WorldViews, AnAnswerAfterTheViewClosedOpensNothing) {
  TempDir dir;
  Views v(dir);
  v.open();
  v.rig.overlay.close();
  // With no answer given to open(), the callback is still held by the fake and can be called after
  // the close.
  answerWith(v.fake, board(50, 3));
  EXPECT_FALSE(v.rig.overlay.isOpen());
}

TEST(WorldViews, WatchFetchesTheRunWithAProgressBarThenPlaysIt) {
  TempDir dir;
  Views v(dir);
  v.open([](FakeOnline& f) { answerWith(f, board(1000, 57)); });
  // P56 is outside the top 10, so this also shows that the rows around the player can be watched.
  v.watch("56. P56");
  ASSERT_EQ(v.fake.replays.size(), 1u);
  EXPECT_EQ(v.fake.replays[0].player, 156);
  EXPECT_EQ(v.fake.replays[0].run, "run56");
  // The status is the last line but one; the hint to tap outside comes last.
  EXPECT_EQ(v.lines()[v.lines().size() - 2], "Loading the run…");
  v.fake.replays[0].progress(300, 1000);
  // The bar is the track and what is filled of it, 30% of the way.
  double track = 0, fill = 0;
  // The two rectangles are told apart by exact colour values: green 0.62 is the fill, alpha 0.15
  // the track. If the view's colours change, these must follow, or the widths stay 0.
  for (const auto& o : v.rig.overlay.layer()->children())
    if (auto r = std::dynamic_pointer_cast<plat::Rect>(o); r && r->color().g == 0.62)
      fill = r->width();
    else if (r && r->color().a == 0.15)
      track = r->width();
  ASSERT_GT(track, 0);
  EXPECT_NEAR(fill / track, 0.3, 1e-9);
  EXPECT_TRUE(v.watched.empty());

  v.fake.replays[0].done(std::string("# vexil replay\n"), "");
  EXPECT_EQ(v.watched, std::vector<std::string>{"# vexil replay\n"});
  EXPECT_FALSE(v.rig.overlay.isOpen()) << "the run plays over the app, not under the board";
}

TEST(WorldViews, AFailedFetchSaysWhyAndTheBackKeyStopsOneUnderWay) {
  TempDir dir;
  Views v(dir);
  v.open([](FakeOnline& f) { answerWith(f, board(50, 3)); });
  v.watch("1. P1");
  v.fake.replays[0].done(std::nullopt, "the run is not there");
  EXPECT_EQ(v.lines()[v.lines().size() - 2], "Cannot watch: the run is not there");
  EXPECT_TRUE(v.watched.empty());

  // A failed fetch leaves the board usable: the next tap starts a second request, held at index 1.
  v.watch("2. P2");
  ASSERT_EQ(v.fake.replays.size(), 2u);
  EXPECT_TRUE(v.rig.overlay.key("back", true));
  EXPECT_TRUE(v.rig.overlay.isOpen()) << "the back key stops the fetch, the board stays";
  // Stopping the fetch puts the player's place back where the loading text stood.
  EXPECT_EQ(v.lines()[v.lines().size() - 2], "You: 3 of 50");
  v.fake.replays[1].done(std::string("late"), "");
  EXPECT_TRUE(v.watched.empty()) << "a stopped fetch plays nothing";
  // The key is let go before it is pressed again, so the second press is one of its own.
  v.rig.overlay.key("back", false);
  v.rig.overlay.key("back", true);
  EXPECT_FALSE(v.rig.overlay.isOpen()) << "with nothing under way the back key closes it";
}

TEST(WorldViews, AHostThatCannotWatchShowsNoWatchAction) {
  TempDir dir;
  Views v(dir);
  v.context.watch = nullptr;
  // New views are built after the change, since those in `v` were made while the context could
  // still watch.
  plat::WorldViews views(v.context, v.local);
  ASSERT_TRUE(views.show("leaderboards", {{"leaderboard", kBoard}}));
  answerWith(v.fake, board(50, 3));
  for (const auto& o : v.rig.overlay.layer()->children())
    if (auto t = std::dynamic_pointer_cast<plat::Text>(o)) {
      EXPECT_NE(t->text(), "Watch");
    }
}

TEST(WorldViews, TheAchievementsAreTheServersAndOfflineThisDevicesWithALineSayingSo) {
  TempDir dir;
  Views v(dir);
  // ac1 is unlocked only on the device and ac9 is sent only by the server, so the title shown
  // tells which source was used.
  v.local.request("unlockAchievement", {{"identifier", "ac1"}}, nullptr);
  const json args = {{"titles", {{"ac1", "First Upgrade"}, {"ac9", "A Thousand"}}}};

  ASSERT_TRUE(v.views.show("achievements", args));
  EXPECT_EQ(v.lines(),
            (std::vector<std::string>{"Achievements", "Loading…", "Tap outside to close"}));
  ASSERT_EQ(v.fake.held.size(), 1u);
  v.fake.held[0](std::vector<plat::OnlineAchievement>{{"ac9", 1781524800, "r1"}}, "");
  EXPECT_EQ(v.lines(), (std::vector<std::string>{"Achievements", "A Thousand   2026-06-15",
                                                 "Tap outside to close"}));

  ASSERT_TRUE(v.views.show("achievements", args));
  // The second opening made a request of its own, at index 1. Its failure brings up ac1 from the
  // device, and the ac9 from the earlier answer is not shown.
  v.fake.held[1](std::nullopt, "the server cannot be reached");
  EXPECT_EQ(v.lines(),
            (std::vector<std::string>{"Achievements", "Offline: what this device keeps",
                                      "First Upgrade   2026-06-15", "Tap outside to close"}));
}

}  // namespace
}  // namespace vexil::testing
