#include <memory>
#include <optional>

#include "frame/screen.h"
#include "frame/screens.h"

namespace vexil {

namespace {

enum class Back { Default, ToMenu, ToPrevscene, ToGameover, None };

struct MinimalDef {
  std::string name;
  std::string consoleLine;
  std::optional<std::string> returnTo;  // none: left as it is
  Back back = Back::Default;
  bool resetScoreOnExit = false;
  std::optional<std::string> prevsceneOnExit;
};

// A screen that shows its name until it is built for real; it keeps the navigation rules
// (back-key target, back action, purging) that the rest of the app relies on.
class Minimal : public Screen {
 public:
  Minimal(App& app, MinimalDef def) : Screen(app, def.name), def_(std::move(def)) {}

  void create(plat::Group& view) override {
    const auto& area = app.p.area();
    plat::TextDef t;
    t.text = def_.name;
    t.font = "Josefin Sans";
    t.size = 24;
    t.color = {0.63, 0.63, 0.63, 1};
    t.x = area.W / 2.0;
    t.y = area.H / 2.0;
    t.fonts = &app.p.fonts();
    view.insert(plat::newText(t));
    switch (def_.back) {
      case Back::Default:
        app.adt.backscene = [this] { app.defaultBack(); };
        break;
      case Back::ToMenu:
        app.adt.backscene = [this] { app.gotoScene("menu", 400); };
        break;
      case Back::ToPrevscene:
        app.adt.backscene = [this] {
          app.adt.backscene = nullptr;
          app.gotoScene(app.scenes().prevscene, 400);
        };
        break;
      case Back::ToGameover:
        app.adt.backscene = [this] {
          app.adt.curac = 0;
          app.gotoScene("gameover", 400);
        };
        break;
      case Back::None:
        app.adt.backscene = nullptr;
        break;
    }
  }
  void enter() override {
    app.scenes().purge(app.scenes().previous());
    app.console(def_.consoleLine);
    if (def_.returnTo) app.scenes().returnTo = *def_.returnTo;
  }
  void exit() override {
    app.scenes().purgeAll();
    cancelStash();
    if (def_.resetScoreOnExit) app.adt.score = 0;
    if (def_.prevsceneOnExit) app.scenes().prevscene = *def_.prevsceneOnExit;
  }

 private:
  MinimalDef def_;
};

// The tutorial page whose module resets the score when it loads.
class MinimalInitial6 : public Minimal {
 public:
  MinimalInitial6(App& app, MinimalDef def) : Minimal(app, std::move(def)) { app.adt.score = 0; }
};

}  // namespace

void registerMinimalScenes(App& app) {
  std::vector<MinimalDef> defs = {
      {"com13", "COM!#", "menu", Back::Default, false, std::nullopt},
      {"gameover", "Gameover Scene", "menu", Back::Default, true, std::nullopt},
      {"highscores", "Highscores Scene", "menu", Back::Default, true, std::nullopt},
      {"info", "Info Scene", "menu", Back::Default, false, std::nullopt},
      {"buystuff", "Buystuff Scene", "menu", Back::ToMenu, false, "buystuff"},
      {"achievements", "Achievements Scene", "menu", Back::ToMenu, true, std::nullopt},
      {"achievementget", "Achievementget Scene", "gameover", Back::ToGameover, false, std::nullopt},
      {"freetokens", "Freetokens Scene", "info", Back::ToPrevscene, true, std::nullopt},
  };
  for (int i = 1; i <= 8; ++i) {
    const std::string name = "initial" + std::to_string(i);
    defs.push_back({name, "Initial" + std::to_string(i) + " Scene", i == 6 ? "buystuff" : "menu",
                    Back::Default, false, std::nullopt});
  }
  for (const auto& def : defs) {
    app.scenes().add(def.name, [&app, def]() -> std::unique_ptr<plat::Scene> {
      if (def.name == "initial6") return std::make_unique<MinimalInitial6>(app, def);
      return std::make_unique<Minimal>(app, def);
    });
  }
}

}  // namespace vexil
