// A theme added as one more row of the table, its art and its label: the settings screen offers
// it, and every screen shows it with nothing of another theme.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "content/texts.h"
#include "frame/presentation.h"
#include "frame/theme/theme.h"
#include "game/upgrades.h"
#include "tests/support/find.h"
#include "tests/support/harness.h"
#include "tests/support/screen_walker.h"

namespace vexil::testing {
namespace {

namespace fs = std::filesystem;

const plat::DeviceInfo kIPhone5{
    .platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136};

ThemeRow mintRow() {
  const ThemeColours colours{.bkg = {214, 240, 228},
                             .other = {196, 228, 212},
                             .text = {60, 110, 90},
                             .textover = {40, 90, 70},
                             .title = {30, 90, 66},
                             .dp = {205, 235, 220},
                             .nact = {140, 180, 160},
                             .act = {60, 110, 90},
                             .onicon = {240, 250, 245}};
  return {.name = "mint",
          .label = "ssmint",
          .logo = "mintTavrilon3.png",
          .look = {.colours = colours, .images = {.ui = "mint", .game = "mint", .cover = "mint"}}};
}

// The build's assets, with the mint theme's art beside them: the dark theme's pictures under
// the mint theme's own names.
class MintArt {
 public:
  MintArt() {
    const fs::path real = VEXIL_ASSET_DIR;
    for (const auto& e : fs::directory_iterator(real))
      if (e.path().filename() != "images")
        fs::create_symlink(e.path(), dir_.path() / e.path().filename());
    fs::create_directory(dir_.path() / "images");
    for (const auto& e : fs::directory_iterator(real / "images")) {
      const std::string name = e.path().filename().string();
      fs::create_symlink(e.path(), dir_.path() / "images" / name);
      if (name.rfind("dark", 0) == 0)
        fs::create_symlink(e.path(), dir_.path() / "images" / ("mint" + name.substr(4)));
    }
    for (const char* scale : {"", "@2x", "@4x"})
      fs::create_symlink(real / ("darkTavrilon3" + std::string(scale) + ".png"),
                         dir_.path() / ("mintTavrilon3" + std::string(scale) + ".png"));
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// Booted with the mint theme in the table, its label in the text table once the language is
// chosen.
std::unique_ptr<Harness> mintHarness(const MintArt& art, const TempDir& docs, std::uint64_t seed) {
  auto h = std::make_unique<Harness>(
      Harness::Setup{.device = kIPhone5, .seed = seed, .documents = &docs, .assets = art.path()});
  h->app->themes.add(mintRow());
  h->start();
  h->wait(400);  // the launch check has read the records and chosen the language
  // Its label joins the text tables as a real theme's would.
  auto tables = buildTextTables(h->app->settings);
  tables["en"]["ssmint"] = "Mint";
  App& app = *h->app;
  app.adt.l = Texts(tables[app.curlang], app.curlang, tables["en"],
                    [&app](const std::string& line) { app.console(line); });
  return h;
}

std::shared_ptr<plat::Button> labelled(Harness& h, const std::string& label) {
  return std::dynamic_pointer_cast<plat::Button>(
      findObject(h.platform->scenes().view("info"), [&](const plat::DisplayObject& o) {
        auto* b = dynamic_cast<const plat::Button*>(&o);
        return b && b->label() == label;
      }));
}

// The file an image shows, without the scale's suffix.
std::string unscaled(std::string file) {
  for (const char* suffix : {"@2x", "@4x"})
    if (auto at = file.find(suffix); at != std::string::npos) file.erase(at, 3);
  return file;
}

TEST(FourthTheme, TheSettingsScreenOffersItInASecondRow) {
  MintArt art;
  TempDir docs;
  {
    auto first = mintHarness(art, docs, 1);
    first->wait(1000);
  }
  auto h = mintHarness(art, docs, 2);
  h->wait(1000);
  h->app->gotoScene("info");
  h->wait(1500);
  ASSERT_EQ(h->scene(), "info");
  const double W = h->platform->area().W, H = h->platform->area().H;
  const double row = 62 + (H - 62 - 40) * 0.18;
  struct Place {
    const char* label;
    double x, y;
  };
  // The three of today where they always were, lifted by half a row; the fourth under them.
  for (const Place& p : {Place{"Light", W / 6, row - 24}, Place{"Dark", W / 2, row - 24},
                         Place{"Gold", 5 * W / 6, row - 24}, Place{"Mint", W / 2, row + 24}}) {
    const auto button = labelled(*h, p.label);
    ASSERT_TRUE(button) << p.label;
    const plat::Bounds b = button->contentBounds();
    EXPECT_NEAR((b.xMin + b.xMax) / 2, p.x, 1e-9) << p.label;
    EXPECT_NEAR((b.yMin + b.yMax) / 2, p.y, 1e-9) << p.label;
    EXPECT_NEAR(b.xMax - b.xMin, (W - 40) / 3, 1e-9) << p.label;
  }

  ASSERT_EQ(h->script("press Mint\nwait 1000\n"), 0) << h->scriptErrors;
  EXPECT_EQ(h->scene(), "info");
  EXPECT_EQ(h->app->data.colortheme, "mint");
  EXPECT_EQ(h->app->theme().button, "images/mintbutton.png");
  EXPECT_DOUBLE_EQ(h->platform->stage().background().g, 240 / 255.0);
  ASSERT_TRUE(labelled(*h, "Mint"));
  EXPECT_EQ(labelled(*h, "Mint")->def().defaultFile, "images/mintbuttonover.png")
      << "the theme in force shows pressed";

  h.reset();
  auto again = mintHarness(art, docs, 3);
  const auto lines = again->console();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Default is Mint"), lines.end());
  EXPECT_EQ(again->app->theme().logo, "mintTavrilon3.png");
}

// Random walks from a new player on, over relaunches, with the theme chosen at the first
// launch: after every frame, each picture the screen on show draws is one the theme names,
// and it is there in the art.
TEST(FourthTheme, EveryScreenShowsItsArtAndNoOtherThemes) {
  MintArt art;
  std::set<std::string> seen;
  for (const std::uint64_t seed : {1, 2, 3, 5, 7, 11}) {
    TempDir docs;
    std::string failure;
    double left = 4 * 60 * 1000;
    for (int launch = 0; left > 0 && failure.empty() && launch < 40; ++launch) {
      auto h = mintHarness(art, docs, seed * 100 + std::uint64_t(launch));
      h->trace.keep(false);
      if (launch == 0) {
        // Before the first tutorial page is built.
        h->app->loadData();
        h->app->data.colortheme = "mint";
        h->app->saveData();
        applyTheme(*h->app, "mint");
      }
      std::set<std::string> others;
      for (const ThemeRow& row : h->app->themes.rows())
        if (row.name != "mint") others.insert(h->app->adt.l.at(row.label));
      ScreenWalker* self = nullptr;
      ScreenWalker::Hooks hooks;
      hooks.skip = [&](const plat::VisibleObject& o) { return others.count(o.text) > 0; };
      hooks.afterFrame = [&] {
        if (!failure.empty()) return;
        const Theme& t = h->app->theme();
        std::vector<std::string> named = t.images();
        for (const std::string& file : rowPictures(t)) named.push_back(file);
        std::set<std::string> own(named.begin(), named.end());
        own.insert("images/blank.png");
        const std::string scene = h->scene();
        // A new player's launch check shows the default theme: the choice came after it.
        if (launch == 0 && scene == "chkftl") return;
        auto view = h->platform->scenes().view(scene);
        if (!view) return;
        std::ostringstream err;
        if (t.name != "mint") err << "the theme is " << t.name << "; ";
        for (const auto& o : plat::collectVisible(*view)) {
          if (o.image.empty()) continue;
          if (!own.count(unscaled(o.image))) err << o.image << " is not the theme's; ";
          if (!fs::exists(art.path() / o.image)) err << o.image << " is not in the art; ";
        }
        if (err.str().empty()) return;
        failure = "seed " + std::to_string(seed) + ", launch " + std::to_string(launch) + ", on " +
                  scene + " after \"" + self->action() + "\": " + err.str();
        self->stop();
      };
      ScreenWalker walker(*h->platform, *h->app, *h->runner, seed * 7 + std::uint64_t(launch),
                          hooks);
      self = &walker;
      const double start = h->platform->now();
      walker.walk(left);
      left -= h->platform->now() - start;
      seen.insert(walker.seen().begin(), walker.seen().end());
    }
    EXPECT_TRUE(failure.empty()) << failure;
  }
  std::ostringstream all;
  for (const auto& s : seen) all << s << " ";
  for (const char* scene :
       {"chkftl", "initial1", "initial2", "initial3", "menu", "info", "maingame", "gameover",
        "buystuff", "achievements", "highscores", "freetokens"})
    EXPECT_TRUE(seen.count(scene)) << "no walk reached " << scene << "; seen: " << all.str();
}

}  // namespace
}  // namespace vexil::testing
