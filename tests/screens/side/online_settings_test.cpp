// The game on Vexil Online as the player meets it: Online and Name on the settings tab, and
// the world board from the high scores screen, in the state line a check outside reads.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/achievements.h"
#include "platform/gameservice.h"
#include "platform/worldboard.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"
#include "tests/support/online.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// The local service's calls with the world's views in front of them, as the window's online
// game service has.
class WorldService : public plat::GameService {
 public:
  explicit WorldService(const plat::ServiceContext& c) : local_(c), world_(c, local_) {}
  void init(const std::string& provider, Listener listener) override {
    local_.init(provider, std::move(listener));
  }
  void request(const std::string& call, const json& args, Listener listener) override {
    local_.request(call, args, std::move(listener));
  }
  void show(const std::string& view, const json& args) override {
    if (!world_.show(view, args)) local_.show(view, args);
  }

 private:
  plat::LocalGameService local_;
  plat::WorldViews world_;
};

class OnlineTest : public ::testing::Test {
 protected:
  // The app launched on `fake`, or on no server at all, then on `scene`.
  std::unique_ptr<Harness> open(const std::string& scene, bool online = true) {
    auto h = std::make_unique<Harness>(
        Harness::Setup{.services = {.gameService = [](const plat::ServiceContext& c) {
                         return std::make_unique<WorldService>(c);
                       }}});
    if (online) h->platform->online = &fake;
    h->platform->watch = [this](const std::string& t) { watched.push_back(t); };
    h->launch();
    h->app->gotoScene(scene);
    h->wait(1000);
    EXPECT_EQ(h->scene(), scene);
    return h;
  }
  static json online(Harness& h) { return gameState(*h.app)["online"]; }
  static void tapOn(Harness& h, const plat::DisplayPtr& obj) {
    ASSERT_TRUE(obj);
    const plat::Bounds b = obj->contentBounds();
    ASSERT_EQ(h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
                       std::to_string((b.yMin + b.yMax) / 2) + "\n"),
              0)
        << h.scriptErrors;
  }

  FakeOnline fake;
  std::vector<std::string> watched;
};

TEST_F(OnlineTest, WithNoServerNamedSettingsShowNothingOfIt) {
  auto h = open("info", false);
  EXPECT_FALSE(named(*h->platform, "online", "info"));
  EXPECT_FALSE(named(*h->platform, "name", "info"));
  EXPECT_FALSE(gameState(*h->app).contains("online"));
}

TEST_F(OnlineTest, OnlineTurnsItOffAndOnAgain) {
  auto h = open("info");
  ASSERT_EQ(online(*h)["enabled"], true);
  tapOn(*h, named(*h->platform, "online", "info"));
  EXPECT_FALSE(fake.on);
  EXPECT_EQ(online(*h)["enabled"], false);
  const auto button =
      std::dynamic_pointer_cast<plat::Button>(named(*h->platform, "online", "info"));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->def().defaultFile, h->app->theme().button) << "no longer pressed in";
  tapOn(*h, button);
  EXPECT_TRUE(fake.on);
  EXPECT_EQ(fake.toggles, 2);
}

TEST_F(OnlineTest, TheNameIsCheckedAsItIsTyped) {
  auto h = open("info");
  fake.shownName = "Ada";
  tapOn(*h, named(*h->platform, "name", "info"));
  ASSERT_EQ(online(*h)["typing"], true);
  EXPECT_EQ(online(*h)["typed"], "Ada") << "typing starts from the name the server holds";
  struct Step {
    const char* what;
    std::function<void(Harness&)> act;
    std::string typed;
    std::string check;  // the text-table key of what the player reads
  };
  const std::string twenty(20, 'x');
  const std::vector<Step> steps = {
      {"erase", [](Harness& h) { h.key("erase", true), h.key("erase", false); }, "Ad", "olne0"},
      {"a space at the end", [](Harness& h) { h.platform->text(" "); }, "Ad ", "olne5"},
      {"then more", [](Harness& h) { h.script("type a L\n"); }, "Ad a L", "olne0"},
      {"too long", [&](Harness& h) { h.platform->text(twenty); }, "Ad a L" + twenty, "olne3"},
      {"a zero-width space",
       [&](Harness& h) {
         for (int i = 0; i < 26; ++i) h.key("erase", true);
         h.platform->text("A\xe2\x80\x8b");
       },
       "A\xe2\x80\x8b", "olne4"},
      {"erased to nothing",
       [](Harness& h) {
         h.key("erase", true);
         h.key("erase", true);
         h.key("erase", true);
       },
       "", "olne2"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(*h);
    EXPECT_EQ(online(*h)["typed"], s.typed);
    EXPECT_EQ(online(*h)["check"], s.check);
    EXPECT_EQ(online(*h)["checkText"], h->app->adt.l.at(s.check));
  }
  h->key("enter", true);
  EXPECT_TRUE(fake.names.empty()) << "a name the server would refuse is not sent";
  EXPECT_EQ(h->scene(), "info") << "nor did the keys leave the screen";
}

TEST_F(OnlineTest, EnterSendsTheNameAndTheServersAnswerShows) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "taken" : "refused");
    fake.shownName = "";
    auto h = open("info");
    tapOn(*h, named(*h->platform, "name", "info"));
    h->platform->text("Ada");
    h->key("enter", true);
    h->key("enter", false);
    ASSERT_EQ(fake.names.size(), 1u);
    EXPECT_EQ(fake.names[0].first, "Ada");
    EXPECT_EQ(online(*h)["typing"], false);
    EXPECT_EQ(online(*h)["check"], "olns");
    if (ok) fake.shownName = "Ada";
    fake.names[0].second(ok, ok ? "" : "the server cannot be reached");
    EXPECT_EQ(online(*h)["checkText"], ok ? "Saved" : "Not saved: the server cannot be reached");
    fake.names.clear();
  }
}

// The server plays a run back with no server named: the back key does there what it does here.
TEST_F(OnlineTest, TheBackKeyWhileTypingLeavesTheScreenAndSendsNothing) {
  auto h = open("info");
  tapOn(*h, named(*h->platform, "name", "info"));
  h->platform->text("Zed");
  h->back();
  h->wait(600);
  EXPECT_EQ(h->scene(), "menu");
  EXPECT_TRUE(fake.names.empty());
  EXPECT_FALSE(h->platform->typing()) << "Backspace is the back key again";
}

// A run recorded online is played back by the server with no server named: every tap on the
// settings must land on what it landed on here.
TEST_F(OnlineTest, EveryOtherSettingStandsWhereItDoesWithNoServer) {
  auto places = [](Harness& h) {
    std::vector<std::string> out;
    for (const auto& o : plat::collectVisible(*h.platform->scenes().view("info"), nullptr)) {
      if (o.name == "online" || o.name == "name" || o.name == "name field" ||
          o.name == "name check")
        continue;
      out.push_back(o.kind + " " + o.text + " " + o.image + " " + std::to_string(o.x) + "," +
                    std::to_string(o.y));
    }
    return out;
  };
  auto online = open("info");
  auto offline = open("info", false);
  EXPECT_EQ(places(*online), places(*offline));
}

// What a check outside compares with the server's board: the rows of the overlay, in order.
TEST_F(OnlineTest, TheStateLineShowsTheBoardsRowsAndWatchPlaysOne) {
  auto h = open("highscores");
  const double W = h->platform->area().W;
  h->script("tap " + std::to_string(W - 30) + " 30\nwait 700\n");
  ASSERT_EQ(fake.boards.size(), 1u) << "the world board was asked for";
  EXPECT_EQ(fake.boardsAsked[0], onlineLeaderboardId(*h->app));
  plat::WorldBoard b{.leaderboard = fake.boardsAsked[0], .players = 2, .fetched = 1781524800};
  b.top = {{1, 9, "Bo", 500, "r9", 1781500000}, {2, 17, "", 400, "r17", 1781500000}};
  b.mine = b.top[1];
  b.around = b.top;
  fake.boards[0](b, "");
  ASSERT_EQ(h->script("state\n"), 0) << h->scriptErrors;
  const json overlay = h->events("state").back()["overlay"];
  EXPECT_EQ(overlay["rows"],
            (json{{{"rank", 1}, {"player", 9}, {"name", "Bo"}, {"score", 500}, {"run", "r9"}},
                  {{"rank", 2}, {"player", 17}, {"name", ""}, {"score", 400}, {"run", "r17"}}}));
  EXPECT_EQ(overlay["lines"][2], "2. Player 17 400");

  // The Watch of the first row, at the right end of its line.
  plat::DisplayPtr watch = findObject(h->platform->overlay().layer(), [](const auto& o) {
    auto* t = dynamic_cast<const plat::Text*>(&o);
    return t && t->text() == "Watch";
  });
  tapOn(*h, watch);
  ASSERT_EQ(fake.replays.size(), 1u);
  EXPECT_EQ(fake.replays[0].run, "r9");
  fake.replays[0].done(std::string("the run"), "");
  EXPECT_EQ(watched, std::vector<std::string>{"the run"});
}

// The top ten, the rows around a player far below, the runs not ranked yet and a fetch under
// way, on the smallest phone: every line stays inside the panel, the rows set smaller.
TEST_F(OnlineTest, AFullBoardFitsThePanel) {
  auto h = open("highscores");
  const double W = h->platform->area().W, H = h->platform->area().H;
  h->script("tap " + std::to_string(W - 30) + " 30\nwait 700\n");
  ASSERT_EQ(fake.boards.size(), 1u);
  plat::WorldBoard b{.leaderboard = fake.boardsAsked[0], .players = 100000};
  for (long long r = 1; r <= 10; ++r)
    b.top.push_back({r, r, "Somebody Long " + std::to_string(r), 1000000 - r, "t", 0});
  for (long long r = 5000; r <= 5004; ++r) b.around.push_back({r, r, "P", 5000 - r / 10, "a", 0});
  b.mine = b.around[2];
  for (const char* status : {"queued", "pending", "rejected"})
    fake.runList.push_back({"r",
                            status,
                            "the replay ends in another state than it says",
                            {{b.leaderboard, 42, false}}});
  fake.boards[0](b, "");
  tapOn(*h, findObject(h->platform->overlay().layer(), [](const auto& o) {
    auto* t = dynamic_cast<const plat::Text*>(&o);
    return t && t->text() == "Watch";
  }));
  ASSERT_EQ(fake.replays.size(), 1u);
  const auto& lines = h->platform->overlay().lines();
  EXPECT_EQ(lines[lines.size() - 2], "Loading the run…");
  std::vector<plat::Bounds> rects;
  plat::Bounds panel{};
  for (const auto& o : h->platform->overlay().layer()->children())
    if (o->kind() == plat::Kind::Rect && o->contentBounds().width() < W)
      if (panel.width() == 0) panel = o->contentBounds();
  ASSERT_GT(panel.width(), 0);
  EXPECT_LE(panel.height(), H * 0.8 + 1);
  for (const auto& o : h->platform->overlay().layer()->children()) {
    auto* t = dynamic_cast<const plat::Text*>(o.get());
    if (!t) continue;
    const plat::Bounds tb = o->contentBounds();
    EXPECT_GE(tb.xMin, panel.xMin - 0.01) << t->text();
    EXPECT_LE(tb.xMax, panel.xMax + 0.01) << t->text();
    EXPECT_GE(tb.yMin, panel.yMin - 0.01) << t->text();
    EXPECT_LE(tb.yMax, panel.yMax + 0.01) << t->text();
  }
}

}  // namespace
}  // namespace vexil::testing
