/*
 * Turns a row of the theme table into the theme in force and finds image files and fonts for it.
 * One table, pairing each image field with its set and file name part, drives three things:
 * readTheme fills the fields from it, Theme::images lists them, and Theme::picture finds the set
 * of a role. Themes looks rows up by name and holds the theme last made from one. Font
 * registration stands apart and depends only on which files exist.
 */
#include "frame/theme/theme.h"

#include <cctype>

namespace vexil {

namespace {

enum class Set { Ui, Game, Cover };

// Where each image of a theme comes from: its set and its name part, the file being
// "images/" + set + part + ".png".
struct ImageRole {
  // A pointer to member, so one loop can write the field of a theme being made and another can
  // read it back.
  std::string Theme::*field;
  Set set;
  // Also the key that Theme::picture compares with, so no two rows may share a part.
  const char* part;
};

// A field left out here would stay empty and be missing from images(). The part may differ from
// the field's name: shrinkob is found under "shrinkobstacle", and cratea under "crate".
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

// The high contrast look replaces colours and images together, while the name and logo come from
// the row either way. A row without that look keeps its ordinary one.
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
  // Set and part are joined with nothing between them, so a separator has to be in the set's name:
  // "x_" and "ball" give "images/x_ball.png".
  for (const ImageRole& role : kImageRoles)
    t.*role.field = "images/" + setName(look.images, role.set) + role.part + ".png";
  t.logo = row.logo;
  // Kept so that picture() can build paths later without the row.
  t.sets = look.images;
  return t;
}

// The files come in table order with the logo last. Paths that picture() makes for roles outside
// the table are not among them.
std::vector<std::string> Theme::images() const {
  std::vector<std::string> files;
  for (const ImageRole& role : kImageRoles) files.push_back(this->*role.field);
  files.push_back(logo);
  return files;
}

// "lock" is in the table and takes the ui set; a role that is not there, say "comet", keeps the
// game set. Whether the file exists is not checked.
std::string Theme::picture(std::string_view role) const {
  Set set = Set::Game;
  for (const ImageRole& r : kImageRoles)
    if (r.part == role) set = r.set;
  return "images/" + setName(sets, set) + std::string(role) + ".png";
}

// The pointer leads into the vector, so a later add() may leave it dangling. With two rows of one
// name the earlier is found.
const ThemeRow* Themes::find(std::string_view name) const {
  for (const ThemeRow& row : rows_)
    if (row.name == name) return &row;
  return nullptr;
}

// Needs at least one row to have been added, since the fallback is the first.
const ThemeRow& Themes::orDefault(std::string_view name) const {
  const ThemeRow* row = find(name);
  return row ? *row : rows_.front();
}

void registerFonts(plat::FontLibrary& fonts, const std::filesystem::path& assets) {
  // Josefin Sans is copied from the pinned npm package into the asset folder by the build.
  const auto josefin = assets / "fonts" / "JosefinSans-Regular.ttf";
  // A font whose file is absent is passed over, and its family name stays unregistered.
  if (std::filesystem::exists(josefin)) fonts.registerFamily("Josefin Sans", josefin.string());
  const std::filesystem::path droid = plat::systemFontFile(plat::SystemFont::ChineseFallback);
  if (std::filesystem::exists(droid)) {
    // The two names the platforms know it by.
    fonts.registerFamily("Droid Sans Fallback", droid.string());
    fonts.registerFamily("DroidSansFallback", droid.string());
  }
}

}  // namespace vexil
