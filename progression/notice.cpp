// The unlock notice: announces one achievement and pays its reward when tapped.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frame/screen.h"
#include "frame/ui.h"
#include "progression/achievements.h"
#include "progression/progression.h"

namespace vexil {

namespace {

using plat::Easing;

// Half of it moves the label right and half places the icon, so the two share the button without
// overlapping at its left end.
constexpr double kIconRoom = 30;  // what the currency icon takes of the reward button's left end

// build() copies the achievement's number from curac and slides the texts and the reward button
// in. The screen is left once, by take(), which pays, or by back(), which does not; both clear
// curac and go to destination().
class Notice : public Screen {
 public:
  explicit Notice(App& app)
      : Screen(app, "achievementget",
               {.console = "Achievementget Scene",
                .returnTo = "gameover",
                .back = Back::own(),
                .clears = kClearsCurac}) {}

  // The reward stays to be taken on the achievements screen.
  void back() override {
    // The first of a tap and a back key wins; without the mark, a second one during the slide out
    // would leave twice.
    if (done_) return;
    done_ = true;
    slides_.slideOut();
    app.adt.curac = 0;
    app.gotoScene(destination(), 400);
  }

  nlohmann::json stateJson() override {
    // A number outside the table has no row to read, so its reward and currency are null.
    if (!known()) return {{"achievement", n_}, {"reward", nullptr}, {"currency", nullptr}};
    const Achievement& row = achievement(n_);
    return {{"achievement", n_},
            {"reward", row.reward},
            {"currency", row.currency == Currency::Time ? "time" : "obstacle"}};
  }

 protected:
  void build(plat::Group& root) override {
    slides_.clear();
    done_ = false;
    // Kept apart from curac, which is zeroed on the way out while destination() still needs the
    // number.
    n_ = app.adt.curac;
    app.loadData();
    app.loadAc();
    settleRewards(app);

    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 2;
    const double low = H + 700, wide = W - 20;
    const ui::Slide up{
        .toY = 50 + a.ishift, .fromY = -700, .inMs = 400, .outMs = 600, .out = Easing::OutBounce};
    auto header = slides_.add(
        root.insert(ui::text(
            app,
            {.text = a.l.at("acg"), .size = 28, .color = ui::textColor(a), .x = cx, .y = -700})),
        up);
    fit(*header, wide);
    // With an unknown number only the header is shown; there is nothing to take, and back() still
    // leads out.
    if (!known()) {
      slides_.slideIn();
      return;
    }
    const Achievement& row = achievement(n_);

    const double titleY = H * 0.4;
    auto title = slides_.add(root.insert(ui::text(app, {.text = a.l.at(row.title),
                                                        .size = 55,
                                                        .color = ui::textColor(a),
                                                        .x = cx,
                                                        .y = -700})),
                             {.toY = titleY + a.ishift,
                              .fromY = -700,
                              .inMs = 1000,
                              .outMs = 600,
                              .in = Easing::OutBounce,
                              .out = Easing::OutBounce});
    fit(*title, wide);

    // Measured after fit(), so a title that was shrunk draws the description up with it. On a
    // height of 500 the title's centre is at 200; if it is 60 high, the first line goes to 252.
    double y = titleY + title->height() / 2 + 22;
    for (const std::string& line : lines(root, a.l.at(row.description), 22, wide)) {
      auto t = slides_.add(
          root.insert(ui::text(
              app, {.text = line, .size = 22, .color = ui::textColor(a), .x = cx, .y = low})),
          below(y + a.ishift));
      // Even half of a split text, or a single long word, may still be too wide.
      fit(*t, wide);
      y += 28;
    }

    // y is already 28 past the last line, so the button's centre lies 68 below that line's.
    const double bw = W / 4, by = y + 40;
    // Made only for its definition, whose label is then moved before the real button is built from
    // it; the release is handled by the tap area further down.
    plat::ButtonDef def = ui::button(app, {.label = std::to_string(row.reward),
                                           .width = bw,
                                           .height = 40,
                                           .x = cx,
                                           .y = low,
                                           .fontSize = double(a.bt),
                                           .titleFont = true})
                              ->def();
    def.labelXOffset = kIconRoom / 2;
    slides_.add(root.insert(plat::newButton(std::move(def))), below(by));
    const std::string& icon = row.currency == Currency::Time ? a.timetokenbtn : a.obtokenbtn;
    // With W at 320 the button is 80 wide and starts at 120; the icon's centre is at 138, so it
    // covers 123 to 153.
    slides_.add(root.insert(plat::newImage({.file = icon,
                                            .width = 30,
                                            .height = 30,
                                            .x = cx - bw / 2 + kIconRoom / 2 + 3,
                                            .y = low})),
                below(by));
    // As large as the button and inserted after it and the icon, so a tap on either reaches
    // take().
    auto tap = slides_.add(
        root.insert(ui::tapArea(
            app, {.width = bw, .height = 40, .x = cx, .y = low, .onRelease = [this] { take(); }})),
        below(by));
    tap->setName("reward");

    unlockOnline(app, n_, true);
    slides_.slideIn();
  }

 private:
  // Must hold before achievement(n_) is called.
  bool known() const { return n_ >= 1 && n_ <= 9; }
  // Back to the store that asked for First Upgrade; the game's achievements end on game over.
  std::string destination() const { return n_ == 1 ? "buystuff" : "gameover"; }

  // Pays before curac is cleared; done_ is set first so that a second tap cannot pay again.
  void take() {
    if (done_) return;
    done_ = true;
    takeReward(app, n_);
    app.adt.curac = 0;
    app.gotoScene(destination(), 400);
  }

  // Starts 700 under the bottom edge, the same place where build() puts these objects before they
  // slide.
  ui::Slide below(double y) const {
    return {.toY = y,
            .fromY = app.p.area().H + 700,
            .inMs = 400,
            .outMs = 600,
            .out = Easing::OutBounce};
  }

  // Shrinks a text to the width it is given; it must hang under the stage to be measured.
  static void fit(plat::Text& t, double width) {
    // Width is taken to grow in step with the size: a text of size 28 that is 400 wide goes to
    // size 21 for a width of 300.
    if (t.width() > width) t.setSize(t.size() * width / t.width());
  }

  // A text too wide for one line goes on two, broken at the space nearest its middle.
  std::vector<std::string> lines(plat::Group& root, const std::string& text, double size,
                                 double width) {
    // A throwaway text, put under the root because only there can it be measured, and removed
    // again before the return.
    auto probe = root.insert(ui::text(app, {.text = text, .size = size}));
    auto measure = [&](const std::string& s) {
      probe->setText(s);
      return probe->width();
    };
    std::vector<std::string> out = {text};
    if (measure(text) > width) {
      // The width to beat is that of the whole text. Each space is tried and the split with the
      // narrowest wider half kept: halves of 120 and 180 beat 100 and 200. A text without spaces
      // stays on one line.
      double best = measure(text);
      for (auto space = text.find(' '); space != std::string::npos;
           space = text.find(' ', space + 1)) {
        const std::string first = text.substr(0, space), second = text.substr(space + 1);
        const double w = std::max(measure(first), measure(second));
        if (w < best) {
          best = w;
          out = {first, second};
        }
      }
    }
    root.remove(*probe);
    return out;
  }

  ui::SlideSet slides_{view};
  int n_ = 0;
  bool done_ = false;
};

}  // namespace

// The notice is made when the factory is called; the factory holds app by reference, so app must
// outlive it.
void registerAchievementNotice(App& app) {
  app.scenes().add("achievementget", [&app] { return std::make_unique<Notice>(app); });
}

}  // namespace vexil
