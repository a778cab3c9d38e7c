// The app dies at each write step of taking a reward on the unlock notice; every relaunch
// finds the reward paid exactly once, or still waiting and payable once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/achievements.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"

namespace vexil::testing {
namespace {

// The process dying at a primitive step.
struct Crash {};

constexpr int kOb = 100, kTime = 10;

// A launch on the folder that shows the notice of achievement n; a fresh folder first gets
// the player's savings and the win, as the game would have saved them.
std::unique_ptr<Harness> onNotice(const TempDir& docs, int n, bool fresh) {
  // Inline: the crashes are simulated in the disk layer, on the caller's thread.
  auto h = std::make_unique<Harness>(Harness::Setup{.documents = &docs, .writeBehind = false});
  h->launch();
  App& app = *h->app;
  if (fresh) {
    app.data.obtokens = kOb;
    app.data.timetokens = kTime;
    app.saveData();
    app.ac.a[std::size_t(n - 1)] = true;
    app.saveAc();
  }
  app.adt.curac = n;
  app.gotoScene("achievementget", 400);
  h->wait(1500);
  EXPECT_EQ(h->scene(), "achievementget");
  return h;
}

// The reward's writes are all made during the tap; the screen it leads to comes later.
void tapReward(Harness& h) {
  auto o = named(*h.platform, "reward", "achievementget");
  ASSERT_TRUE(o) << "no reward button";
  const plat::Bounds b = o->contentBounds();
  h.script("tap " + std::to_string((b.xMin + b.xMax) / 2) + " " +
           std::to_string((b.yMin + b.yMax) / 2) + "\n");
}

// What a new launch finds: the balance of the reward's currency and where the reward stands.
struct Found {
  long long balance;
  RewardState state;
};
Found relaunch(const TempDir& docs, int n) {
  Harness h({.documents = &docs});
  h.launch();
  EXPECT_EQ(h.scene(), "menu") << "a crash must not read as a changed record";
  for (const auto& line : h.console()) EXPECT_EQ(line.find("CHEATED"), std::string::npos) << line;
  App& app = *h.app;
  app.loadData();
  app.loadAc();
  settleRewards(app);
  const bool time = achievement(n).currency == Currency::Time;
  return {time ? app.data.timetokens : app.data.obtokens, rewardState(app, n)};
}

const char* name(RewardState s) {
  return s == RewardState::Taken ? "taken" : s == RewardState::Waiting ? "waiting" : "locked";
}

TEST(RewardCrashTest, EveryCrashLeavesTheRewardPaidOnceOrWaiting) {
  for (int n : {1, 2}) {
    const Achievement& row = achievement(n);
    const long long before = row.currency == Currency::Time ? kTime : kOb;
    int steps = 0;
    {
      TempDir docs;
      auto h = onNotice(docs, n, true);
      h->platform->files().setFaultHook([&](plat::FileOp, const std::string&) {
        ++steps;
        return true;
      });
      tapReward(*h);
      h->platform->files().setFaultHook(nullptr);
      const Found f = relaunch(docs, n);
      ASSERT_EQ(f.balance, before + row.reward) << "without a crash the reward is paid";
    }
    ASSERT_GT(steps, 0);

    for (int crashAt = 0; crashAt < steps; ++crashAt) {
      SCOPED_TRACE("achievement " + std::to_string(n) + ", crash at write step " +
                   std::to_string(crashAt + 1) + " of " + std::to_string(steps));
      TempDir docs;
      {
        auto h = onNotice(docs, n, true);
        int seen = 0;
        h->platform->files().setFaultHook([&](plat::FileOp, const std::string&) {
          if (seen++ == crashAt) throw Crash{};
          return true;
        });
        EXPECT_THROW(tapReward(*h), Crash);
        // Dead: nothing more reaches the disk.
        h->platform->files().setFaultHook([](plat::FileOp, const std::string&) { return false; });
      }
      const Found after = relaunch(docs, n);
      if (after.state == RewardState::Taken) {
        EXPECT_EQ(after.balance, before + row.reward) << "marked paid, so paid";
      } else {
        EXPECT_EQ(after.state, RewardState::Waiting) << name(after.state);
        EXPECT_EQ(after.balance, before) << "not marked paid, so not paid";
        tapReward(*onNotice(docs, n, false));
        const Found taken = relaunch(docs, n);
        EXPECT_EQ(taken.state, RewardState::Taken) << name(taken.state);
        EXPECT_EQ(taken.balance, before + row.reward) << "a waiting reward is taken once";
      }
      // Whatever the crash left, the notice shown again pays nothing more.
      tapReward(*onNotice(docs, n, false));
      const Found again = relaunch(docs, n);
      EXPECT_EQ(again.balance, before + row.reward) << "paid twice";
      EXPECT_EQ(again.state, RewardState::Taken) << name(again.state);
    }
  }
}

}  // namespace
}  // namespace vexil::testing
