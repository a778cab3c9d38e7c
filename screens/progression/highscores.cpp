// The high scores screen: the best rows of the local table and the way to the leaderboard.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "game/achievements.h"
#include "platform/numbers.h"
#include "screens/progression/progression.h"

namespace vexil {

namespace {

using plat::Easing;

constexpr double kListH = 300;
constexpr double kRowH = 40;

// Scores are whole numbers in this game; a file written elsewhere may hold any number.
std::string showValue(double v) {
  if (std::abs(v) < 1e15 && v == std::floor(v)) return std::to_string(static_cast<long long>(v));
  char buf[32];
  auto [end, ec] = plat::toChars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// Month and day in the player's time zone, so a row of an earlier year shows no year.
std::string showDate(const plat::System& system, std::int64_t unixSeconds) {
  const plat::CalendarDay d = system.localDay(unixSeconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d", d.month % 100, d.day % 100);
  return buf;
}

class HighScores : public Screen {
 public:
  explicit HighScores(App& app)
      : Screen(app, scene::kHighScores,
               {.returnTo = scene::kMenu,
                .back = Back::own(),
                .prevscene = Prevscene::itself(),
                .clears = kClearsScore}) {
    app.loadData();
  }

  void back() override { toMenu(); }

  nlohmann::json stateJson() override {
    nlohmann::json rows = nlohmann::json::array();
    for (const Row& r : shown_)
      rows.push_back({{"rank", r.rank}, {"value", r.value}, {"date", r.date}});
    return {{"rows", rows}};
  }

 protected:
  void build(plat::Group& root) override {
    shown_.clear();
    buildTopBar(root);
    buildList(root);
    slides.slideIn();
  }

 private:
  struct Row {
    int rank;
    double value;
    std::string date;
  };

  void buildTopBar(plat::Group& root) {
    ui::topBar(app, root, slides,
               {.title = app.adt.l.at("hs"),
                .titleSize = double(app.adt.titleTextSize),
                .height = ui::kRecordsBar,
                .onBack = [this] { toMenu(); },
                .right = ui::TopBarSpec::Right::Online,
                .onRight = [this] { online(); }});
  }

  // Rows from the top of a still list; a tablet has room for one more.
  void buildList(plat::Group& root) {
    const double W = app.p.area().W, H = app.p.area().H;
    const bool tablet = app.p.device().model.rfind("iPad", 0) == 0;
    const std::size_t most = tablet ? 7 : 6;
    const double centre = H * 0.534375 + (tablet ? 0 : 20);
    auto list = root.insert(plat::newGroup());
    list->setPosition(0, H + ui::kAway);
    const auto& rows = app.best().rows();
    const plat::Color color = theme().text;
    for (std::size_t i = 0; i < rows.size() && i < most; ++i) {
      const Row row{int(i) + 1, rows[i].value, showDate(app.p.system(), rows[i].date)};
      const double y = -kListH / 2 + kRowH * (double(i) + 0.5);
      list->insert(ui::text(app, {.text = std::to_string(row.rank) + ".",
                                  .size = 26,
                                  .color = color,
                                  .x = W / 7,
                                  .y = y,
                                  .titleFont = true}));
      list->insert(ui::text(app, {.text = showValue(row.value),
                                  .size = 26,
                                  .color = color,
                                  .x = W / 2,
                                  .y = y,
                                  .titleFont = true}));
      auto date = list->insert(ui::text(app, {.text = row.date,
                                              .size = 26,
                                              .color = color,
                                              .x = W * 6.25 / 8,
                                              .y = y,
                                              .titleFont = true,
                                              .anchorX = 0}));
      // Wide digits must not run off the right edge.
      ui::fitWidth(*date, W * 1.75 / 8 - 4);
      shown_.push_back(row);
    }
    slides.add(list, {.toY = centre,
                      .fromY = H + ui::kAway,
                      .inMs = 650,
                      .outMs = 700,
                      .in = Easing::InOutExpo,
                      .out = Easing::OutBounce});
  }

  // The service's view opens once the score had a moment to arrive; no click here.
  void online() {
    submitBestScore(app);
    stash.after(500, [this] {
      // A desktop's own service has no texts of its own: it shows the player's.
      nlohmann::json words = {{"heading", app.adt.l.at("lbt")},
                              {"none", app.adt.l.at("lbn")},
                              {"hint", app.adt.l.at("tocl")}};
      addWorldWords(app, words);
      app.p.gameService().show("leaderboards", words);
    });
  }

  void toMenu() {
    if (gone()) return;
    click(app);
    slideAway(scene::kMenu, 400);
  }

  std::vector<Row> shown_;
};

}  // namespace

void registerHighScores(App& app) {
  app.scenes().add(scene::kHighScores, [&app] { return std::make_unique<HighScores>(app); });
}

}  // namespace vexil
