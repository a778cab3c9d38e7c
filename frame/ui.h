#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/app.h"
#include "platform/display.h"
#include "platform/transition.h"

namespace vexil::ui {

plat::Color textColor(const Adt& a);
plat::Color textOverColor(const Adt& a);
plat::Color titleColor(const Adt& a);
plat::Color otherColor(const Adt& a);

// A standard button: the theme's faces, a label in `font` (or `titlefont`) and its colours,
// the label offset the fonts need.
struct ButtonSpec {
  std::string label;
  double width = 150, height = 40;
  double x = 0, y = 0;
  double fontSize = 18;
  bool titleFont = false;
  std::function<void()> onPress;
  std::function<void()> onRelease;
};
std::shared_ptr<plat::Button> button(App& app, const ButtonSpec& def);

// An invisible tap area: a blank face, the theme's cover while pressed.
std::shared_ptr<plat::Button> tapArea(App& app, double w, double h, double x, double y,
                                      std::function<void()> onRelease);

std::shared_ptr<plat::Image> image(const std::string& file, double w, double h, double x, double y);
std::shared_ptr<plat::Text> text(App& app, const std::string& s, bool titleFont, double size,
                                 plat::Color color, double x, double y);

// A token count with its icon: the icon 30 x 30 at x -15, the number left-aligned at x 0.
struct TokenPair {
  std::shared_ptr<plat::Group> group;
  std::shared_ptr<plat::Image> icon;
  std::shared_ptr<plat::Text> number;
};
TokenPair tokenPair(App& app, const std::string& icon, long long value, double size, double y);
// Places the pair in the left (time) or right (obstacle) half of a bar from its number's
// drawn width; inset is 10 on the game's bar, 40 where icons stand at the bar's ends.
void placeTokenPair(App& app, TokenPair& pair, bool leftHalf, double inset);

// Moves an object with an easing; the one slide helper of every screen.
plat::TransitionHandle slide(App& app, const plat::DisplayPtr& obj, std::optional<double> x,
                             std::optional<double> y, double ms,
                             plat::Easing easing = plat::Easing::InOutExpo,
                             std::function<void()> onComplete = nullptr);

}  // namespace vexil::ui
