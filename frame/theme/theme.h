#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display.h"
#include "engine/fonts.h"
#include "frame/storage/records.h"

namespace vexil {

// A colour as the palette writes it, each component from 0 to 255.
struct Rgb {
  int r = 0, g = 0, b = 0;
  plat::Color color() const { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
};

// A theme's colours by what they paint.
struct ThemeColours {
  Rgb bkg;       // the background of every screen
  Rgb other;     // secondary lines: dividers, the spent part of the lives dial
  Rgb text;      // ordinary texts, counters and button labels
  Rgb textover;  // button labels while pressed
  Rgb title;     // titles and headline texts
  Rgb dp;        // the power-up countdown dial
  Rgb nact;      // the label of an achievement not yet won
  Rgb act;       // the label of a won achievement
  Rgb onicon;    // a number drawn over a game icon
};

// The generated image sets (the columns of assets/images/palette.txt) a theme draws from, by
// the part of the game that shows them.
struct ThemeImages {
  std::string ui;     // buttons, bars and icons
  std::string game;   // the ball, the obstacles and the power-ups
  std::string cover;  // the pressed face of invisible tap areas
};

// How a theme looks: its colours and its images.
struct ThemeLook {
  ThemeColours colours;
  ThemeImages images;
};

// One theme as a row of the theme table.
struct ThemeRow {
  std::string name;   // as the progress record stores it
  std::string label;  // the text key of its button on the settings screen
  std::string logo;   // the launch check's logo, at the asset root
  ThemeLook look;
  // With the settings' high contrast on; none: the theme looks the same either way.
  std::optional<ThemeLook> highContrast;
};

// The theme in force, as the kit, the game and the screens read it: colours as colours and
// every image by its role. Image fields hold paths from the asset root.
struct Theme {
  std::string name;  // the row's name

  plat::Color bkg{0, 0, 0, 1}, other{0, 0, 0, 1}, text{0, 0, 0, 1}, textover{0, 0, 0, 1},
      title{0, 0, 0, 1}, dp{0, 0, 0, 1}, nact{0, 0, 0, 1}, act{0, 0, 0, 1}, onicon{0, 0, 0, 1};

  // Faces of buttons and bars, and the cover of a pressed tap area.
  std::string button, buttonover, nacbtn, cover;
  // Token icons, and the second pair of the game over screen.
  std::string timetokenbtn, obtokenbtn, timetokenbtnb, obtokenbtnb;
  // Icons of the bars: settings, credits, achievements, the online service (gp, gc).
  std::string settingsbtn, infobtn, ac, gp, gc;
  // Pictured buttons, each a face and its pressed face.
  std::string backbtn, backbtnover, addtokensbtn, addtokensbtnover;
  std::string pausebutton, pausebuttonover, restartbtn, restartbtnover;
  std::string resumebutton, resumebuttonover, stopbtn, stopbtnover;
  // Marks of the achievements and the sound icons.
  std::string lock, checkmark, volumeon, volumeoff;
  // The game's objects, the power-ups and the store's upgrades.
  std::string ball, cratea, crateb, triangle, pentagon;
  std::string shrinkball, shrinkob, slowob, frenzyob, spawnob, scoremul, flytime;

  std::string logo;                  // the launch check's logo
  std::string menuTitle = "Vexil.";  // the menu's title text

  // Every image file the theme names, the logo included.
  std::vector<std::string> images() const;
  // The file of the image a content row names by its role, its art's file name: one of the
  // roles above draws from its own set, any other from the game's.
  std::string picture(std::string_view role) const;

  ThemeImages sets;  // the image sets it draws from
};

// A row read into the theme it makes, with or without high contrast.
Theme readTheme(const ThemeRow& row, bool highContrast);

// The themes to choose from, in the order of the settings screen, and the one in force. The
// first row is the default: an unknown name gets it.
class Themes {
 public:
  void add(ThemeRow row) { rows_.push_back(std::move(row)); }
  std::span<const ThemeRow> rows() const { return rows_; }
  // None when no row has that name.
  const ThemeRow* find(std::string_view name) const;
  // The row of that name, else the first (a damaged record's name).
  const ThemeRow& orDefault(std::string_view name) const;

  const Theme& current() const { return current_; }
  void use(const ThemeRow& row, bool highContrast) { current_ = readTheme(row, highContrast); }

 private:
  std::vector<ThemeRow> rows_;
  Theme current_;
};

// Makes the game's font families known to the library: Josefin Sans from the asset
// folder, Droid Sans Fallback from the system's fonts.
void registerFonts(plat::FontLibrary& fonts, const std::filesystem::path& assets);

}  // namespace vexil
