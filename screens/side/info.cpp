// Settings and credits: the theme, the sound, clearing the local scores and the ball side on
// one tab, the credit lines and the maker's web address on the other.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "screens/screens.h"
#include "screens/side/onlinerow.h"

namespace vexil {

namespace {

using plat::Easing;

constexpr double kTabBar = 40;  // height of the bottom bar, which holds the tabs
constexpr double kRowH = 40;
constexpr double kTabMs = 250;
// The tap that switches the sound must not also switch it back.
constexpr double kSoundGuardMs = 50;

enum class Tab { Settings, Credits };

// The theme buttons stand in rows of at most three.
constexpr std::size_t kThemesPerRow = 3;
constexpr double kThemeGap = 20;      // between two buttons of a row
constexpr double kThemeRowStep = 48;  // from one row of them to the next
constexpr double kThemesAt = 0.18;    // of the column

class Info : public Screen {
 public:
  explicit Info(App& app)
      : Screen(app, scene::kInfo,
               {.returnTo = scene::kMenu, .back = Back::own(), .prevscene = Prevscene::itself()}) {
    app.loadData();
  }

  void back() override { toScene(app.returnTo); }

  void leaving() override {
    if (online_) online_->leave();
  }

  // The name being typed takes its keys first.
  bool key(const plat::KeyEvent& e) override {
    return (online_ && online_->key(e)) || Screen::key(e);
  }

  nlohmann::json stateJson() override {
    nlohmann::json out = {{"tab", tab_ == Tab::Settings ? "settings" : "credits"},
                          {"theme", app.data.colortheme},
                          {"sound", app.sfx.volumeon},
                          {"direction", direction()},
                          {"contrast", app.adt.highcontrast}};
    if (online_) out["online"] = online_->state();
    return out;
  }

 protected:
  void build(plat::Group& root) override {
    tab_ = Tab::Settings;
    pageMoves_.clear();
    online_.reset();
    settings_ = SettingsRecord{};
    if (auto table = app.storage.loadTable(std::string(kSettingsFile)))
      settings_ = SettingsRecord::fromJson(*table).value;

    buildDecorations(root);
    settingsPage_ = root.insert(plat::newGroup());
    buildSettings(*settingsPage_);
    creditsPage_ = root.insert(plat::newGroup());
    creditsPage_->setX(ui::kAway);
    buildCredits(*creditsPage_);
    slides.add(creditsPage_, {.fromY = app.p.area().H + ui::kAway, .outMs = 400});
    buildTabBar(root);
    bar_ = ui::topBar(app, root, slides,
                      {.title = app.adt.l.at("sst"),
                       .titleSize = double(app.adt.titleTextSize),
                       .height = ui::kChoicesBar,
                       .onBack = [this] { toScene(scene::kMenu); },
                       .inMs = 400,
                       .outMs = 700});
    slides.slideIn();
  }

 private:
  std::string direction() const { return app.data.direction.value_or("rtl"); }

  // The column between the bars, where the rows of both tabs stand.
  ui::Column column() const { return {ui::kChoicesBar, app.p.area().H - kTabBar}; }

  // Cut in half by the screen's edges, low enough to leave every row and line clear.
  void buildDecorations(plat::Group& root) {
    const double W = app.p.area().W, size = 80, y = column().at(0.86);
    root.insert(
        plat::newImage({.file = theme().shrinkball, .width = size, .height = size, .y = y}));
    root.insert(
        plat::newImage({.file = theme().shrinkob, .width = size, .height = size, .x = W, .y = y}));
  }

  void buildSettings(plat::Group& page) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, H = app.p.area().H;
    const double bt = double(a.buttonTextSize);

    buildThemes(page);
    if (app.p.online) buildOnline(page);

    const double halfW = (W - 30) / 2, left = W / 4, right = 3 * W / 4;
    auto middle = page.insert(plat::newGroup());
    middle->setY(H + ui::kAway);
    middle->insert(ui::button(app, {.label = a.l.at("ssrh"),
                                    .width = halfW,
                                    .height = kRowH,
                                    .x = left,
                                    .fontSize = bt,
                                    .onRelease = [this] { askClearScores(); }}));
    middle->insert(
        plat::newImage({.file = theme().button, .width = halfW, .height = kRowH, .x = right}));
    // The icon follows the saved choice; what a tap does follows the live flag.
    soundIcon_ = middle->insert(
        plat::newImage({.file = settings_.soundon == false ? theme().volumeoff : theme().volumeon,
                        .width = 30,
                        .height = 30,
                        .x = right}));
    soundIcon_->setName("sound icon");
    soundTap_ = middle->insert(ui::tapArea(app, {.width = halfW, .height = kRowH, .x = right}));
    soundTap_->setName("sound");
    attachSound();
    slides.add(middle,
               {.toY = column().at(0.40), .fromY = H + ui::kAway, .inMs = 700, .outMs = 400});

    auto sides = page.insert(plat::newGroup());
    sides->setY(H + ui::kAway);
    sides->insert(ui::button(app, {.label = a.l.at("ssrtl"),
                                   .width = halfW,
                                   .height = kRowH,
                                   .x = left,
                                   .fontSize = bt,
                                   .onRelease = [this] { chooseSide("rtl"); }}));
    sides->insert(ui::button(app, {.label = a.l.at("ssltr"),
                                   .width = halfW,
                                   .height = kRowH,
                                   .x = right,
                                   .fontSize = bt,
                                   .onRelease = [this] { chooseSide("ltr"); }}));
    sideCover_ = sides->insert(plat::newImage({.file = theme().cover,
                                               .width = halfW,
                                               .height = kRowH,
                                               .x = direction() == "ltr" ? right : left}));
    sideCover_->setName("side cover");
    slides.add(sides,
               {.toY = column().at(0.62), .fromY = H + ui::kAway, .inMs = 700, .outMs = 400});

    // Between the half icons at the edges; pressed in while it is on.
    plat::ButtonDef contrast = ui::buttonDef(app, {.label = a.l.at("sshc"),
                                                   .width = W - 100,
                                                   .height = kRowH,
                                                   .x = W / 2,
                                                   .y = H + ui::kAway,
                                                   .fontSize = bt,
                                                   .onRelease = [this] { switchContrast(); }});
    if (a.highcontrast) {
      contrast.defaultFile = theme().buttonover;
      contrast.labelColor = theme().textover;
    }
    auto contrastButton = page.insert(plat::newButton(std::move(contrast)));
    contrastButton->setName("contrast");
    slides.add(contrastButton,
               {.toY = column().at(0.84), .fromY = H + ui::kAway, .inMs = 700, .outMs = 400});
  }

  // Vexil Online's row, in the room between the top bar and the themes: every other row
  // stands where it does with no server named, so that a run recorded online taps the same
  // buttons when the server plays it back with none.
  void buildOnline(plat::Group& page) {
    const double W = app.p.area().W;
    const double themesTop = column().at(kThemesAt) - themeLines() * kThemeRowStep / 2;
    const double height = std::clamp(themesTop - ui::kChoicesBar - 24, 20.0, kRowH - 8);
    auto row = page.insert(plat::newGroup());
    row->setY(-ui::kAway);
    online_ = std::make_unique<OnlineRow>(app, *app.p.online, *row, W, height);
    slides.add(
        row,
        {.toY = ui::kChoicesBar + 4 + height / 2, .fromY = -ui::kAway, .inMs = 800, .outMs = 400});
  }

  std::size_t themeLines() const {
    const std::size_t n = app.themes.rows().size(), cols = std::min(n, kThemesPerRow);
    return cols == 0 ? 0 : (n + cols - 1) / cols;
  }

  // A button for each theme of the table, in rows centred on the screen's width and, together,
  // on their place. Only the themes other than the saved one respond; with a name none of
  // them has (a damaged record), none does.
  void buildThemes(plat::Group& page) {
    const Adt& a = app.adt;
    const double W = app.p.area().W;
    const auto rows = app.themes.rows();
    const std::size_t n = rows.size(), cols = std::min(n, kThemesPerRow);
    const std::size_t lines = (n + cols - 1) / cols;
    const double width = (W - kThemeGap * double(cols - 1)) / double(cols);
    const std::vector<double> ys = ui::Column::around(0, lines, kThemeRowStep);
    const bool known = app.themes.find(app.data.colortheme) != nullptr;
    auto themes = page.insert(plat::newGroup());
    themes->setY(-ui::kAway);
    for (std::size_t i = 0; i < n; ++i) {
      const ThemeRow& t = rows[i];
      const std::size_t line = i / cols, col = i % cols;
      const std::size_t inLine = std::min(cols, n - line * cols);
      // A short last row keeps to the middle.
      const double x = W * double(2 * col + 1 + cols - inLine) / double(2 * cols);
      plat::ButtonDef def = ui::buttonDef(app, {.label = a.l.at(t.label),
                                                .width = width,
                                                .height = kRowH,
                                                .x = x,
                                                .y = ys[line],
                                                .fontSize = double(a.buttonTextSize)});
      if (app.data.colortheme == t.name) {
        def.defaultFile = theme().buttonover;
        def.labelColor = theme().textover;
      } else if (known) {
        def.onRelease = [this, name = t.name] { changeTheme(name); };
      }
      themes->insert(plat::newButton(std::move(def)));
    }
    slides.add(themes,
               {.toY = column().at(kThemesAt), .fromY = -ui::kAway, .inMs = 800, .outMs = 400});
  }

  void buildCredits(plat::Group& credits) {
    const Adt& a = app.adt;
    const double W = app.p.area().W, size = 16, lineH = 22;
    const plat::Color color = theme().text;
    const ui::Column rows = column();
    auto line = [&](const std::string& text, double y) {
      auto t =
          credits.insert(ui::text(app, {.text = text, .size = size, .color = color, .x = W / 2}));
      ui::fitWidth(*t, W - 20);
      t->setY(y + a.ishift);
    };
    line(a.l.at("crm"), rows.at(0.10));
    line(a.l.at("crmo"), rows.at(0.20));
    auto web = credits.insert(ui::button(app, {.label = app.settings.makerUrl,
                                               .width = 200,
                                               .height = kRowH,
                                               .x = W / 2,
                                               .y = rows.at(0.34),
                                               .fontSize = double(a.buttonTextSize),
                                               .onPress = [this] { click(app); },
                                               .onRelease = [this] { openWebsite(); }}));
    web->setName("web");
    line(a.l.at("crf"), rows.at(0.48));
    const std::vector<std::string> thanks = ui::wrap(app, a.l.at("crth"), size, W - 40);
    const std::vector<double> ys = ui::Column::from(rows.at(0.60), thanks.size(), lineH);
    for (std::size_t i = 0; i < thanks.size(); ++i) line(thanks[i], ys[i]);
  }

  // The bar and its covers and tap area stand in place from the start; the icons come in.
  void buildTabBar(plat::Group& root) {
    const double W = app.p.area().W, H = app.p.area().H, y = H - kTabBar / 2, low = H + ui::kAway;
    slides.add(root.insert(plat::newImage(
                   {.file = theme().button, .width = W, .height = kTabBar, .x = W / 2, .y = y})),
               {.fromY = low, .outMs = 700});
    tabCover_ = slides.add(
        root.insert(plat::newImage(
            {.file = theme().cover, .width = W / 2, .height = kTabBar, .x = halfX(tab_), .y = y})),
        {.fromY = low, .outMs = 200});
    tabCover_->setName("tab cover");
    const ui::Slide icon{.toY = y, .fromY = low, .inMs = 600, .outMs = 700};
    std::vector<plat::DisplayPtr> icons = {
        slides.add(root.insert(plat::newImage({.file = theme().settingsbtn,
                                               .width = kTabBar,
                                               .height = kTabBar,
                                               .x = W / 4,
                                               .y = low})),
                   icon),
        slides.add(root.insert(plat::newImage({.file = theme().infobtn,
                                               .width = kTabBar,
                                               .height = kTabBar,
                                               .x = 3 * W / 4,
                                               .y = low})),
                   icon)};
    for (const auto& i : icons) i->setVisible(false);
    stash.after("icons", 600, [icons] {
      for (const auto& i : icons) i->setVisible(true);
    });
    // Over the inactive half only, so a tap on the active one does nothing.
    tabTap_ = slides.add(root.insert(ui::tapArea(app, {.width = W / 2,
                                                       .height = kTabBar,
                                                       .x = halfX(other(tab_)),
                                                       .y = y,
                                                       .onRelease = [this] { switchTab(); }})),
                         {.fromY = low, .outMs = 200});
    tabTap_->setName("other tab");
  }

  double halfX(Tab t) const {
    const double W = app.p.area().W;
    return t == Tab::Settings ? W / 4 : 3 * W / 4;
  }
  static Tab other(Tab t) { return t == Tab::Settings ? Tab::Credits : Tab::Settings; }

  void switchTab() {
    click(app);
    tab_ = other(tab_);
    const bool credits = tab_ == Tab::Credits;
    for (auto& move : pageMoves_) move.cancel();
    pageMoves_ = {ui::slide(view, settingsPage_, credits ? -ui::kAway : 0, std::nullopt, kTabMs),
                  ui::slide(view, creditsPage_, credits ? 0 : ui::kAway, std::nullopt, kTabMs)};
    tabCover_->setX(halfX(tab_));
    tabTap_->setX(halfX(other(tab_)));
    const Adt& a = app.adt;
    bar_.title->setText(a.l.at(credits ? "crt" : "sst"));
    bar_.title->setSize(double(a.titleTextSize));
    ui::fitWidth(*bar_.title, app.p.area().W - 2 * ui::kChoicesBar - 10);
  }

  // The screen comes back built afresh in the new theme, on the settings tab. It takes no
  // more taps, but it is not left for good: meanwhile the back key still leaves for the menu
  // through back(), as it would from here.
  void changeTheme(const std::string& chosen) {
    setTheme(app, app.themes.orDefault(chosen));
    app.data.colortheme = chosen;
    app.saveData();
    rebuild(scene::kRestartInfo);
    click(app);
  }

  // Redrawn in the theme's other colours, as a change of theme is.
  void switchContrast() {
    app.adt.highcontrast = !app.adt.highcontrast;
    saveSettings([&](SettingsRecord& r) { r.contrast = app.adt.highcontrast; });
    applyTheme(app, app.data.colortheme);
    rebuild(scene::kRestartInfo);
    click(app);
  }

  void attachSound() {
    soundTap_->setOnRelease([this] { setSound(!app.sfx.volumeon); });
  }

  // Switched off, the music plays on silently, so switching on needs no restart.
  void setSound(bool on) {
    click(app);
    auto& audio = app.p.audio();
    audio.setVolume(1, on ? 0.5 : 0);
    audio.setVolume(2, on ? 0.75 : 0);
    audio.setVolume(3, on ? 0.25 : 0);
    app.sfx.volumeon = on;
    soundTap_->setOnRelease(nullptr);
    soundIcon_->setFile(on ? theme().volumeon : theme().volumeoff);
    stash.after("sound", kSoundGuardMs, [this] { attachSound(); });
    saveSettings([&](SettingsRecord& r) { r.soundon = on; });
  }

  // From the record as it stands: the full-screen key may have changed it since the screen
  // was built, and a save from the screen's own copy would undo that.
  void saveSettings(const std::function<void(SettingsRecord&)>& change) {
    if (auto table = app.storage.loadTable(std::string(kSettingsFile)))
      settings_ = SettingsRecord::fromJson(*table).value;
    change(settings_);
    app.storage.saveTable(settings_.toJson(), std::string(kSettingsFile));
  }

  // The answer may come after the screen is gone: it holds on to the app alone.
  void askClearScores() {
    const Adt& a = app.adt;
    App& owner = app;
    app.p.system().showAlert({.title = a.l.at("sswr"),
                              .message = a.l.at("ssrhc"),
                              .buttons = {a.l.at("n"), a.l.at("y")},
                              .onAnswer = [&owner](int button) {
                                if (button == 2) owner.best().removeFile();
                              }});
    click(app);
  }

  void chooseSide(const char* side) {
    app.data.direction = side;
    app.saveData();
    sideCover_->setX(std::string(side) == "ltr" ? 3 * app.p.area().W / 4 : app.p.area().W / 4);
    click(app);
  }

  void openWebsite() { app.p.system().openUrl(webAddress(app.settings.makerUrl)); }

  void toScene(const std::string& scene) {
    // From the moment the screen goes, Backspace is the back key again.
    if (online_) online_->leave();
    if (slideAway(scene, 400)) click(app);
  }

  ui::TopBar bar_;
  SettingsRecord settings_;
  Tab tab_ = Tab::Settings;
  std::shared_ptr<plat::Group> settingsPage_, creditsPage_;
  std::vector<plat::TransitionHandle> pageMoves_;
  std::shared_ptr<plat::Image> soundIcon_, sideCover_, tabCover_;
  std::shared_ptr<plat::Button> soundTap_, tabTap_;
  std::unique_ptr<OnlineRow> online_;  // while a server is named
};

}  // namespace

void registerInfo(App& app) {
  app.scenes().add(scene::kInfo, [&app] { return std::make_unique<Info>(app); });
}

}  // namespace vexil
