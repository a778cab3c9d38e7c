/*
 * Sets up how the app looks and sounds by filling the shared tables in App, which other code then
 * reads. Theme changes go through one path that selects a row and repaints the stage background.
 * Sound setup loads the tracks, sets the volumes from the settings record and then starts or
 * carries on the menu music. Font setup depends on the language code, so that must be chosen
 * first.
 */
#include "frame/presentation.h"

#include <cctype>

#include "frame/app.h"

namespace vexil {

void setTheme(App& app, const ThemeRow& row) {
  // The theme must be in force before the next line, which reads its background colour.
  app.themes.use(row, app.adt.highcontrast);
  app.p.stage().setBackground(app.theme().bkg);
}

void applyTheme(App& app, const std::string& name) {
  const ThemeRow& row = app.themes.orDefault(name);
  setTheme(app, row);
  std::string shown = row.name;
  // The cast matters because toupper is undefined for negative char values; only the console copy
  // is capitalised.
  if (!shown.empty()) shown[0] = char(std::toupper(static_cast<unsigned char>(shown[0])));
  app.console("Default is " + shown);
}

void startMenuMusic(App& app) {
  // The flag keeps a second call from starting the track again over itself.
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
  if (app.startIn) {
    // The music goes on, or stays stopped, from the last app: on the menu's own channel.
    app.sfx.backgroundplay = app.startIn->music ? 1 : 0;
    if (app.startIn->music) app.sfx.bkgchannel = 1;
  } else {
    startMenuMusic(app);
  }
  // Filled in only now, because the channel 2 volume above depends on whether a record was found:
  // 0.6 with one, 0.5 without.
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
  a.labelShift = -1;
  // Replaces the font and both shifts but leaves titlefont alone: zhcn on ios goes from shifts 3
  // and 3 to 0 and 3.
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
  a.titleTextSize = 32;
  a.buttonTextSize = 18;
  a.rowTextSize = 17;
  a.countTextSize = 22;
}

}  // namespace vexil
