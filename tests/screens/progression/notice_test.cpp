/*
 * Shows the achievement notice and checks what it announces, what its reward button pays and what
 * leaving by the back key keeps. show() sets the balances and wins, saves both records and enters
 * the scene for the achievement in curac; tapReward() or the back key then ends it. The checks
 * read the saved files as well as memory. One harness serves the whole test, so wins and paid
 * flags from an earlier show() remain.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/achievements.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// The notice of an achievement that the game or the store has just won.
class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override { h.launch(); }

  // Wins the achievements given, as the game screen does, and shows the notice of n.
  void show(int n, const std::vector<int>& won, const std::function<void(App&)>& also = nullptr) {
    App& app = *h.app;
    // Leaves a notice that is already up, so that the scene change below enters it afresh.
    if (h.scene() == "achievementget") {
      app.gotoScene("info");
      h.wait(100);
    }
    // Every call starts again from 100 and 10, so expected totals never add up across calls.
    app.data.obtokens = 100;
    app.data.timetokens = 10;
    // Achievements are numbered from 1 while the flags are indexed from 0.
    for (int w : won) app.ac.a[std::size_t(w - 1)] = true;
    // Runs after the defaults and before the saves, so its changes override them and reach the
    // disk too.
    if (also) also(app);
    ASSERT_TRUE(app.saveData());
    ASSERT_TRUE(app.saveAc());
    app.adt.curac = n;
    app.gotoScene("achievementget", 400);
    h.wait(1500);  // past the fade and the title's drop
    ASSERT_EQ(h.scene(), "achievementget");
  }

  void tapReward() {
    auto o = named(*h.platform, "reward", "achievementget");
    ASSERT_TRUE(o);
    const plat::Bounds b = o->contentBounds();
    ASSERT_EQ(h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
                       std::to_string((b.yMin + b.yMax) / 2) + "\n"),
              0)
        << h.scriptErrors;
  }

  // A file that does not exist reads as JSON null, so a check on one of its fields fails instead
  // of the parse throwing.
  json onDisk(const std::string& name) { return json::parse(h.docs().read(name).value_or("null")); }
  std::vector<json> unlocks() {
    std::vector<json> out;
    for (const auto& e : h.events("gameservice"))
      if (e.value("call", "") == "unlockAchievement") out.push_back(e);
    return out;
  }
  bool shows(const std::string& text) {
    // Text placed beyond the left or right edge does not count as shown.
    for (const auto& o : plat::collectVisible(*h.platform->scenes().view("achievementget")))
      if (o.text == text && o.x >= 0 && o.x <= h.platform->area().W) return true;
    return false;
  }

  Harness h;
};

TEST_F(NoticeTest, AnnouncesTheLastWonAndThePerfectHundredWaits) {
  // A game ending at exactly 100 during a slow-down wins 2 and then 4.
  show(4, {2, 4});
  EXPECT_EQ(gameState(*h.app), (json{{"achievement", 4}, {"reward", 5}, {"currency", "time"}}));
  EXPECT_TRUE(shows("Achievement Unlocked!"));
  EXPECT_TRUE(shows("Superb Reflexes"));
  EXPECT_TRUE(shows("5"));
  EXPECT_EQ(h.app->returnTo, "gameover");
  const auto sent = unlocks();
  ASSERT_EQ(sent.size(), 1u) << "only the one announced is unlocked here";
  EXPECT_EQ(sent[0]["args"]["identifier"], onlineAchievementId(*h.app, 4));
  EXPECT_EQ(sent[0]["args"]["percentComplete"], 100);
  EXPECT_EQ(sent[0]["args"]["showsCompletionBanner"], true);

  // From here the trace covers the tap alone, which the sound check at the end needs.
  h.clearTrace();
  tapReward();
  h.wait(500);
  EXPECT_EQ(h.scene(), "gameover");
  EXPECT_EQ(h.app->adt.curac, 0);
  // 10 time tokens plus the reward of 5.
  EXPECT_EQ(onDisk("chkftl2.hl1")["timetokens"], 15);
  EXPECT_EQ(onDisk("chkftl2.hl1")["obtokens"], 100) << "the reward of 2 is not paid here";
  EXPECT_EQ(onDisk("acs.ac1")["g4"], true);
  EXPECT_EQ(rewardState(*h.app, 4), RewardState::Taken);
  EXPECT_EQ(rewardState(*h.app, 2), RewardState::Waiting);
  for (const auto& e : h.events("sound"))
    EXPECT_NE(e["file"], "audio/sidestick01.mp3") << "the reward is taken without a click";
}

TEST_F(NoticeTest, BackKeyLeavesWithoutPaying) {
  struct Case {
    int n;
    const char* scene;
  };
  // The scene after the notice depends on the achievement: 1 returns to the store, 2 and 9 to the
  // game over screen.
  for (const Case& c : {Case{1, "buystuff"}, Case{2, "gameover"}, Case{9, "gameover"}}) {
    SCOPED_TRACE("achievement " + std::to_string(c.n));
    show(c.n, {c.n});
    h.back();
    EXPECT_EQ(h.app->adt.curac, 0);
    h.wait(700);
    EXPECT_EQ(h.scene(), c.scene);
    EXPECT_EQ(rewardState(*h.app, c.n), RewardState::Waiting);
    EXPECT_EQ(onDisk("acs.ac1")["g" + std::to_string(c.n)], false);
    EXPECT_EQ(onDisk("chkftl2.hl1")["obtokens"], 100) << "nothing paid";
    EXPECT_EQ(onDisk("chkftl2.hl1")["timetokens"], 10) << "nothing paid";
  }
}

TEST_F(NoticeTest, NoRewardIsPaidTwice) {
  show(2, {2});
  tapReward();
  h.wait(500);
  // 100 plus the reward of 1000.
  EXPECT_EQ(onDisk("chkftl2.hl1")["obtokens"], 1100);
  // Shown again for the same achievement, its reward button pays nothing more.
  h.app->adt.curac = 2;
  // Enters the scene without show(), which would put the balance back to 100 and hide a second
  // payment.
  h.app->gotoScene("achievementget", 400);
  h.wait(1500);
  ASSERT_EQ(h.scene(), "achievementget");
  tapReward();
  h.wait(500);
  EXPECT_EQ(onDisk("chkftl2.hl1")["obtokens"], 1100);

  // Paid once, though only the progress record knew it: the notice settles the flag.
  show(3, {3}, [](App& app) {
    // Bit n - 1 stands for achievement n, so 1 << 2 marks 3 as paid; the OR keeps the bits of
    // others. The flag in the other record is cleared so that the two disagree.
    app.data.acpaid = app.data.acpaid.value_or(0) | 1 << 2;
    app.ac.g[2] = false;
  });
  // Checked before the tap: entering the notice is enough to bring the flag into line.
  EXPECT_EQ(onDisk("acs.ac1")["g3"], true);
  tapReward();
  h.wait(500);
  // show() set the balance to 100, so an unchanged 100 means the tap paid nothing.
  EXPECT_EQ(onDisk("chkftl2.hl1")["obtokens"], 100);
}

}  // namespace
}  // namespace vexil::testing
