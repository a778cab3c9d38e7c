#include <memory>

#include "frame/screen.h"
#include "frame/screens.h"
#include "frame/ui.h"

namespace vexil {

namespace {

// A screen that shows its name until it is built for real; it keeps the navigation that the
// rest of the app relies on. Building a screen for real moves its row into that screen.
struct StandIn {
  std::string name;
  Navigation nav;
  bool resetsScoreOnLoad = false;
};

class Minimal : public Screen {
 public:
  explicit Minimal(App& app, const StandIn& row) : Screen(app, row.name, row.nav) {
    if (row.resetsScoreOnLoad) app.adt.score = 0;
  }

 protected:
  void build(plat::Group& root) override {
    const auto& area = app.p.area();
    root.insert(plat::newText({.text = name(),
                               .font = "Josefin Sans",
                               .size = 24,
                               .color = {0.63, 0.63, 0.63, 1},
                               .x = area.W / 2.0,
                               .y = area.H / 2.0}));
  }
};

std::vector<StandIn> standIns() {
  std::vector<StandIn> rows = {
      {"com13", {.console = "COM!#", .returnTo = "menu"}},
      {"info", {.console = "Info Scene", .returnTo = "menu"}},
      {"freetokens",
       {.console = "Freetokens Scene",
        .returnTo = "info",
        .back = Back::toPrevscene(),
        .clears = kClearsScore}},
  };
  for (int i = 1; i <= 8; ++i) {
    rows.push_back({.name = "initial" + std::to_string(i),
                    .nav = {.console = "Initial" + std::to_string(i) + " Scene",
                            .returnTo = i == 6 ? "buystuff" : "menu"},
                    .resetsScoreOnLoad = i == 6});
  }
  return rows;
}

}  // namespace

void registerMinimalScenes(App& app) {
  for (const StandIn& row : standIns()) {
    // A screen built for real has taken the name already.
    if (app.scenes().known(row.name)) continue;
    app.scenes().add(row.name, [&app, row] { return std::make_unique<Minimal>(app, row); });
  }
}

}  // namespace vexil
