#include <functional>
#include <memory>
#include <optional>

#include "content/texts.h"
#include "frame/presentation.h"
#include "frame/scenes.h"
#include "frame/screen.h"
#include "frame/text/text.h"
#include "frame/theme/theme.h"
#include "frame/ui.h"
#include "game/gifts.h"
#include "platform/md5.h"
#include "screens/screens.h"

namespace vexil {

namespace {

using nlohmann::json;

// The first screen: prepares the app behind the logo and routes to the first real screen.
class LaunchCheck : public Screen {
 public:
  explicit LaunchCheck(App& app)
      : Screen(app, scene::kLaunchCheck,
               {.console = "",
                .returnTo = "",
                .back = Back::none(),
                .prevscene = Prevscene::itself()}) {
    app.adt.digest = DigestState{};
    if (auto table = app.storage.loadTable(std::string(kSettingsFile))) {
      auto decoded = SettingsRecord::fromJson(*table);
      for (const auto& f : decoded.replaced) app.console("BAD FIELD " + f + " ~sfxset.hl1");
      settings_ = decoded.value;
      if (settings_->fullscreen.value_or(false)) app.p.system().setFullscreen(true);
    }
    // Until the player chooses on the settings screen, the system's wish for more contrast.
    app.adt.highcontrast = settings_ ? settings_->contrast.value_or(app.p.device().moreContrast)
                                     : app.p.device().moreContrast;
    auto tables = buildTextTables(app.settings);
    // The texts outlive this screen: what they tell goes to the app, never through it.
    auto console = [&app](const std::string& line) { app.console(line); };
    app.curlang = chooseLanguage(tables, app.storage, app.p.device(), console);
    app.adt.l = Texts(tables[app.curlang], app.curlang, tables["en"], console);
  }

  void build(plat::Group& root) override {
    soundSetup(app, settings_);

    const std::string progressName(kProgressFile);
    const std::string acName(kAchievementFile);
    const auto progress = app.storage.load(progressName);
    // Looked at before anything is saved: a save's coming digest record would hide an
    // unreadable one from the load below, and it would never be moved aside.
    app.storage.load(std::string(kDigestFile));
    if (!app.storage.loadTable(acName)) {
      app.storage.saveTable(AchievementRecord{}.toJson(), acName);
    }
    const auto digests = app.storage.loadTable(std::string(kDigestFile));
    app.console("Checking first time launch...");
    // Read behind the game while the logo shows, so that neither a frame of the launch nor
    // a game over waits on a long table.
    app.readBestBehind();

    std::optional<ProgressRecord> record;
    if (progress.table) record = ProgressRecord::fromJson(*progress.table).value;

    if (progress.unreadable) {
      // Only the progress is lost: the achievements, the settings and a gift still owed
      // stay as they are, and the player is a returning one.
      applyTheme(app, "light");
      compareDigests(digests);
      if (!app.p.writer().exists(progressName)) {
        app.storage.saveTable(ProgressRecord{}.toJson(), progressName);
      }
      app.adt.digest.firstlaunch = 1;
      app.console("You played this game before!");
      route([this] { routeByCompensation(); });
    } else if (!record) {
      applyTheme(app, "light");
      app.storage.resetprogress(newPlayerRecord());
      app.console("Welcome to Vexil!");
      settings_->compd13 = true;
      app.storage.plainSave(settings_->toJson(), std::string(kSettingsFile));
      route([this] {
        app.best();
        app.gotoScene(scene::kTutorialBall, 300, App::Cause::Automatic);
      });
    } else if (!record->direction) {
      applyTheme(app, record->colortheme);
      app.loadData();
      app.data.direction = "rtl";
      app.saveData();
      app.console("You played this game before!");
      route([this] { routeByCompensation(); });
    } else {
      applyTheme(app, record->colortheme);
      compareDigests(digests);
      app.adt.digest.firstlaunch = 1;
      app.console("You played this game before!");
      route([this] { routeByCompensation(); });
    }

    fontSetup(app);
    if (!app.startIn) showLogo(root);
  }

 private:
  // The first screen 700 ms after the logo; for a run that goes on from the last one, the
  // screen it was going to, at once.
  void route(std::function<void()> first) {
    if (!app.startIn) {
      stash.after("route", 700, std::move(first));
      return;
    }
    // As the route would: the table read behind is taken, and the progress loaded.
    app.best();
    app.loadData();
    app.adt.option = app.startIn->option;
    const std::string& start = app.startIn->scene;
    const std::string to =
        scene::isRunStart(start) && app.scenes().known(start) ? start : std::string(scene::kMenu);
    app.gotoScene(to, 400, App::Cause::Automatic);
  }

  void compareDigests(const std::optional<json>& digests) {
    struct Check {
      std::string_view file;
      const char* tag;
    };
    for (const Check& c : {Check{kProgressFile, "~chkftl"}, Check{kAchievementFile, "~ac"}}) {
      const auto text = app.p.writer().read(std::string(c.file));
      // A record that vanished since it was loaded has nothing to betray.
      if (text && !isGenuine(digests, c.file, *text)) {
        app.console(std::string("YOU CHEATED.  ") + c.tag);
        app.storage.resetprogress();
        app.best().removeFile();
        app.p.writer().remove(std::string(kDigestFile));
      } else {
        app.console(std::string("GOOD CITIZEN.  ") + c.tag);
      }
    }
  }

  void routeByCompensation() {
    // A settings record without compd13 was written before the gift existed: it is due. The
    // paid mark in the progress record has the last word, so that a settings record lost,
    // unreadable or not yet written after the grant does not offer the gift again; a record
    // from before the mark existed says not paid.
    // The table read behind the logo is taken here, at the same moment in every run.
    app.best();
    app.loadData();
    const bool granted =
        giftPaid(app, Gift::Compensation) || (settings_ && settings_->compd13.value_or(false));
    app.gotoScene(granted ? scene::kMenu : scene::kCompensation, 300, App::Cause::Automatic);
  }

  void showLogo(plat::Group& root) {
    const double cx = app.p.area().W / 2.0, cy = app.p.area().H / 2.0;
    root.insert(
        plat::newImage({.file = theme().logo, .width = 180, .height = 180, .x = cx, .y = cy}));
    root.insert(ui::text(app, {.text = app.settings.makerUrl,
                               .size = 32,
                               .color = theme().title,
                               .x = cx,
                               .y = cy + 90 + 24,
                               .titleFont = true}));
  }

  std::optional<SettingsRecord> settings_;
};

}  // namespace

void registerLaunchCheck(App& app) {
  app.scenes().add(scene::kLaunchCheck, [&app] { return std::make_unique<LaunchCheck>(app); });
}

}  // namespace vexil
