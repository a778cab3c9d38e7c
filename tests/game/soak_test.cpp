// Whole games played by a random player for two virtual hours, across many seeds, checking
// after every frame that what the game shows is what it saved and that nothing grows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include "screens/game/maingame.h"
#include "tests/support/find.h"
#include "tests/support/games.h"
#include "tests/support/harness.h"
#include "tests/support/random_player.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

size_t countObjects(const plat::Group& g) {
  size_t n = g.numChildren();
  for (const auto& c : g.children())
    if (auto* sub = dynamic_cast<const plat::Group*>(c.get())) n += countObjects(*sub);
  return n;
}

// The number shown beside a token icon among the view's own children, if there is one.
const plat::Text* tokenNumber(const plat::Group& view, const std::string& icon) {
  for (const auto& c : view.children()) {
    auto* g = dynamic_cast<const plat::Group*>(c.get());
    if (!g || g->numChildren() != 2) continue;
    auto* img = dynamic_cast<const plat::Image*>(g->child(0).get());
    if (img && img->file() == icon) return dynamic_cast<const plat::Text*>(g->child(1).get());
  }
  return nullptr;
}

const plat::Text* scoreText(const plat::Group& view) {
  for (const auto& c : view.children())
    if (auto* t = dynamic_cast<const plat::Text*>(c.get())) return t;
  return nullptr;
}

struct Bounds {
  size_t timers, transitions, bodies, objects;
};

// Generous bounds over the peaks measured across the seeds below: timers 99 (a burst of
// skipped awards while the field slides back, each with its 500 ms timer, on top of about
// 30), transitions 25 to 41, bodies 18 (all the game has), display objects 45.
constexpr Bounds kBounds{.timers = 200, .transitions = 80, .bodies = 20, .objects = 90};

// What must hold after any frame; empty when it does. Reading the record back from the disk
// costs the most, so it may be left out.
std::string check(Harness& h, bool gameEnd, bool disk) {
  std::ostringstream err;
  App& app = *h.app;
  const std::string scene = h.scene();
  if (disk) {
    // At a game's end the disk itself, once the writer has caught up; between, what the
    // writer has been handed, which is what reaches the disk.
    if (gameEnd) h.platform->writer().flush(std::chrono::milliseconds(0));
    const auto text =
        gameEnd ? h.docs().read("chkftl2.hl1") : h.platform->writer().read("chkftl2.hl1");
    const json saved = text ? json::parse(*text, nullptr, false) : json();
    if (!saved.is_object()) return "the progress record on disk does not parse";
    if (saved["obtokens"] != app.data.obtokens || saved["timetokens"] != app.data.timetokens)
      err << "saved tokens " << saved["obtokens"] << " and " << saved["timetokens"] << ", held "
          << app.data.obtokens << " and " << app.data.timetokens << "; ";
  }
  if (auto view = h.platform->scenes().view("maingame")) {
    const plat::Text* ob = tokenNumber(*view, app.theme().obtokenbtn);
    const plat::Text* time = tokenNumber(*view, app.theme().timetokenbtn);
    if (!ob || !time) return "no token displays on the game screen";
    if (ob->text() != std::to_string(app.data.obtokens))
      err << "obstacle tokens show " << ob->text() << ", held " << app.data.obtokens << "; ";
    if (time->text() != std::to_string(app.data.timetokens))
      err << "time tokens show " << time->text() << ", held " << app.data.timetokens << "; ";
    // A stop clears the score as the game is left; the game over screens show it on.
    const plat::Text* score = scoreText(*view);
    const bool scoreShown =
        scene == "maingame" || (gameEnd && (scene == "gameover" || scene == "achievementget"));
    if (!score) return "no score text on the game screen";
    if (scoreShown && score->text() != std::to_string(app.adt.score))
      err << "score shows " << score->text() << ", adt.score " << app.adt.score << "; ";
  }
  if (app.adt.curlives < 0) err << "curlives " << app.adt.curlives << "; ";
  auto bounded = [&](const char* what, size_t v, size_t bound) {
    if (v > bound) err << what << " " << v << ", expected at most " << bound << "; ";
  };
  bounded("pending timers", h.platform->timers().pendingCount(), kBounds.timers);
  bounded("transitions", h.platform->transitions().count(), kBounds.transitions);
  if (auto* g = dynamic_cast<MainGame*>(h.platform->scenes().scene("maingame")))
    bounded("physics bodies", g->physics().world().bodies().size(), kBounds.bodies);
  bounded("display objects", countObjects(h.platform->stage()), kBounds.objects);
  return err.str();
}

// Two virtual hours: each seed plays for five minutes on an iPhone at 60 frames a second.
constexpr std::uint64_t kSeeds[] = {1,    2,    3,    5,     8,     13,    21,    34,
                                    55,   89,   144,  233,   377,   610,   987,   1597,
                                    2584, 4181, 6765, 10946, 17711, 28657, 46368, 75025};
constexpr double kMinutesPerSeed = 5;
constexpr int kDiskCheckEveryFrames = 3;

TEST(SoakTest, RandomGamesKeepTheirBooksAndStayBounded) {
  for (const std::uint64_t seed : kSeeds) {
    Harness h(Harness::Setup{
        .device = {.platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136},
        .seed = seed});
    h.trace.keep(false);
    h.launch();
    RandomPlayer* self = nullptr;
    long long frames = 0;
    std::string failure;
    auto fail = [&](const std::string& what, const char* when) {
      if (what.empty() || !failure.empty()) return;
      std::ostringstream s;
      s << "seed " << seed << ", step " << self->steps() << " (" << self->action() << "), game "
        << self->games() << ", " << when << " at " << h.platform->now() << " ms: " << what;
      failure = s.str();
      self->stop();
    };
    RandomPlayer::Hooks hooks;
    hooks.frame = [&] {
      fail(check(h, false, ++frames % kDiskCheckEveryFrames == 0), "frame check");
    };
    hooks.gameEnded = [&](const std::string& next) {
      fail(check(h, true, true), ("game end, to " + next).c_str());
    };
    RandomPlayer player(*h.platform, *h.app, *h.runner, seed, hooks);
    self = &player;
    player.play(kMinutesPerSeed * 60 * 1000);
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_GT(player.games(), 2) << "seed " << seed << " played too few games to soak";
  }
}

// Faults the soak ran into, each on its own.

// Pauses the game, leaves it by the pause menu's button dx from the centre (stop -80,
// restart 80), and taps resume gapMs later: 17 while the screen fades out, 0 with a second
// finger before the next frame.
void resumeAfterLeaving(Harness& h, double dx, double gapMs) {
  const double cx = h.platform->area().W / 2, cy = h.platform->area().H / 2;
  h.script(tapAt(20, 20) + "wait 700\n" + tapAt(cx + dx, cy) + "wait " + std::to_string(gapMs) +
           "\n" + tapAt(cx, cy));
}

// A resume tapped once a stop is under way must not bring the game that was left back to
// life: the game's timers would outlive its obstacles.
TEST(GameLeftTest, ResumeTappedAsAStopIsUnderWayLeavesTheAppRunning) {
  for (const double gapMs : {17.0, 0.0}) {
    EXPECT_EXIT(
        {
          auto h = gameWithLives(3);
          h->wait(3000);
          resumeAfterLeaving(*h, -80, gapMs);
          h->wait(3000);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "the app crashed after a tap on resume " << gapMs << " ms after stop";
  }
}

TEST(GameLeftTest, ResumeTappedAsARestartIsUnderWayLeavesTheNextGameAtRoundOne) {
  for (const double gapMs : {17.0, 0.0}) {
    auto h = gameWithLives(3);
    ASSERT_EQ(h->scene(), "maingame");
    auto round = [&] { return int(h->app->stateJson()["game"]["round"]); };
    for (int i = 0; i < 1200 && round() < 3; ++i) {
      named(*h->platform, "ball")->setPosition(-100000, -100000);
      h->wait(100);
    }
    ASSERT_EQ(round(), 3);
    resumeAfterLeaving(*h, 80, gapMs);
    // The restart is applied with the next frame; until then the old game is current.
    h->wait(1000.0 / 60);
    ASSERT_EQ(h->scene(), "restartgame");
    for (int f = 0; f < 60 && h->scene() != "maingame"; ++f) h->wait(1000.0 / 60);
    ASSERT_EQ(h->scene(), "maingame");
    const double start = h->platform->now();
    std::set<std::string> early;
    while (h->platform->now() - start < 1500) {
      h->wait(1000.0 / 60);
      for (const auto& o : obstacles(*h->app))
        if (o.image->visible() && o.name != "pentagon2") early.insert(o.name);
    }
    EXPECT_TRUE(early.empty()) << "resume " << gapMs << " ms after restart: round 1 launches "
                               << "pentagon2 alone; " << early.size() << " more flew, the first "
                               << *early.begin();
  }
}

// The pause button slides away over 500 ms when the last life is lost; a tap on it in that
// time pauses a game that has already been left.
TEST(GameLeftTest, PauseTappedAsTheLastLifeGoesLeavesTheNextGameRunning) {
  auto h = gameWithLives(1);
  h->wait(1000);
  ASSERT_EQ(h->scene(), "maingame");
  std::string launched;
  for (const auto& o : obstacles(*h->app))
    if (o.image->visible()) launched = o.name;
  ASSERT_NE(launched, "") << "the first obstacle flies at 800 ms";
  const plat::DisplayPtr p2 = named(*h->platform, launched);
  for (int f = 0; f < 600 && h->scene() == "maingame"; ++f) {
    named(*h->platform, "ball")->setPosition(p2->x(), p2->y());
    h->wait(1000.0 / 60);
  }
  ASSERT_EQ(h->scene(), "gameover");
  h->script(tapAt(20, 20) + "wait 1000\n");
  h->app->gotoScene("maingame", 0);
  h->wait(2000);
  ASSERT_EQ(h->scene(), "maingame");
  EXPECT_EQ(h->app->stateJson()["game"]["n"]["ispaused"], 0) << "the next game starts unpaused";
  EXPECT_TRUE(named(*h->platform, launched)->visible())
      << "and launches its first obstacle at 800 ms";
  EXPECT_GT(h->app->adt.score, 0) << "and scores";
}

}  // namespace
}  // namespace vexil::testing
