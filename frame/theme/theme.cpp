#include "frame/theme/theme.h"

#include "frame/app.h"

namespace vexil {

namespace {

struct Rgb {
  int r, g, b;
};

struct Palette {
  Rgb bkg, other, text, textover, title, dp, nact, act;
  // Stands out on the ink of the game icons, which the gold theme takes from the dark one.
  Rgb onicon;
};

void set(double& r, double& g, double& b, Rgb c) {
  r = c.r / 255.0;
  g = c.g / 255.0;
  b = c.b / 255.0;
}

// prefix: the theme's own images; gamePrefix: the ball, obstacles and power-ups;
// coverPrefix: the pressed face of invisible tap areas.
void apply(App& app, const std::string& theme, const Palette& pal, const std::string& prefix,
           const std::string& gamePrefix, const std::string& coverPrefix, const std::string& logo) {
  Adt& a = app.adt;
  set(a.bkgr, a.bkgg, a.bkgb, pal.bkg);
  set(a.otherr, a.otherg, a.otherb, pal.other);
  set(a.textr, a.textg, a.textb, pal.text);
  set(a.textoverr, a.textoverg, a.textoverb, pal.textover);
  set(a.titler, a.titleg, a.titleb, pal.title);
  set(a.dpr, a.dpg, a.dpb, pal.dp);
  set(a.nactr, a.nactg, a.nactb, pal.nact);
  set(a.actr, a.actg, a.actb, pal.act);
  set(a.oniconr, a.onicong, a.oniconb, pal.onicon);

  auto img = [](const std::string& p, const char* part) { return "images/" + p + part + ".png"; };
  a.button = img(prefix, "button");
  a.buttonover = img(prefix, "buttonover");
  a.nacbtn = img(prefix, "buttonnac");
  a.cover = img(coverPrefix, "bottombarcover");
  a.timetokenbtn = img(prefix, "timetokenbtn");
  a.obtokenbtn = img(prefix, "obtokenbtn");
  a.timetokenbtnb = img(prefix, "timetokenbtnb");
  a.obtokenbtnb = img(prefix, "obtokenbtnb");
  a.settingsbtn = img(prefix, "settingsbtn");
  a.infobtn = img(prefix, "infobtn");
  a.ac = img(prefix, "ac");
  a.gp = img(prefix, "gp");
  a.gc = img(prefix, "gc");
  a.backbtn = img(prefix, "backtomainbtnbig");
  a.backbtnover = img(prefix, "backtomainbtnbigover");
  a.addtokensbtn = img(prefix, "addtokensbtn");
  a.addtokensbtnover = img(prefix, "addtokensbtnover");
  a.pausebutton = img(prefix, "pausebutton");
  a.pausebuttonover = img(prefix, "pausebuttonover");
  a.restartbtn = img(prefix, "restartbtn");
  a.restartbtnover = img(prefix, "restartbtnover");
  a.resumebutton = img(prefix, "resumebutton");
  a.resumebuttonover = img(prefix, "resumebuttonover");
  a.stopbtn = img(prefix, "stopbtn");
  a.stopbtnover = img(prefix, "stopbtnover");
  a.lock = img(prefix, "lock");
  a.checkmark = img(prefix, "checkmark");
  a.volumeon = img(prefix, "volumeon");
  a.volumeoff = img(prefix, "volumeoff");
  a.ball = img(gamePrefix, "ball");
  a.cratea = img(gamePrefix, "crate");
  a.crateb = img(gamePrefix, "crateB");
  a.triangle = img(gamePrefix, "triangle");
  a.pentagon = img(gamePrefix, "pentagon");
  a.shrinkball = img(gamePrefix, "shrinkball");
  a.shrinkob = img(gamePrefix, "shrinkobstacle");
  a.slowob = img(gamePrefix, "slowobstacle");
  a.frenzyob = img(gamePrefix, "frenzyob");
  a.spawnob = img(gamePrefix, "spawnob");
  a.scoremul = img(gamePrefix, "scoremul");
  a.flytime = img(gamePrefix, "flytime");
  a.title = "Vexil.";
  a.logot = logo;
  a.theme = theme;
  app.p.stage().setBackground({a.bkgr, a.bkgg, a.bkgb, 1});
}

}  // namespace

void changetolight(App& app) {
  Palette pal{{245, 245, 245}, {235, 235, 235}, {160, 160, 160}, {144, 144, 144}, {160, 160, 160},
              {239, 239, 239}, {195, 195, 195}, {160, 160, 160}, {240, 240, 240}};
  std::string images = "light";
  if (app.adt.highcontrast) {
    pal.text = pal.title = pal.act = {92, 92, 92};
    pal.textover = {74, 74, 74};
    pal.nact = {105, 105, 105};
    images = "lighthc";
  }
  apply(app, "light", pal, images, images, "light", "Tavrilon3.png");
}

void changetodark(App& app) {
  apply(app, "dark",
        {{30, 30, 30},
         {45, 45, 45},
         {220, 220, 220},
         {198, 198, 198},
         {255, 255, 255},
         {39, 39, 39},
         {130, 130, 130},
         {220, 220, 220},
         {48, 48, 48}},
        "dark", "dark", "dark", "darkTavrilon3.png");
}

void changetodoge(App& app) {
  Palette pal{{223, 193, 95}, {207, 177, 57},  {245, 245, 245}, {220, 220, 220}, {255, 255, 255},
              {219, 186, 74}, {237, 237, 237}, {255, 255, 255}, {48, 48, 48}};
  std::string images = "doge", gameImages = "dark";
  if (app.adt.highcontrast) {
    pal.text = pal.title = pal.act = {46, 38, 0};
    pal.textover = {70, 58, 0};
    pal.nact = {80, 66, 0};
    // Its game icons are dark too, so a number on one is light.
    pal.onicon = {245, 245, 245};
    images = gameImages = "dogehc";
  }
  apply(app, "doge", pal, images, gameImages, "light", "Tavrilon3.png");
}

void applyTheme(App& app, const std::string& name) {
  if (name == "dark") {
    changetodark(app);
    app.console("Default is Dark");
  } else if (name == "doge") {
    changetodoge(app);
    app.console("Default is Doge");
  } else {
    // An unknown name (a damaged record) gets the light theme rather than none at all.
    changetolight(app);
    app.console("Default is Light");
  }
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
