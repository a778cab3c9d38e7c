/*
 * Checks the high scores screen: which rows it lists, how it writes their dates, what its
 * leaderboard icon sends to the game service and how the player leaves it. The fixture's open()
 * launches a fresh app, fills and saves the score table, enters the scene and clears the trace, so
 * the events a test reads come from its own actions. Rows are checked through the scene's state,
 * and in one test also through the text drawn on the screen.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

constexpr std::int64_t kDay = 86400;
// Noon leaves almost twelve hours on either side, so a time zone less than that far from UTC still
// shows the same day.
constexpr std::int64_t kJuly4th2024 = 1720094400;  // 12:00 UTC

// The high scores screen of a player with the given best-score rows, on a phone or a tablet.
class HighScoresTest : public ::testing::Test {
 protected:
  std::unique_ptr<Harness> open(const std::vector<double>& values, const char* model = "iPhone",
                                bool gameplayed = true) {
    auto h = std::make_unique<Harness>(Harness::Setup{
        .device = {.platform = "ios", .model = model, .screenW = 640, .screenH = 1136}});
    h->launch();
    h->wait(1000);
    // Set and saved before the scene is entered. The icon's test relies on it: without a game
    // played, the score sent is 0 whatever the table holds.
    h->app->data.gameplayed = gameplayed;
    h->app->saveData();
    ScoreTable& best = h->app->best();
    best.removeFile();
    // Dates follow the order of the input, not the rank: the value at index 2 is dated two days
    // after July 4th, wherever it ends up in the list.
    for (std::size_t i = 0; i < values.size(); ++i)
      best.add(std::nullopt, values[i], kJuly4th2024 + std::int64_t(i) * kDay);
    best.save();
    h->app->gotoScene("highscores");
    h->wait(1000);
    EXPECT_EQ(h->scene(), "highscores");
    h->clearTrace();
    return h;
  }
  json rows(Harness& h) { return gameState(*h.app)["rows"]; }
  // Collects the scores in the order they were sent, so a test can check both their number and
  // their values.
  std::vector<json> setHighScores(Harness& h) {
    std::vector<json> out;
    for (const auto& e : h.events("gameservice"))
      if (e["call"] == "setHighScore") out.push_back(e["args"]["score"]);
    return out;
  }
};

TEST_F(HighScoresTest, ListsTheBestRowsSixOnAPhoneSevenOnAnIPad) {
  // Sorted, these are 80, 80, 44, 12, 9, 5, 3, 1, 0. Equal scores keep a row each, a phone stops
  // at 5 and an iPad at 3.
  const std::vector<double> values = {5, 80, 0, 80, 12, 3, 44, 9, 1};
  struct Case {
    const char* model;
    std::size_t rows;
  };
  for (const Case& c : {Case{"iPhone", 6}, Case{"iPad", 7}}) {
    SCOPED_TRACE(c.model);
    auto h = open(values, c.model);
    const json shown = rows(*h);
    ASSERT_EQ(shown.size(), c.rows);
    const double sorted[] = {80, 80, 44, 12, 9, 5, 3};
    for (std::size_t i = 0; i < c.rows; ++i) {
      EXPECT_EQ(shown[i]["rank"], i + 1);
      EXPECT_EQ(shown[i]["value"], sorted[i]);
    }
    // The text "3" is the value of the seventh row, so it must be missing on a phone. The rank is
    // written "3." and cannot be mistaken for it.
    for (const char* text : {"1.", "80", "44", "3"})
      EXPECT_EQ(bool(findObject(h->platform->scenes().view("highscores"),
                                [&](const auto& o) {
                                  auto* t = dynamic_cast<const plat::Text*>(&o);
                                  return t && t->text() == text;
                                })),
                std::string(text) != "3" || c.rows == 7)
          << text;
  }
}

TEST_F(HighScoresTest, DatesShowMonthAndDayOnly) {
  // Rows of 2024 on the fixed date of 2026: the year does not show.
  auto h = open({30, 20, 10, 0});
  // The values were given in falling order, so rank and date run in step here: index 3 is July
  // 7th.
  const json shown = rows(*h);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0]["date"], "07/04");
  EXPECT_EQ(shown[1]["date"], "07/05");
  EXPECT_EQ(shown[3]["date"], "07/07");
  EXPECT_EQ(shown[3]["value"], 0) << "a score of 0 is listed like any other";
}

TEST_F(HighScoresTest, EmptyTableShowsNoRows) {
  auto h = open({});
  EXPECT_EQ(rows(*h), json::array());
}

TEST_F(HighScoresTest, LeaderboardIconSubmitsTheBestThenOpensTheView) {
  struct Case {
    const char* what;
    std::vector<double> values;
    bool gameplayed;
    long long sent;
  };
  // In the first case a best row of 70 exists but is held back, because no game counts as played.
  const Case cases[] = {
      {"no game played yet", {50, 70}, false, 0},
      {"empty table", {}, true, 0},
      {"the best row", {50, 70}, true, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = open(c.values, "iPhone", c.gameplayed);
    const double W = h->platform->area().W;
    const auto sounds = h->events("sound").size();
    // The second round shows that the icon works again once the view is closed, and that it
    // submits again each time.
    for (int tap = 0; tap < 2; ++tap) {
      // The waits of 400 and 200 ms fall on either side of the 500 ms delay before the view opens.
      h->script("tap " + std::to_string(W - 30) + " 30\nwait 400\n");
      EXPECT_FALSE(h->platform->overlayOpen()) << "not before 500 ms";
      h->script("wait 200\n");
      EXPECT_TRUE(h->platform->overlayOpen());
      // With the view open the back key must close just that; the scene is checked below to be
      // still the high scores.
      h->back();  // closes the service's view
    }
    EXPECT_EQ(setHighScores(*h), (std::vector<json>{c.sent, c.sent}));
    int shows = 0;
    for (const auto& e : h->events("gameservice"))
      if (e["call"] == "show" && e["args"]["view"] == "leaderboards") ++shows;
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(h->events("sound").size(), sounds) << "the icon makes no click";
    EXPECT_EQ(h->scene(), "highscores");
  }
}

// The desktop's own service shows its leaderboard in the player's language.
TEST_F(HighScoresTest, TheLocalLeaderboardSpeaksThePlayersLanguage) {
  for (const char* lang : {"en", "zh-hant", "zh-hans"}) {
    SCOPED_TRACE(lang);
    auto h = std::make_unique<Harness>(
        Harness::Setup{.device = {.platform = "windows", .locale = "", .language = lang}});
    h->launch();
    h->app->gotoScene("highscores");
    h->wait(1000);
    const double W = h->platform->area().W;
    h->script("tap " + std::to_string(W - 30) + " 30\nwait 700\n");
    ASSERT_EQ(h->script("state\n"), 0) << h->scriptErrors;
    const json overlay = h->events("state").back()["overlay"];
    ASSERT_TRUE(overlay.is_object()) << "no view opened";
    const Texts& l = h->app->adt.l;
    EXPECT_EQ(overlay["lines"].front(), l.at("lbt"));
    EXPECT_EQ(overlay["lines"].back(), l.at("tocl"));
  }
}

TEST_F(HighScoresTest, BackButtonAndBackKeyLeaveForTheMenu) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "back key" : "back button");
    auto h = open({10});
    h->app->adt.score = 99;
    // Blanked first, so the name found at the end must have been written by leaving this screen.
    h->app->prevscene = "";
    if (key)
      h->back();
    else
      h->script("tap 30 30\n");
    bool clicked = false;
    for (const auto& e : h->events("sound"))
      if (e["file"] == "audio/sidestick01.mp3") clicked = true;
    EXPECT_TRUE(clicked);
    h->wait(600);
    EXPECT_EQ(h->scene(), "menu");
    EXPECT_EQ(h->app->adt.score, 0);
    EXPECT_EQ(h->app->prevscene, "highscores");
  }
}

}  // namespace
}  // namespace vexil::testing
