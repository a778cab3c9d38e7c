// The compensation notice: obstacle tokens for players who waited long for an update.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/ui.h"
#include "game/gifts.h"
#include "screens/screens.h"

namespace vexil {

namespace {

constexpr int kGift = 2400;
constexpr double kLineSize = 20;
constexpr double kLineStep = 26;

class Compensation : public Screen {
 public:
  explicit Compensation(App& app)
      : Screen(app, scene::kCompensation, {.console = "COM!#", .returnTo = scene::kMenu}) {
    app.loadData();
  }

  nlohmann::json stateJson() override {
    return {{"granted", granted_}, {"paid", giftPaid(app, Gift::Compensation)}};
  }

 protected:
  void build(plat::Group& root) override {
    granted_ = false;
    fading_.clear();
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 2, cy = H / 2;

    // Each sentence on its own line, all of one size: one a little too wide sets them all
    // smaller, a much wider one is broken.
    const double room = W - 20;
    std::vector<std::string> lines;
    for (const char* key : {"ap131", "ap132", "ap133"})
      for (const std::string& line : ui::wrap(app, a.l.at(key), kLineSize, room / 0.8))
        lines.push_back(line);
    std::vector<std::shared_ptr<plat::Text>> texts;
    double y = cy - 20 - kLineStep * double(lines.size() - 1), scale = 1;
    for (const std::string& line : lines) {
      texts.push_back(root.insert(ui::text(
          app, {.text = line, .size = kLineSize, .color = theme().title, .x = cx, .y = y})));
      scale = std::min(scale, room / texts.back()->width());
      fading_.push_back(texts.back());
      y += kLineStep;
    }
    for (const auto& t : texts) t->setSize(kLineSize * scale);

    gift_ = ui::amountButton(app, {.amount = std::to_string(kGift),
                                   .icon = theme().obtokenbtn,
                                   .width = app.p.area().W * 0.2,
                                   .height = 40,
                                   .x = cx,
                                   .y = cy + 30,
                                   .onRelease = [this] { grant(); },
                                   .growToFit = true,
                                   .name = "grant"});
    root.insert(gift_.group);
    fading_.push_back(gift_.group);

    tokens_.emplace(app, root, ui::TokenBarSpec{.size = double(a.countTextSize), .inset = 10});
  }

 private:
  // The tokens and the mark that they were paid go to disk in one write, and the launch check
  // asks that mark as well as compd13: the gift is paid once, whether the app dies at any write
  // of the grant or the settings record is lost or unreadable later.
  void grant() {
    if (granted_) return;
    payGift(app, Gift::Compensation, kGift);
    // Not on disk, so not paid: the offer stays for another tap.
    if (!giftPaid(app, Gift::Compensation)) return;
    granted_ = true;
    gift_.tap->setOnRelease(nullptr);
    tokens_->setOb(app.data.obtokens);
    for (const auto& o : fading_) {
      plat::TweenDef fade{.alpha = 0, .time = 200};
      if (o == gift_.group)
        fade.onComplete = [this] { app.gotoScene(scene::kMenu, 400, App::Cause::Automatic); };
      stash.to(o, fade);
    }
    markShown();
  }

  // Read now rather than when the module loaded, so that nothing changed since is undone.
  void markShown() {
    std::optional<SettingsRecord> settings;
    if (auto table = app.storage.loadTable(std::string(kSettingsFile)))
      settings = SettingsRecord::fromJson(*table).value;
    if (!settings) settings = SettingsRecord{.rated13 = false, .soundon = app.sfx.volumeon};
    settings->compd13 = true;
    app.storage.saveTable(settings->toJson(), std::string(kSettingsFile));
  }

  ui::AmountButton gift_;
  std::vector<plat::DisplayPtr> fading_;
  std::optional<ui::TokenBar> tokens_;
  bool granted_ = false;
};

}  // namespace

void registerCompensation(App& app) {
  app.scenes().add(scene::kCompensation, [&app] { return std::make_unique<Compensation>(app); });
}

}  // namespace vexil
