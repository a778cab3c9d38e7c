// The game over screen: what the game brought, its row in the best-score table, and the ways on.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "game/achievements.h"
#include "screens/progression/progression.h"

namespace vexil {

namespace {

using plat::Easing;

constexpr double kTokens = 40;  // height of the token bar
constexpr double kGap = 5;      // between an earned line's icon and its texts

class GameOver : public Screen {
 public:
  explicit GameOver(App& app)
      : Screen(app, scene::kGameOver,
               {.returnTo = scene::kMenu,
                .back = Back::own(),
                .clears = kClearsScore,
                .clearsOnEntry = kClearsCurac}) {
    app.loadData();
  }

  void back() override { clickAndGo(scene::kMenu); }

  nlohmann::json stateJson() override {
    const Adt& a = app.adt;
    return {{"score", a.score},
            {"curobs", a.curobs},
            {"curtimes", a.curtimes},
            {"hint", hint_ && hint_->visible()},
            {"third", rate_ ? "rate" : "freetokens"}};
  }

 protected:
  void build(plat::Group& root) override {
    Adt& a = app.adt;
    hint_.reset();
    a.acget = false;
    readSettings();
    startMenuMusic(app);
    const bool hint = !app.data.storeopened;
    if (hint) {
      app.data.gameplayed = true;
      app.saveData();
    }
    if (!app.data.gcopened) {
      logInOnline(app);
      app.data.gcopened = true;
      app.saveData();
    }
    rate_ = !(settings_ && settings_->rated13.value_or(false));

    buildTopBar(root);
    buildResults(root);
    if (hint) buildHint(root);
    buildActions(root);
    buildTokenBar(root);

    record();
    app.p.gameService().request(
        "setHighScore", {{"leaderboard", onlineLeaderboardId(app)}, {"score", a.score}}, nullptr);

    slides.slideIn();
    showWhenSettled(tokens_->pairs());
  }

  void leaving() override {
    app.adt.curobs = 0;
    app.adt.curtimes = 0;
    app.returnTo = scene::kMenu;
  }

 private:
  // A record that cannot be read counts as not rated.
  void readSettings() {
    settings_.reset();
    if (auto table = app.storage.loadTable(std::string(kSettingsFile)))
      settings_ = SettingsRecord::fromJson(*table).value;
  }

  // This game's row, and the best score with it in the achievement record.
  void record() {
    ScoreTable& best = app.best();
    best.add(std::nullopt, double(app.adt.score));
    best.save();
    app.loadAc();
    app.ac.hs = best.rows().front().value;
    app.saveAc();
  }

  double centreY() const { return (ui::kRecordsBar + app.p.area().H - kTokens) / 2; }

  void buildTopBar(plat::Group& root) {
    ui::topBar(app, root, slides,
               {.title = app.adt.l.at("got"),
                .titleSize = double(app.adt.titleTextSize),
                .height = ui::kRecordsBar,
                .onBack = [this] { clickAndGo(scene::kMenu); },
                .inMs = 700,
                .in = Easing::OutBounce});
  }

  // The score over two earned lines, the icons of both lines in one column, the whole block
  // centred in the left half.
  void buildResults(plat::Group& root) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, cx = W / 4, cy = centreY();
    const plat::Color color = theme().text;
    const double low = H + ui::kAway;

    slides.add(root.insert(ui::text(app, {.text = std::to_string(a.score),
                                          .size = 38,
                                          .color = color,
                                          .x = cx,
                                          .y = low,
                                          .titleFont = true})),
               {.toY = cy - 45 + a.tshift,
                .fromY = low,
                .inMs = 250,
                .outMs = 700,
                .in = Easing::OutBounce,
                .out = Easing::OutBounce});

    struct Line {
      std::shared_ptr<plat::Group> group;
      std::shared_ptr<plat::Text> label, number;
    };
    auto line = [&](const std::string& icon, long long value) {
      Line l{root.insert(plat::newGroup())};
      l.group->insert(plat::newImage({.file = icon, .width = 30, .height = 30}));
      l.label = l.group->insert(ui::text(
          app, {.text = a.l.at("goe"), .size = 24, .color = color, .x = -15 - kGap, .anchorX = 1}));
      l.number = l.group->insert(ui::text(app, {.text = std::to_string(value),
                                                .size = 24,
                                                .color = color,
                                                .x = 15 + kGap,
                                                .titleFont = true,
                                                .anchorX = 0}));
      return l;
    };
    Line obs = line(theme().obtokenbtnb, a.curobs);
    Line times = line(theme().timetokenbtnb, a.curtimes);
    const double labelW = std::max(obs.label->width(), times.label->width());
    const double numberW = std::max(obs.number->width(), times.number->width());
    // Long counts in a narrow half shrink the texts rather than cross the divider.
    const double room = W / 2 - 12 - 30 - 2 * kGap;
    const double scale = std::min(1.0, room / (labelW + numberW));
    const double iconX = cx + scale * (labelW - numberW) / 2;
    const double ms[] = {500, 750};
    const double ys[] = {cy + 10, cy + 50};
    int i = 0;
    for (Line* l : {&obs, &times}) {
      if (scale < 1)
        for (const auto& t : {l->label, l->number}) t->setSize(24 * scale);
      l->group->setPosition(iconX, low);
      slides.add(l->group, {.toY = ys[i],
                            .fromY = low,
                            .inMs = ms[i],
                            .outMs = 700,
                            .in = Easing::InOutExpo,
                            .out = Easing::OutBounce});
      ++i;
    }
  }

  // Points at the time-token half of the bar, whose tap leads to the upgrades.
  void buildHint(plat::Group& root) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H;
    hint_ = root.insert(plat::newGroup());
    hint_->setPosition(W / 4, H - kTokens);
    auto words = hint_->insert(
        ui::text(app, {.text = a.l.at("gottu"), .size = 21, .color = theme().text, .y = -38}));
    // Inside the left half, clear of the divider.
    ui::fitWidth(*words, W / 2 - 16);
    hint_->insert(ui::text(app, {.text = "\u2193", .size = 14, .color = theme().text, .y = -14}));
    slides.add(hint_, {.fromY = H + ui::kAway, .outMs = 200});
  }

  void buildActions(plat::Group& root) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H, x = 3 * W / 4, cy = centreY();
    const double low = H + ui::kAway;
    // 150 wide, as on a tablet, wherever that leaves 5 clear of the divider and the edge.
    const double room = std::min(150.0, W / 2 - 10);
    divider_ = root.insert(plat::newLine({.x1 = W / 2,
                                          .y1 = ui::kRecordsBar + 20,
                                          .x2 = W / 2,
                                          .y2 = H - kTokens - 20,
                                          .color = theme().other,
                                          .width = 2}));
    auto add = [&](const std::string& label, double y, double inMs, double outMs,
                   std::function<void()> press, std::function<void()> release) {
      slides.add(root.insert(ui::button(app, {.label = label,
                                              .width = room,
                                              .x = x,
                                              .y = low,
                                              .fontSize = double(a.buttonTextSize),
                                              .onPress = std::move(press),
                                              .onRelease = std::move(release)})),
                 {.toY = y, .fromY = low, .inMs = inMs, .outMs = outMs});
    };
    add(
        a.l.at("gor"), cy - 50, 250, 400, [this] { click(app); }, [this] { playAgain(); });
    add(a.l.at("hs"), cy, 500, 300, nullptr, [this] { clickAndGo(scene::kHighScores); });
    if (rate_) {
      add(a.l.at("ra"), cy + 50, 750, 200, nullptr, [this] { rate(); });
    } else {
      add(a.l.at("ftt"), cy + 50, 750, 200, nullptr, [this] {
        if (gone()) return;
        // Where the free tokens screen returns to.
        app.prevscene = scene::kMenu;
        clickAndGo(scene::kFreeTokens);
      });
    }
  }

  void buildTokenBar(plat::Group& root) {
    const Adt& a = app.adt;
    const double H = app.p.area().H, low = H + ui::kAway;
    // As on the game screen: counts placed by its rule, each half of the bar one tap area.
    tokens_.emplace(app, root,
                    ui::TokenBarSpec{.size = double(a.countTextSize),
                                     .inset = 10,
                                     .onTap = [this](int half) { store(half); },
                                     .tapInset = 0});
    tokens_->bar()->setY(low);
    tokens_->slideWith(slides, {.toY = H - kTokens / 2, .fromY = low, .inMs = 700, .outMs = 700},
                       {.fromY = low, .outMs = 200});
  }

  // Enter is the Play Again button.
  bool key(const plat::KeyEvent& e) override {
    if (e.key != "enter") return Screen::key(e);
    if (e.down && !gone()) {
      click(app);
      playAgain();
    }
    return true;
  }

  // The click came with the touch; the game brings its own music.
  void playAgain() {
    if (gone()) return;
    app.sfx.backgroundplay = 0;
    app.sfx.levelbgplay = 0;
    app.p.audio().stop(app.sfx.bkgchannel);
    // The second game starts with the teleport lesson.
    go(app.data.gamesplayed == 1 ? scene::kTutorialGift : scene::kGame);
  }

  // The label and the action stay until the screen is next built.
  void rate() {
    if (gone()) return;
    click(app);
    const std::string& platform = app.p.device().platform;
    // A desktop opens no store address: until the game has a page of its own there, the
    // maker's page is the one a browser shows.
    app.p.system().openUrl(platform == "ios"       ? app.settings.appStorePage()
                           : platform == "android" ? app.settings.playStorePage
                                                   : webAddress(app.settings.makerUrl));
    if (!settings_) settings_ = SettingsRecord{};
    settings_->rated13 = true;
    app.storage.saveTable(settings_->toJson(), std::string(kSettingsFile));
  }

  // The first visit to the store goes through its tutorial pages.
  void store(int option) {
    if (gone()) return;
    click(app);
    go(storeEntrance(app, option));
  }

  void clickAndGo(const std::string& scene) {
    if (gone()) return;
    click(app);
    go(scene);
  }

  void go(const std::string& scene) {
    leave(scene, 400, [this] {
      divider_->setVisible(false);
      slides.slideOut();
    });
  }

  std::optional<ui::TokenBar> tokens_;
  std::optional<SettingsRecord> settings_;
  std::shared_ptr<plat::Group> hint_;
  std::shared_ptr<plat::Line> divider_;
  bool rate_ = true;
};

}  // namespace

void registerGameOver(App& app) {
  app.scenes().add(scene::kGameOver, [&app] { return std::make_unique<GameOver>(app); });
}

}  // namespace vexil
