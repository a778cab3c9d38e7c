#include "frame/theme/theme.h"

#include <cctype>

#include "frame/app.h"

namespace vexil {

namespace {

enum class Set { Ui, Game, Cover };

// Where each image of a theme comes from: its set and its name part, the file being
// "images/" + set + part + ".png".
struct ImageRole {
  std::string Theme::*field;
  Set set;
  const char* part;
};

constexpr ImageRole kImageRoles[] = {
    {&Theme::button, Set::Ui, "button"},
    {&Theme::buttonover, Set::Ui, "buttonover"},
    {&Theme::nacbtn, Set::Ui, "buttonnac"},
    {&Theme::cover, Set::Cover, "bottombarcover"},
    {&Theme::timetokenbtn, Set::Ui, "timetokenbtn"},
    {&Theme::obtokenbtn, Set::Ui, "obtokenbtn"},
    {&Theme::timetokenbtnb, Set::Ui, "timetokenbtnb"},
    {&Theme::obtokenbtnb, Set::Ui, "obtokenbtnb"},
    {&Theme::settingsbtn, Set::Ui, "settingsbtn"},
    {&Theme::infobtn, Set::Ui, "infobtn"},
    {&Theme::ac, Set::Ui, "ac"},
    {&Theme::gp, Set::Ui, "gp"},
    {&Theme::gc, Set::Ui, "gc"},
    {&Theme::backbtn, Set::Ui, "backtomainbtnbig"},
    {&Theme::backbtnover, Set::Ui, "backtomainbtnbigover"},
    {&Theme::addtokensbtn, Set::Ui, "addtokensbtn"},
    {&Theme::addtokensbtnover, Set::Ui, "addtokensbtnover"},
    {&Theme::pausebutton, Set::Ui, "pausebutton"},
    {&Theme::pausebuttonover, Set::Ui, "pausebuttonover"},
    {&Theme::restartbtn, Set::Ui, "restartbtn"},
    {&Theme::restartbtnover, Set::Ui, "restartbtnover"},
    {&Theme::resumebutton, Set::Ui, "resumebutton"},
    {&Theme::resumebuttonover, Set::Ui, "resumebuttonover"},
    {&Theme::stopbtn, Set::Ui, "stopbtn"},
    {&Theme::stopbtnover, Set::Ui, "stopbtnover"},
    {&Theme::lock, Set::Ui, "lock"},
    {&Theme::checkmark, Set::Ui, "checkmark"},
    {&Theme::volumeon, Set::Ui, "volumeon"},
    {&Theme::volumeoff, Set::Ui, "volumeoff"},
    {&Theme::ball, Set::Game, "ball"},
    {&Theme::cratea, Set::Game, "crate"},
    {&Theme::crateb, Set::Game, "crateB"},
    {&Theme::triangle, Set::Game, "triangle"},
    {&Theme::pentagon, Set::Game, "pentagon"},
    {&Theme::shrinkball, Set::Game, "shrinkball"},
    {&Theme::shrinkob, Set::Game, "shrinkobstacle"},
    {&Theme::slowob, Set::Game, "slowobstacle"},
    {&Theme::frenzyob, Set::Game, "frenzyob"},
    {&Theme::spawnob, Set::Game, "spawnob"},
    {&Theme::scoremul, Set::Game, "scoremul"},
    {&Theme::flytime, Set::Game, "flytime"},
};

const std::string& setName(const ThemeImages& images, Set set) {
  switch (set) {
    case Set::Game:
      return images.game;
    case Set::Cover:
      return images.cover;
    case Set::Ui:
      break;
  }
  return images.ui;
}

}  // namespace

Theme readTheme(const ThemeRow& row, bool highContrast) {
  const ThemeLook& look = highContrast && row.highContrast ? *row.highContrast : row.look;
  const ThemeColours& c = look.colours;
  Theme t;
  t.name = row.name;
  t.bkg = c.bkg.color();
  t.other = c.other.color();
  t.text = c.text.color();
  t.textover = c.textover.color();
  t.title = c.title.color();
  t.dp = c.dp.color();
  t.nact = c.nact.color();
  t.act = c.act.color();
  t.onicon = c.onicon.color();
  for (const ImageRole& role : kImageRoles)
    t.*role.field = "images/" + setName(look.images, role.set) + role.part + ".png";
  t.logo = row.logo;
  return t;
}

std::vector<std::string> Theme::images() const {
  std::vector<std::string> files;
  for (const ImageRole& role : kImageRoles) files.push_back(this->*role.field);
  files.push_back(logo);
  return files;
}

const ThemeRow* Themes::find(std::string_view name) const {
  for (const ThemeRow& row : rows_)
    if (row.name == name) return &row;
  return nullptr;
}

const ThemeRow& Themes::orDefault(std::string_view name) const {
  const ThemeRow* row = find(name);
  return row ? *row : rows_.front();
}

void setTheme(App& app, const ThemeRow& row) {
  app.themes.use(row, app.adt.highcontrast);
  app.p.stage().setBackground(app.theme().bkg);
}

void applyTheme(App& app, const std::string& name) {
  const ThemeRow& row = app.themes.orDefault(name);
  setTheme(app, row);
  std::string shown = row.name;
  if (!shown.empty()) shown[0] = char(std::toupper(static_cast<unsigned char>(shown[0])));
  app.console("Default is " + shown);
}

void startMenuMusic(App& app) {
  if (app.sfx.backgroundplay != 0) return;
  app.sfx.bkgchannel = app.p.audio().play(app.sfx.mainbkg, 1, -1);
  app.sfx.backgroundplay = 1;
}

void click(App& app) {
  app.sfx.clickchannel = app.p.audio().play(app.sfx.clicksound, 3, 0);
}

void soundSetup(App& app, std::optional<SettingsRecord>& settings) {
  auto& audio = app.p.audio();
  app.sfx.mainbkg = "audio/Vexil.mp3";
  app.sfx.gamebkg = "audio/Vexil2.mp3";
  app.sfx.clicksound = "audio/sidestick01.mp3";
  audio.load(app.sfx.mainbkg);
  audio.load(app.sfx.gamebkg);
  audio.load(app.sfx.clicksound);
  app.sfx.backgroundplay = 0;
  app.sfx.levelbgplay = 0;
  // A record without soundon (an older release wrote none) keeps the sound on, the default.
  const bool silent = settings && settings->soundon == false;
  if (silent) {
    audio.setVolume(1, 0);
    audio.setVolume(2, 0);
    audio.setVolume(3, 0);
    app.sfx.volumeon = false;
  } else {
    audio.setVolume(1, 0.5);
    audio.setVolume(2, settings ? 0.6 : 0.5);
    audio.setVolume(3, 0.25);
    app.sfx.volumeon = true;
  }
  startMenuMusic(app);
  if (!settings) {
    SettingsRecord fresh;
    fresh.rated13 = false;
    fresh.soundon = true;
    fresh.compd13 = false;
    settings = fresh;
    app.storage.plainSave(fresh.toJson(), std::string(kSettingsFile));
  }
}

void fontSetup(App& app) {
  Adt& a = app.adt;
  const std::string& platform = app.p.device().platform;
  a.titlefont = "Josefin Sans";
  a.font = "Josefin Sans";
  a.ishift = platform == "ios" ? 3 : 0;
  a.tshift = platform == "ios" ? 3 : 0;
  a.exof = -1;
  if (app.curlang == "zhtw" || app.curlang == "zhcn") {
    // Any other host (a Linux desktop) takes the Windows row.
    if (platform == "android") {
      a.font = "Droid Sans Fallback";
      a.ishift = 2;
      a.tshift = 0;
    } else if (platform == "ios") {
      a.font = "DroidSansFallback";
      a.ishift = 0;
      a.tshift = 3;
    } else if (platform == "macos") {
      a.font = "DroidSansFallback";
      a.ishift = -2;
      a.tshift = 0;
    } else {
      a.font = "Droid Sans Fallback";
      a.ishift = 0;
      a.tshift = 0;
    }
  }
  a.ts = 32;
  a.bt = 18;
  a.ls = 17;
  a.bbs = 22;
}

void registerFonts(plat::FontLibrary& fonts, const std::filesystem::path& assets) {
  // Josefin Sans is copied from the pinned npm package into the asset folder by the build.
  const auto josefin = assets / "fonts" / "JosefinSans-Regular.ttf";
  if (std::filesystem::exists(josefin)) fonts.registerFamily("Josefin Sans", josefin.string());
  const std::filesystem::path droid = plat::systemFontFile(plat::SystemFont::ChineseFallback);
  if (std::filesystem::exists(droid)) {
    // The two names the platforms know it by.
    fonts.registerFamily("Droid Sans Fallback", droid.string());
    fonts.registerFamily("DroidSansFallback", droid.string());
  }
}

}  // namespace vexil
