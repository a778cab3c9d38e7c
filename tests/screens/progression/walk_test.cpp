// Random walks over every screen, across many seeds and relaunches, checking after every few
// frames that the tokens shown are the tokens saved, and that outside a game the balances move
// only by the rewards newly taken and the tiers newly bought: no reward is paid twice, no
// purchase goes unpaid.
#include <gtest/gtest.h>

#include <map>

#include <array>
#include <memory>
#include <set>
#include <sstream>

#include "game/achievements.h"
#include "game/gifts.h"
#include "game/upgrades.h"
#include "tests/support/harness.h"
#include "tests/support/screen_walker.h"

namespace vexil::testing {
namespace {

using nlohmann::json;

// The count shown beside a token icon anywhere in the view, if there is one.
const plat::Text* tokenNumber(const plat::DisplayPtr& root, const std::string& icon) {
  auto* g = dynamic_cast<const plat::Group*>(root.get());
  if (!g) return nullptr;
  if (g->numChildren() == 2) {
    auto* img = dynamic_cast<const plat::Image*>(g->child(0).get());
    auto* text = dynamic_cast<const plat::Text*>(g->child(1).get());
    if (img && text && img->file() == icon) return text;
  }
  for (const auto& c : g->children())
    if (auto* found = tokenNumber(c, icon)) return found;
  return nullptr;
}

struct Books {
  long long ob = 0, time = 0;
  std::map<std::string, int> tiers;  // by the store's rows
  std::array<bool, 9> paid{};
  int gifts = 0;
};

// The books as the disk holds them: screens reload the records, so memory may lag behind.
std::optional<Books> read(App& app) {
  auto record = [&](const char* name) {
    const auto text = app.p.writer().read(name);
    return text ? json::parse(*text, nullptr, false) : json();
  };
  const json progress = record("chkftl2.hl1"), achievements = record("acs.ac1");
  if (!progress.is_object() || !achievements.is_object()) return std::nullopt;
  const ProgressRecord d = ProgressRecord::fromJson(progress).value;
  const AchievementRecord ac = AchievementRecord::fromJson(achievements).value;
  Books b{d.obtokens, d.timetokens};
  for (const UpgradeRow& row : upgradeTable()) b.tiers[row.tier] = d.tier(row.tier);
  for (std::size_t i = 0; i < 9; ++i) b.paid[i] = ac.g[i] || (d.acpaid.value_or(0) & (1 << i));
  b.gifts = d.gifts.value_or(0);
  return b;
}

class Checker {
 public:
  explicit Checker(Harness& h) : h_(h) {}

  // Empty while everything holds.
  std::string check(bool disk) {
    std::ostringstream err;
    App& app = *h_.app;
    const std::string scene = h_.scene();
    if (disk) {
      const auto text = app.p.writer().read("chkftl2.hl1");
      const json saved = text ? json::parse(*text, nullptr, false) : json();
      if (saved.is_object() &&
          (saved["obtokens"] != app.data.obtokens || saved["timetokens"] != app.data.timetokens))
        err << "saved tokens " << saved["obtokens"] << "/" << saved["timetokens"] << ", held "
            << app.data.obtokens << "/" << app.data.timetokens << "; ";
    }
    if (auto view = h_.platform->scenes().view(scene)) {
      const plat::Text* ob = tokenNumber(view, app.theme().obtokenbtn);
      const plat::Text* time = tokenNumber(view, app.theme().timetokenbtn);
      if (ob && ob->text() != std::to_string(app.data.obtokens))
        err << scene << " shows " << ob->text() << " obstacle tokens, saved " << app.data.obtokens
            << "; ";
      if (time && time->text() != std::to_string(app.data.timetokens))
        err << scene << " shows " << time->text() << " time tokens, saved " << app.data.timetokens
            << "; ";
    }
    if (!disk) return err.str();
    // A game earns tokens of its own: the books start again after one.
    const std::optional<Books> seen = read(app);
    if (!seen) return err.str() + "a record on disk does not parse; ";
    const Books& now = *seen;
    // The free tokens screen pays for every ad watched, with no mark to count: like a game.
    const bool outside = scene != "maingame" && scene != "restartgame" && scene != "freetokens";
    if (outside && last_) {
      long long ob = last_->ob, time = last_->time;
      // The store charges base times t for a tier bought at tier t.
      for (const UpgradeRow& row : upgradeTable())
        for (int t = last_->tiers.at(row.tier); t < now.tiers.at(row.tier); ++t)
          (row.currency == Currency::Time ? time : ob) -= std::int64_t{row.base} * t;
      for (int n = 1; n <= 9; ++n) {
        const std::size_t i = std::size_t(n - 1);
        if (last_->paid[i] && !now.paid[i]) err << "the reward of " << n << " came back; ";
        if (!last_->paid[i] && now.paid[i]) {
          const Achievement& a = achievement(n);
          (a.currency == Currency::Time ? time : ob) += a.reward;
        }
      }
      // The one-time gifts, paid with their mark.
      struct GiftRow {
        Gift gift;
        int ob;
      };
      for (const GiftRow& g : {GiftRow{Gift::Compensation, 2400},
                               GiftRow{Gift::TutorialTokens, 200}, GiftRow{Gift::DragLesson, 1}}) {
        const int bit = 1 << static_cast<int>(g.gift);
        if ((last_->gifts & bit) && !(now.gifts & bit)) err << "a gift came back; ";
        if (!(last_->gifts & bit) && (now.gifts & bit)) ob += g.ob;
      }
      if (ob != now.ob || time != now.time)
        err << "balances " << now.ob << "/" << now.time << " where rewards and purchases give "
            << ob << "/" << time << "; ";
    }
    if (outside) {
      last_ = now;
    } else {
      last_.reset();
    }
    return err.str();
  }
  // Money the walker gave: the books take it as they stand.
  void rebase() { last_ = read(*h_.app); }

 private:
  Harness& h_;
  std::optional<Books> last_;
};

constexpr std::uint64_t kSeeds[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
constexpr double kMinutesPerSeed = 4;

TEST(WalkTest, EveryScreenKeepsTheBooks) {
  std::set<std::string> seen;
  for (const std::uint64_t seed : kSeeds) {
    TempDir docs;
    std::string failure;
    double left = kMinutesPerSeed * 60 * 1000;
    for (int launch = 0; left > 0 && failure.empty() && launch < 50; ++launch) {
      Harness h(Harness::Setup{.device = {.platform = launch % 2 ? "android" : "ios",
                                          .model = seed % 3 == 0 ? "iPad" : "iPhone",
                                          .screenW = 640,
                                          .screenH = 1136},
                               .seed = seed * 100 + std::uint64_t(launch),
                               .documents = &docs});
      h.trace.keep(false);
      h.launch();
      Checker checker(h);
      long long frames = 0;
      ScreenWalker* self = nullptr;
      ScreenWalker::Hooks hooks;
      // Only where no balance is shown, so that every one shown was built after the gift.
      hooks.gift = [&](int ob, int time) {
        if (h.scene() != "highscores" && h.scene() != "achievements") return false;
        h.app->data.obtokens += ob;
        h.app->data.timetokens += time;
        h.app->saveData();
        checker.rebase();
        return true;
      };
      hooks.afterFrame = [&] {
        if (!failure.empty()) return;
        const std::string what = checker.check(++frames % 3 == 0);
        if (what.empty()) return;
        std::ostringstream s;
        s << "seed " << seed << ", launch " << launch << ", step " << self->steps() << " ("
          << self->action() << ") at " << h.platform->now() << " ms: " << what;
        failure = s.str();
        self->stop();
      };
      ScreenWalker walker(*h.platform, *h.app, *h.runner, seed * 7 + std::uint64_t(launch), hooks);
      self = &walker;
      const double start = h.platform->now();
      walker.walk(left);
      left -= h.platform->now() - start;
      seen.insert(walker.seen().begin(), walker.seen().end());
    }
    EXPECT_TRUE(failure.empty()) << failure;
  }
  for (const char* scene :
       {"gameover", "buystuff", "achievementget", "achievements", "highscores", "maingame"})
    EXPECT_TRUE(seen.count(scene)) << "no walk reached " << scene;
}

}  // namespace
}  // namespace vexil::testing
