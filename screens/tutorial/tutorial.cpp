// The tutorial's explanation pages: what a ball and an obstacle are (before the drag lesson),
// what the tokens are for (before the first store visit), and the gift before the teleport
// lesson. No page of the tutorial clicks.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/exactmath.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/ui.h"
#include "game/gifts.h"
#include "screens/screens.h"

namespace vexil {

namespace {

constexpr double kPageLine = 26;  // size of the lines of the token and gift pages
constexpr double kLineStep = 34;

Navigation pageNavigation(int n) {
  return {.returnTo = n == 6 ? scene::kStore : scene::kMenu};
}

// What the pages share: the data reloaded with the module, the page button and the token bar.
class Page : public Screen {
 public:
  Page(App& app, int n) : Screen(app, scene::kTutorialPages[n - 1], pageNavigation(n)) {
    app.loadData();
  }

 protected:
  std::shared_ptr<plat::Button> pageButton(plat::Group& root, const std::string& key, double x,
                                           double y, std::function<void()> onRelease) {
    return root.insert(ui::button(app, {.label = app.adt.l.at(key),
                                        .width = 64,
                                        .height = 29,
                                        .x = x,
                                        .y = y,
                                        .fontSize = 18,
                                        .onRelease = std::move(onRelease),
                                        .name = "next"}));
  }

  void tokenBar(plat::Group& root) {
    tokens_.emplace(app, root,
                    ui::TokenBarSpec{.size = double(app.adt.countTextSize), .inset = 10});
  }

  // Lines of one size centred one under the other, the last just above mid-height. A text a
  // little too wide for the screen sets them all smaller, a much wider one is broken; an empty
  // one takes no line.
  std::shared_ptr<plat::Group> lines(plat::Group& root, const std::vector<std::string>& keys) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, cx = W / 2, room = W - 20;
    std::vector<std::string> shown;
    for (const std::string& key : keys)
      for (const std::string& line : ui::wrap(app, a.l.at(key), kPageLine, room / 0.8))
        shown.push_back(line);
    auto group = root.insert(plat::newGroup());
    std::vector<std::shared_ptr<plat::Text>> texts;
    double y = app.p.area().H / 2 - 30 - kLineStep * double(shown.size() - 1), scale = 1;
    for (const std::string& line : shown) {
      texts.push_back(group->insert(ui::text(
          app, {.text = line, .size = kPageLine, .color = theme().title, .x = cx, .y = y})));
      scale = std::min(scale, room / texts.back()->width());
      y += kLineStep;
    }
    for (const auto& t : texts) t->setSize(kPageLine * scale);
    return group;
  }

  std::optional<ui::TokenBar> tokens_;
};

// "initial1" and "initial2": a picture of the thing named, with the text beside it.
struct PictureRow {
  int n;
  std::string Theme::*picture;
  double rotation;
  bool pictureLeft;
  const char* text;
  const char* button;
  const char* next;
};

const PictureRow kBall{1, &Theme::ball, 0, true, "ini1", "ini1c", scene::kTutorialCrate};
const PictureRow kCrate{2, &Theme::cratea, -20, false, "ini2", "ini2c", scene::kDragLesson};

class PicturePage : public Page {
 public:
  PicturePage(App& app, const PictureRow& row) : Page(app, row.n), row_(row) {}

 protected:
  void build(plat::Group& root) override {
    const Adt& a = app.adt;
    const double W = app.p.area().W, cx = W / 2, y = app.p.area().H / 2 - 20;
    // Smaller than the ball in the game, as the ball-size tier makes it.
    const double side = 2 * 30 / plat::exact::pow(app.data.ob1tier + 1, 0.25);
    constexpr double kGap = 14;
    // What the turned picture covers across.
    const double turn = row_.rotation * std::numbers::pi / 180;
    const double across =
        side * (std::abs(plat::exact::cos(turn)) + std::abs(plat::exact::sin(turn)));

    auto words = root.insert(ui::text(
        app,
        {.text = a.l.at(row_.text), .size = 28, .color = theme().title, .y = y, .anchorX = 0}));
    ui::fitWidth(*words, W - 20 - across - kGap);
    const double width = across + kGap + words->width();
    const double left = cx - width / 2;
    const double pictureX = row_.pictureLeft ? left + across / 2 : left + width - across / 2;
    const double wordsX = row_.pictureLeft ? left + across + kGap : left;
    words->setX(wordsX);
    auto picture = root.insert(ui::image({.file = theme().*row_.picture,
                                          .width = side,
                                          .height = side,
                                          .x = pictureX,
                                          .y = y,
                                          .name = "picture"}));
    picture->setRotation(row_.rotation);

    pageButton(root, row_.button, wordsX + words->width() / 2, y + 45,
               [this] { leave(row_.next, 300); });
  }

 private:
  PictureRow row_;
};

// "initial4" to "initial6": two lines on the tokens, with a part of the token bar blinking.
struct TokenRow {
  int n;
  const char* first;
  const char* second;
  const char* button;
  enum class Cover { TimeHalf, ObstacleHalf, Whole } cover;
  double linesInMs;
  const char* next;
  double nextFadeMs;
  bool once;  // the button drops its action at the first tap
};

const TokenRow kObstacleTokens{
    4, "ini4", "ini42", "ini4c", TokenRow::Cover::ObstacleHalf, 500, scene::kTutorialTimeTokens,
    0, false};
const TokenRow kTimeTokens{
    5, "ini5", "ini52", "ini5c", TokenRow::Cover::TimeHalf, 400, scene::kTutorialSpending,
    0, false};
const TokenRow kSpending{6,   "ini6",        "ini62", "ini6c", TokenRow::Cover::Whole,
                         500, scene::kStore, 400,     true};

class TokenPage : public Page {
 public:
  TokenPage(App& app, const TokenRow& row) : Page(app, row.n), row_(row) {
    // No score of a game before is carried into the store.
    if (row.n == 6) app.adt.score = 0;
  }

 protected:
  void build(plat::Group& root) override {
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 2;
    tokenBar(root);
    using Cover = TokenRow::Cover;
    const double coverW = row_.cover == Cover::Whole ? W : W / 2;
    const double coverX = row_.cover == Cover::Whole      ? cx
                          : row_.cover == Cover::TimeHalf ? W / 4
                                                          : 3 * W / 4;
    auto cover = root.insert(ui::image({.file = theme().cover,
                                        .width = coverW,
                                        .height = 40,
                                        .x = coverX,
                                        .y = H - 20,
                                        .name = "cover"}));
    // In the view's group: it blinks on while the page fades out.
    view.blink(cover, 2000);

    lines_ = lines(root, {row_.first, row_.second});
    button_ = pageButton(root, row_.button, cx, H / 2 + 15, [this] { next(); });
    lines_->setAlpha(0);
    button_->setAlpha(0);
    linesIn_ = view.to(lines_, {.alpha = 1, .time = row_.linesInMs});
    buttonIn_ = view.to(button_, {.alpha = 1, .time = 500});
  }

 private:
  void next() {
    if (row_.once) button_->setOnRelease(nullptr);
    linesIn_.cancel();
    buttonIn_.cancel();
    // In the stash: a back key meanwhile leaves for good, and this does not follow it.
    stash.to(lines_, {.alpha = 0, .time = 400, .onComplete = [this] {
                        app.gotoScene(row_.next, row_.nextFadeMs, App::Cause::Automatic);
                      }});
    stash.to(button_, {.alpha = 0, .time = 500});
  }

  TokenRow row_;
  std::shared_ptr<plat::Group> lines_;
  std::shared_ptr<plat::Button> button_;
  plat::TransitionHandle linesIn_, buttonIn_;
};

// "initial7": 200 obstacle tokens before the teleport lesson, which charges for teleports.
class GiftPage : public Page {
 public:
  explicit GiftPage(App& app) : Page(app, 7) {}

  nlohmann::json stateJson() override {
    return {{"tapped", tapped_}, {"paid", giftPaid(app, Gift::TutorialTokens)}};
  }

 protected:
  void build(plat::Group& root) override {
    tapped_ = false;
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 2;
    tokenBar(root);
    line_ = lines(root, {"ini7"});
    line_->setAlpha(0);
    lineIn_ = view.to(line_, {.alpha = 1, .time = 400});
    gift_ = ui::amountButton(app, {.amount = "200",
                                   .icon = theme().obtokenbtn,
                                   .width = app.p.area().W * 0.2,
                                   .height = 40,
                                   .x = cx,
                                   .y = H / 2 + 20,
                                   .onRelease = [this] { take(); },
                                   .growToFit = true,
                                   .name = "gift"});
    root.insert(gift_.group);
  }

 private:
  // Once per visit, and, unlike the teleport lesson that may come again, once ever: the gift's
  // paid mark goes to disk with its tokens. Paid before, or not written, the page goes on all
  // the same; an unwritten gift is still there on the next visit.
  void take() {
    if (tapped_) return;
    tapped_ = true;
    gift_.tap->setOnRelease(nullptr);
    if (payGift(app, Gift::TutorialTokens, 200)) tokens_->setOb(app.data.obtokens);
    lineIn_.cancel();
    stash.to(line_, {.alpha = 0, .time = 200});
    stash.to(gift_.group, {.alpha = 0, .time = 200, .onComplete = [this] {
                             app.gotoScene(scene::kTeleportLesson, 0, App::Cause::Automatic);
                           }});
  }

  std::shared_ptr<plat::Group> line_;
  ui::AmountButton gift_;
  plat::TransitionHandle lineIn_;
  bool tapped_ = false;
};

}  // namespace

void registerTutorialPages(App& app) {
  auto& scenes = app.scenes();
  scenes.add(scene::kTutorialBall, [&app] { return std::make_unique<PicturePage>(app, kBall); });
  scenes.add(scene::kTutorialCrate, [&app] { return std::make_unique<PicturePage>(app, kCrate); });
  scenes.add(scene::kTutorialObstacleTokens,
             [&app] { return std::make_unique<TokenPage>(app, kObstacleTokens); });
  scenes.add(scene::kTutorialTimeTokens,
             [&app] { return std::make_unique<TokenPage>(app, kTimeTokens); });
  scenes.add(scene::kTutorialSpending,
             [&app] { return std::make_unique<TokenPage>(app, kSpending); });
  scenes.add(scene::kTutorialGift, [&app] { return std::make_unique<GiftPage>(app); });
}

}  // namespace vexil
