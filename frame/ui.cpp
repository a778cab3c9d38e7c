#include "frame/ui.h"

namespace vexil::ui {

plat::Color textColor(const Adt& a) {
  return {a.textr, a.textg, a.textb, 1};
}
plat::Color textOverColor(const Adt& a) {
  return {a.textoverr, a.textoverg, a.textoverb, 1};
}
plat::Color titleColor(const Adt& a) {
  return {a.titler, a.titleg, a.titleb, 1};
}
plat::Color otherColor(const Adt& a) {
  return {a.otherr, a.otherg, a.otherb, 1};
}

std::shared_ptr<plat::Button> button(App& app, const ButtonSpec& def) {
  const Adt& a = app.adt;
  plat::ButtonDef d;
  d.defaultFile = a.button;
  d.overFile = a.buttonover;
  d.label = def.label;
  d.font = def.titleFont ? a.titlefont : a.font;
  d.fontSize = def.fontSize;
  d.labelColor = textColor(a);
  d.labelColorOver = textOverColor(a);
  d.labelYOffset = a.exof + (def.titleFont ? a.tshift : a.ishift);
  d.width = def.width;
  d.height = def.height;
  d.x = def.x;
  d.y = def.y;
  d.onPress = def.onPress;
  d.onRelease = def.onRelease;
  d.fonts = &app.p.fonts();
  return plat::newButton(d);
}

std::shared_ptr<plat::Button> tapArea(App& app, double w, double h, double x, double y,
                                      std::function<void()> onRelease) {
  plat::ButtonDef d;
  d.defaultFile = "images/blank.png";
  d.overFile = app.adt.cover;
  d.width = w;
  d.height = h;
  d.x = x;
  d.y = y;
  d.onRelease = std::move(onRelease);
  d.fonts = &app.p.fonts();
  return plat::newButton(d);
}

std::shared_ptr<plat::Image> image(const std::string& file, double w, double h, double x,
                                   double y) {
  return plat::newImage({file, w, h, x, y});
}

std::shared_ptr<plat::Text> text(App& app, const std::string& s, bool titleFont, double size,
                                 plat::Color color, double x, double y) {
  plat::TextDef t;
  t.text = s;
  t.font = titleFont ? app.adt.titlefont : app.adt.font;
  t.size = size;
  t.color = color;
  t.x = x;
  t.y = y + (titleFont ? app.adt.tshift : app.adt.ishift);
  t.fonts = &app.p.fonts();
  return plat::newText(t);
}

TokenPair tokenPair(App& app, const std::string& icon, long long value, double size, double y) {
  TokenPair p;
  p.group = plat::newGroup();
  p.group->setY(y);
  p.icon = p.group->insert(image(icon, 30, 30, -15, 0));
  plat::TextDef t;
  t.text = std::to_string(value);
  t.font = app.adt.titlefont;
  t.size = size;
  t.color = textColor(app.adt);
  t.x = 0;
  t.y = -1 + app.adt.tshift;
  t.anchorX = 0;
  t.fonts = &app.p.fonts();
  p.number = p.group->insert(plat::newText(t));
  return p;
}

void placeTokenPair(App& app, TokenPair& pair, bool leftHalf, double inset) {
  const double cx = app.p.area().W / 2.0;
  const double w = pair.number->width();
  pair.group->setX(leftHalf ? cx - ((cx - inset) / 2 + w / 3) : cx + ((cx - inset) / 2 - w / 3));
}

plat::TransitionHandle slide(App& app, const plat::DisplayPtr& obj, std::optional<double> x,
                             std::optional<double> y, double ms, plat::Easing easing,
                             std::function<void()> onComplete) {
  plat::TweenDef t;
  t.x = x;
  t.y = y;
  t.time = ms;
  t.easing = easing;
  t.onComplete = std::move(onComplete);
  return app.p.transitions().to(obj, std::move(t));
}

}  // namespace vexil::ui
