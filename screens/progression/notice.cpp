// The unlock notice: announces one achievement and pays its reward when tapped.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/ui.h"
#include "game/achievements.h"
#include "screens/progression/progression.h"

namespace vexil {

namespace {

using plat::Easing;

// Screen that tells of one achievement, picked by the number in adt.curac. build() reads that
// number once, lays out title, wrapped description and reward button from the achievement's row,
// and slides them in. From there two ways lead to the same destination(): take() pays the reward
// first, back() leaves without paying.
class Notice : public Screen {
 public:
  explicit Notice(App& app)
      : Screen(app, scene::kAchievementNotice,
               {.returnTo = scene::kGameOver, .back = Back::own(), .clears = kClearsCurac}) {}

  // The reward stays to be taken on the achievements screen.
  void back() override {
    leave(destination(), 400, [this] { slides.slideOut(); });
  }

  nlohmann::json stateJson() override {
    // For a number outside the table the same three keys are given with nulls, so a reader finds
    // one shape and achievement() is not asked for a row it may not have.
    if (!known()) return {{"achievement", n_}, {"reward", nullptr}, {"currency", nullptr}};
    const Achievement& row = achievement(n_);
    return {{"achievement", n_},
            {"reward", row.reward},
            {"currency", row.currency == Currency::Time ? "time" : "obstacle"}};
  }

 protected:
  void build(plat::Group& root) override {
    // Copied into n_ because the button's handler, stateJson() and destination() run after build
    // and must all mean the achievement shown here, whatever curac holds by then.
    n_ = app.adt.curac;
    app.loadData();
    app.loadAc();
    settleRewards(app);

    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 2;
    const double low = H + ui::kAway, wide = W - 20;
    const ui::Slide up{.toY = 50 + a.ishift,
                       .fromY = -ui::kAway,
                       .inMs = 400,
                       .outMs = 600,
                       .out = Easing::OutBounce};
    auto header = slides.add(
        root.insert(ui::text(
            app,
            {.text = a.l.at("acg"), .size = 28, .color = theme().text, .x = cx, .y = -ui::kAway})),
        up);
    ui::fitWidth(*header, wide);
    // An unknown number ends here with the header alone: no reward button is made, and back()
    // leads to the game over screen.
    if (!known()) {
      slides.slideIn();
      return;
    }
    const Achievement& row = achievement(n_);

    const double titleY = H * 0.4;
    auto title = slides.add(root.insert(ui::text(app, {.text = a.l.at(row.title),
                                                       .size = 55,
                                                       .color = theme().text,
                                                       .x = cx,
                                                       .y = -ui::kAway})),
                            {.toY = titleY + a.ishift,
                             .fromY = -ui::kAway,
                             .inMs = 1000,
                             .outMs = 600,
                             .in = Easing::OutBounce,
                             .out = Easing::OutBounce});
    ui::fitWidth(*title, wide);

    // y runs down the page: it starts 22 under the title's lower edge and grows by 28 a line. With
    // H = 480 and a title 60 high, two lines stand at 244 and 272, y ends at 300 and the button
    // goes to 340.
    double y = titleY + title->height() / 2 + 22;
    for (const std::string& line : ui::wrap(app, a.l.at(row.description), 22, wide)) {
      auto t = slides.add(
          root.insert(
              ui::text(app, {.text = line, .size = 22, .color = theme().text, .x = cx, .y = low})),
          below(y + a.ishift));
      ui::fitWidth(*t, wide);
      y += 28;
    }

    const double by = y + 40;
    ui::AmountButton reward = ui::amountButton(
        app, {.amount = std::to_string(row.reward),
              .icon = row.currency == Currency::Time ? theme().timetokenbtn : theme().obtokenbtn,
              .width = W / 4,
              .x = cx,
              .y = low,
              .onRelease = [this] { take(); },
              .name = "reward"});
    slides.add(root.insert(reward.group), below(by));

    // Reached only with a known number, as the early return above has dealt with the others.
    unlockOnline(app, n_, true);
    slides.slideIn();
  }

 private:
  // The guard for each achievement(n_) call in this class; it has to follow the table if
  // achievements are added.
  bool known() const { return n_ >= 1 && n_ <= 9; }
  // Back to the store that asked for First Upgrade; the game's achievements end on game over.
  std::string destination() const { return n_ == 1 ? scene::kStore : scene::kGameOver; }

  // gone() is asked before the payment, so a tap on a screen already being left pays nothing.
  void take() {
    if (gone()) return;
    takeReward(app, n_);
    leave(destination(), 400);
  }

  // A slide from under the bottom edge up to y and back; callers add ishift for text themselves.
  ui::Slide below(double y) const {
    return {.toY = y,
            .fromY = app.p.area().H + ui::kAway,
            .inMs = 400,
            .outMs = 600,
            .out = Easing::OutBounce};
  }

  int n_ = 0;
};

}  // namespace

void registerAchievementNotice(App& app) {
  app.scenes().add(scene::kAchievementNotice, [&app] { return std::make_unique<Notice>(app); });
}

}  // namespace vexil
