// The upgrades store: two tabs of upgrade tiers, one per currency.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/display.h"
#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "game/upgrades.h"
#include "screens/progression/progression.h"

namespace vexil {

namespace {

using plat::Easing;

using Tab = Currency;

constexpr double kRowHeight = 70;

// A record keeps no tier above kMaxTier: one sold past it would be lost at the next launch.
bool atTop(const UpgradeRow& u, const ProgressRecord& d) {
  return d.tier(u.tier) >= kMaxTier;
}

// Returns a reference into the record, so buy() can compare and subtract through the same call.
// Anything but Time is paid from obtokens.
std::int64_t& balance(const UpgradeRow& u, ProgressRecord& d) {
  return u.currency == Currency::Time ? d.timetokens : d.obtokens;
}

// Both tabs' lists are built at once and only moved sideways when the tab changes; tab_ decides
// which one is in view, and listX() and halfX() turn it into positions. A purchase goes through
// buy(), which changes the record, saves it, and then redraws the balances and the bought row from
// what the record holds. The screen keeps no copy of tiers or prices, so show() can be called at
// any time to bring a row up to date.
class Store : public Screen {
 public:
  explicit Store(App& app)
      : Screen(app, scene::kStore,
               {.returnTo = scene::kMenu, .back = Back::own(), .prevscene = Prevscene::itself()}) {}

  void back() override { toMenu(); }

  nlohmann::json stateJson() override {
    nlohmann::json prices = nlohmann::json::object(), tiers = nlohmann::json::object();
    for (const UpgradeRow& u : catalogue_) {
      prices[u.tier] = upgradePrice(u, app.data);
      tiers[u.tier] = app.data.tier(u.tier);
    }
    return {{"tab", tab_ == Tab::Time ? "time" : "obstacle"}, {"prices", prices}, {"tiers", tiers}};
  }

 protected:
  void build(plat::Group& root) override {
    rows_.clear();
    app.loadData();
    app.loadAc();
    // The game over screen stops hinting at the store once it has been seen.
    app.data.storeopened = true;
    // Written at once, as a visit without a purchase saves nothing else.
    app.saveData();

    Adt& a = app.adt;
    // Only 1 opens the obstacle tab. Any other value opens the time tab and is then set to 0, so
    // from here on option holds 0 or 1, the same two values switchTab() writes. tab_ must be set
    // before the lists and the token bar are built, because their start positions are worked out
    // from it.
    tab_ = a.option == 1 ? Tab::Obstacle : Tab::Time;
    if (tab_ == Tab::Time) a.option = 0;

    const double W = app.p.area().W, H = app.p.area().H;
    const double low = H + ui::kAway;
    buildLists(root, W, H, low);
    buildTokenBar(root, W, H, low);
    buildTopBar(root);
    slides.slideIn();
  }

 private:
  // Rows keep pointers to these elements and the price buttons keep references, and buy() finds
  // its row by address. The vector must therefore stay as it is for the screen's whole life; being
  // const, it cannot grow and move them.
  const std::vector<UpgradeRow> catalogue_ = upgradeTable();

  struct Row {
    const UpgradeRow* upgrade;
    std::shared_ptr<plat::Text> number, tierLine;
    ui::AmountButton price;
    double room;  // the width its texts may take
  };

  void buildLists(plat::Group& root, double W, double H, double low) {
    const double heights[] = {H - 102, 218};  // by tab: four rows, three rows
    for (Tab t : {Tab::Time, Tab::Obstacle}) {
      // The tab's number is the index into heights and lists_, so the two currencies must convert
      // to 0 and 1.
      const double h = heights[int(t)];
      auto list = root.insert(plat::newScrollView(
          {.x = listX(t), .y = low, .width = W, .height = h, .friction = 2, .maxVelocity = 0.7}));
      lists_[int(t)] = list;
      slides.add(list, {.toY = ui::kChoicesBar + h / 2,
                        .fromY = low,
                        .inMs = 600,
                        .outMs = 700,
                        .out = Easing::OutBounce});
      int i = 0;
      // i grows only when a row of this tab is built, so rows of the other currency leave no gap:
      // the centres are 35, 105, 175 and so on.
      for (const UpgradeRow& u : catalogue_)
        if (u.currency == t) buildRow(*list, u, kRowHeight * (i++ + 0.5), W);
    }
  }

  void buildRow(plat::Group& list, const UpgradeRow& u, double y, double W) {
    const Adt& a = app.adt;
    auto row = list.insert(plat::newGroup());
    row->setY(y);
    row->setName(u.tier);
    const double iconX = W / 10;
    row->insert(plat::newImage(
        {.file = theme().picture(u.icon), .width = u.iconSize, .height = u.iconSize, .x = iconX}));
    // Only the obstacle-token tiers show their number over the icon.
    Row r{&u, nullptr, nullptr, {}, 0};
    plat::Color onIcon = theme().onicon;
    // The text is made for both currencies and merely transparent for time tokens, which lets
    // show() set it without asking which kind of row it has.
    onIcon.a = u.currency == Tab::Obstacle ? 1.0 : 0.0;
    r.number = row->insert(ui::text(app, {.text = "",
                                          .size = double(a.buttonTextSize),
                                          .color = onIcon,
                                          .x = iconX,
                                          .titleFont = true}));
    const double textX = iconX + 35, priceX = W * 0.8, priceW = W * 0.28;
    // The texts may reach to 10 short of the price button's left edge. With W = 320 the text
    // starts at 67, the button spans 89.6 around 256, and 134.2 is left.
    r.room = priceX - priceW / 2 - 10 - textX;
    auto name = row->insert(ui::text(app, {.text = a.l.at(u.name),
                                           .size = double(a.rowTextSize),
                                           .color = theme().text,
                                           .x = textX,
                                           .y = -11,
                                           .anchorX = 0}));
    ui::fitWidth(*name, r.room);
    r.tierLine = row->insert(ui::text(app, {.text = "",
                                            .size = double(a.rowTextSize),
                                            .color = theme().text,
                                            .x = textX,
                                            .y = 12,
                                            .anchorX = 0}));
    // Made without an amount: show() below fills it in, as it does the two empty texts. The
    // handler's reference to u points into catalogue_, not into the row being built.
    ui::AmountButton price = ui::amountButton(
        app, {.icon = u.currency == Tab::Time ? theme().timetokenbtn : theme().obtokenbtn,
              .width = priceW,
              .x = priceX,
              .onRelease = [this, &u] { buy(u); },
              .name = "buy " + u.tier});
    row->insert(price.group);
    r.price = price;
    rows_.push_back(r);
    show(rows_.back());
  }

  void buildTokenBar(plat::Group& root, double W, double H, double low) {
    const Adt& a = app.adt;
    const ui::Slide quick{.toY = H - 20, .fromY = low, .inMs = 200, .outMs = 200};
    tokens_.emplace(app, root, ui::TokenBarSpec{.size = double(a.countTextSize), .inset = 10});
    tokens_->bar()->setY(low);
    tokens_->slideWith(slides, {.toY = H - 20, .fromY = low, .inMs = 200, .outMs = 700}, quick);
    // The cover marks the current tab's half of the token bar, and the tap area lies on the other
    // half, so the tab already open cannot be tapped.
    cover_ = slides.add(
        tokens_->underCounts(plat::newImage(
            {.file = theme().cover, .width = W / 2, .height = 40, .x = halfX(tab_), .y = low})),
        quick);
    switch_ = slides.add(root.insert(ui::tapArea(app, {.width = W / 2,
                                                       .height = 40,
                                                       .x = halfX(other(tab_)),
                                                       .y = low,
                                                       .onRelease = [this] { switchTab(); },
                                                       .name = "other tab"})),
                         quick);
  }

  void buildTopBar(plat::Group& root) {
    ui::topBar(app, root, slides,
               {.title = app.adt.l.at("uot"),
                .titleSize = double(app.adt.titleTextSize),
                .height = ui::kChoicesBar,
                .onBack = [this] { toMenu(); },
                .right = ui::TopBarSpec::Right::AddTokens,
                .onRight = [this] { addTokens(); }});
  }

  // Depends on tab_ as it is at the call. With W = 320 the current list is centred at 160, a
  // hidden time list at -160 and a hidden obstacle list at 480, each a full width away.
  double listX(Tab t) const {
    const double W = app.p.area().W;
    if (t == tab_) return W / 2;
    // Off to its own side: the time tokens' list to the left, the other to the right.
    return t == Tab::Time ? -W / 2 : W * 1.5;
  }
  double halfX(Tab t) const {
    const double W = app.p.area().W;
    return t == Tab::Time ? W / 4 : W * 0.75;
  }
  static Tab other(Tab t) { return t == Tab::Time ? Tab::Obstacle : Tab::Time; }

  void switchTab() {
    if (gone()) return;
    click(app);
    // Flipped before anything is moved, since listX() and halfX() below must give the positions of
    // the new tab.
    tab_ = other(tab_);
    // Kept outside the screen too: build() reads it on the next visit and opens the same tab.
    app.adt.option = tab_ == Tab::Obstacle ? 1 : 0;
    for (Tab t : {Tab::Time, Tab::Obstacle})
      ui::slide(view, lists_[int(t)], listX(t), std::nullopt, 250);
    ui::slide(view, cover_, halfX(tab_), std::nullopt, 250);
    // The tap area jumps at once while the cover still slides.
    switch_->setX(halfX(other(tab_)));
  }

  // Ends in one of four ways: ignored at the top tier, sent to the free tokens screen, bought, or
  // rolled back. All but the first go on to redraw the row from the record, so what is shown
  // matches what is held.
  void buy(const UpgradeRow& u) {
    if (gone() || atTop(u, app.data)) return;
    click(app);
    ProgressRecord& d = app.data;
    // Taken before the tier is raised, because the price is worked out from the record.
    const std::int64_t cost = upgradePrice(u, d);
    // Having exactly the price is enough: 30 tokens for a price of 30 leave 0 and the purchase
    // goes through.
    if (balance(u, d) - cost < 0) {
      app.console("not enough tokens");
      leave(scene::kFreeTokens, 0);
    } else {
      // On purpose, a purchase that does not reach the disk is not shown as made: the tier
      // and the tokens paid for it are one write of the record, or nothing changes.
      const ProgressRecord before = d;
      balance(u, d) -= cost;
      d.setTier(u.tier, d.tier(u.tier) + 1);
      if (app.saveData()) {
        showBalances();
        firstUpgradeTest();
      } else {
        // d refers to app.data, so this one assignment takes back both the payment and the tier.
        d = before;
        app.console("purchase not saved");
        showBalances();
      }
    }
    for (Row& r : rows_)
      if (r.upgrade == &u) show(r);
    // Read from the record after any rollback, so an unsaved purchase gives no extra life.
    if (u.lives) app.adt.curlives = d.tier(u.tier);
  }

  // The flags count from 0 and curac from 1, so a[0] and 1 are the same achievement. Setting the
  // flag keeps later purchases from announcing it again; curac is what the notice reads to know
  // what to show.
  void firstUpgradeTest() {
    if (app.ac.a[0]) return;
    app.adt.curac = 1;
    app.ac.a[0] = true;
    app.saveAc();
    leave(scene::kAchievementNotice, 400);
  }

  // Below the top a row reads from tier to tier, so tier 2 shows 2 and 3 around the arrow, with
  // the price of that step. At the top it shows one tier and a word in place of the price. The
  // width is fitted again at the end, as each new text has its own length.
  void show(Row& r) {
    const int tier = app.data.tier(r.upgrade->tier);
    const std::string& uol = app.adt.l.at("uol");
    r.number->setText(std::to_string(tier));
    // The highest tier has no price: no currency either.
    r.price.icon->setVisible(!atTop(*r.upgrade, app.data));
    if (atTop(*r.upgrade, app.data)) {
      r.tierLine->setText(uol + std::to_string(tier));
      r.price.setAmount(app, app.adt.l.at("uom"));
    } else {
      r.tierLine->setText(uol + std::to_string(tier) + " \u2192 " + uol + std::to_string(tier + 1));
      r.price.setAmount(app, std::to_string(upgradePrice(*r.upgrade, app.data)));
    }
    ui::fitWidth(*r.tierLine, r.room);
  }

  void showBalances() {
    tokens_->setTime(app.data.timetokens);
    tokens_->setOb(app.data.obtokens);
  }

  void addTokens() {
    if (gone()) return;
    click(app);
    leave(scene::kFreeTokens, 400);
  }

  void toMenu() {
    if (gone()) return;
    click(app);
    slideAway(scene::kMenu, 400);
  }

  // Optional because the bar can only be made in build(), once there is a root to put it in;
  // showBalances() needs it to be there.
  std::optional<ui::TokenBar> tokens_;
  std::array<std::shared_ptr<plat::ScrollView>, 2> lists_;
  std::vector<Row> rows_;
  std::shared_ptr<plat::Image> cover_;
  std::shared_ptr<plat::Button> switch_;
  Tab tab_ = Tab::Time;
};

}  // namespace

void registerStore(App& app) {
  app.scenes().add(scene::kStore, [&app] { return std::make_unique<Store>(app); });
}

// Only names the scene; going there is left to the caller. option is written before the choice, so
// the tapped half is remembered on both paths and Store::build() can open its tab whichever scene
// comes first.
const char* storeEntrance(App& app, int option) {
  app.adt.option = option;
  if (app.data.visitedstore != 0) return scene::kStore;
  app.data.visitedstore = 1;
  app.saveData();
  return scene::kTutorialObstacleTokens;
}

}  // namespace vexil
