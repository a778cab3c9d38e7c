/*
 * Builds the pieces of the screens from small specs: texts, images, buttons, the two bars, and the
 * slides that bring them in and out. The builders read fonts, vertical shifts and theme files from
 * the app when called, so a piece keeps the theme it was built with. Taps on button, imageButton
 * and tapArea pass through one guard that asks the screen on show whether a menu is carrying the
 * button. SlideSet notes where each piece goes and comes from, and Menus answers whether an
 * object's menu is in motion. Where a layout depends on a text's width, the text is put on the
 * stage before it is measured.
 */
#include "frame/ui.h"

#include <algorithm>

#include "frame/screen.h"

namespace vexil::ui {

namespace {

// A kit button takes no tap while a menu of the screen on show carries it.
std::shared_ptr<plat::Button> stillOnly(std::shared_ptr<plat::Button> b, App& app) {
  // Weak, since the handlers are the button's own (and a copy of its faces may take them).
  std::weak_ptr<const plat::Button> self = b;
  // The app is held by reference, so it must outlive the buttons.
  auto guard = [self, &app](std::function<void()> fn) -> std::function<void()> {
    // An empty handler stays empty; wrapped, it would be called on a tap and throw.
    if (!fn) return nullptr;
    return [self, &app, fn = std::move(fn)] {
      // Asked at each tap, not when the button is built, so the answer fits the screen then on
      // show. With no screen, or the button gone, the handler runs. The lock also keeps the button
      // alive until its handler has returned.
      const auto button = self.lock();
      const Screen* screen = app.currentScreen();
      if (!button || !screen || !screen->carries(*button)) fn();
    };
  };
  b->setOnPress(guard(b->def().onPress));
  b->setOnRelease(guard(b->def().onRelease));
  return b;
}

// Gives back the same pointer so that it can wrap a builder call; an empty name leaves the
// object's name alone.
template <class T>
std::shared_ptr<T> named(std::shared_ptr<T> obj, const std::string& name) {
  if (!name.empty()) obj->setName(name);
  return obj;
}

}  // namespace

// The y of the spec is shifted by an amount that depends on the font. Code that sets the y
// afterwards replaces this shift and has to add it again, as topBar does for its title.
std::shared_ptr<plat::Text> text(App& app, const TextSpec& def) {
  const Adt& a = app.adt;
  return named(plat::newText({.text = def.text,
                              .font = def.titleFont ? a.titlefont : a.font,
                              .size = def.size,
                              .color = def.color,
                              .x = def.x,
                              .y = def.y + (def.titleFont ? a.tshift : a.ishift),
                              .anchorX = def.anchorX}),
               def.name);
}

std::shared_ptr<plat::Image> image(const ImageSpec& def) {
  return named(
      plat::newImage(
          {.file = def.file, .width = def.width, .height = def.height, .x = def.x, .y = def.y}),
      def.name);
}

// The font's shift moves only the label, not the face. The definition comes back unbuilt, so
// amountButton can still change it; the name is not part of it.
plat::ButtonDef buttonDef(App& app, const ButtonSpec& def) {
  const Adt& a = app.adt;
  return {.defaultFile = app.theme().button,
          .overFile = app.theme().buttonover,
          .label = def.label,
          .font = def.titleFont ? a.titlefont : a.font,
          .fontSize = def.fontSize,
          .labelColor = app.theme().text,
          .labelColorOver = app.theme().textover,
          .labelYOffset = a.labelShift + (def.titleFont ? a.tshift : a.ishift),
          .width = def.width,
          .height = def.height,
          .x = def.x,
          .y = def.y,
          .onPress = def.onPress,
          .onRelease = def.onRelease};
}

std::shared_ptr<plat::Button> button(App& app, const ButtonSpec& def) {
  return named(stillOnly(plat::newButton(buttonDef(app, def)), app), def.name);
}

std::shared_ptr<plat::Button> imageButton(App& app, Face face, const ImageButtonSpec& def) {
  const Theme& t = app.theme();
  // The return type is spelled out so that the pair refers to the theme's strings instead of
  // copying them. Stop leaves the switch for the last return, so every path gives a pair.
  auto faces = [&]() -> std::pair<const std::string&, const std::string&> {
    switch (face) {
      case Face::Back:
        return {t.backbtn, t.backbtnover};
      case Face::AddTokens:
        return {t.addtokensbtn, t.addtokensbtnover};
      case Face::Pause:
        return {t.pausebutton, t.pausebuttonover};
      case Face::Resume:
        return {t.resumebutton, t.resumebuttonover};
      case Face::Restart:
        return {t.restartbtn, t.restartbtnover};
      case Face::Stop:
        break;
    }
    return {t.stopbtn, t.stopbtnover};
  }();
  return named(stillOnly(plat::newButton({.defaultFile = faces.first,
                                          .overFile = faces.second,
                                          .width = def.width,
                                          .height = def.height,
                                          .x = def.x,
                                          .y = def.y,
                                          .onPress = def.onPress,
                                          .onRelease = def.onRelease}),
                         app),
               def.name);
}

// The resting face is the same file in every theme, and only the pressed face follows the theme.
// It acts on release alone.
std::shared_ptr<plat::Button> tapArea(App& app, const TapAreaSpec& def) {
  return named(stillOnly(plat::newButton({.defaultFile = "images/blank.png",
                                          .overFile = app.theme().cover,
                                          .width = def.width,
                                          .height = def.height,
                                          .x = def.x,
                                          .y = def.y,
                                          .onRelease = def.onRelease}),
                         app),
               def.name);
}

// Only ever shrinks: a text 400 wide at size 40 gets size 30 for a width of 300. It does not grow
// back when the text is shortened later.
void fitWidth(plat::Text& t, double width) {
  if (t.width() > width) t.setSize(t.size() * width / t.width());
}

// Fills each line with as many pieces as fit, a piece being a word, or a single character when the
// text has no space at all, as in Chinese. A piece wider than the width gets a line to itself,
// uncut. An empty text gives no lines.
std::vector<std::string> wrap(App& app, const std::string& whole, double size, double width,
                              bool titleFont) {
  const bool spaced = whole.find(' ') != std::string::npos;
  std::vector<std::string> pieces;
  if (spaced) {
    // Runs of spaces yield no empty words. For "ab  c" the ends found are 2, 3 and 5: "ab" is
    // taken, the empty stretch at 3 is skipped, and "c" is taken.
    for (std::size_t at = 0; at <= whole.size();) {
      const std::size_t end = std::min(whole.find(' ', at), whole.size());
      if (end > at) pieces.push_back(whole.substr(at, end - at));
      at = end + 1;
    }
  } else {
    for (std::size_t i = 0; i < whole.size();) {
      const unsigned char c = static_cast<unsigned char>(whole[i]);
      // The first byte of a UTF-8 character tells its length, so a character is not split: 0xE4
      // means three bytes. At a cut-off end substr takes what is left.
      const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      pieces.push_back(whole.substr(i, len));
      i += len;
    }
  }
  // Measured as it will be drawn: on the stage, in its font.
  auto probe = app.p.stage().insert(text(app, {.text = "", .size = size, .titleFont = titleFont}));
  std::vector<std::string> lines;
  for (const std::string& piece : pieces) {
    // With a width of 100, words 40 wide and a space of 5, the second word joins the first at 85,
    // and the third would make 130 and starts a new line.
    if (!lines.empty()) {
      const std::string longer = lines.back() + (spaced ? " " : "") + piece;
      probe->setText(longer);
      if (probe->width() <= width) {
        lines.back() = longer;
        continue;
      }
    }
    lines.push_back(piece);
  }
  // Otherwise the probe would stay on the stage, showing the last line tried.
  app.p.stage().remove(*probe);
  return lines;
}

namespace {
// The icon's end of an amount button, and the margins beside the amount.
constexpr double kIconRoom = 30, kAmountMargins = 14;

// The width of an amount as a button shows it: in the title font at the buttons' size.
double amountWidth(App& app, const std::string& amount) {
  // Measured at the full button size, before any shrinking, which is what setAmount scales from.
  auto probe = app.p.stage().insert(
      text(app, {.text = amount, .size = double(app.adt.buttonTextSize), .titleFont = true}));
  const double w = probe->width();
  app.p.stage().remove(*probe);
  return w;
}
}  // namespace

// The size is worked out from the full one each time, so a shorter amount gets it back. On a face
// 120 wide the room is 76; an amount 95 wide at size 20 is drawn at 16.
void AmountButton::setAmount(App& app, const std::string& amount) {
  face->setLabel(amount);
  const double room = face->width() - kIconRoom - kAmountMargins, w = amountWidth(app, amount);
  const double size = app.adt.buttonTextSize;
  face->setLabelSize(w > room ? size * room / w : size);
}

AmountButton amountButton(App& app, const AmountButtonSpec& def) {
  const Adt& a = app.adt;
  double width = def.width;
  // Growing never narrows the button: an amount 90 wide needs 134, so a spec of 120 becomes 134
  // and one of 150 stays. The width is then fixed, and a longer amount set later is shrunk
  // instead.
  if (def.growToFit)
    width = std::max(width, amountWidth(app, def.amount) + kIconRoom + kAmountMargins);
  AmountButton b;
  b.group = plat::newGroup();
  b.group->setX(def.x);
  b.group->setY(def.y);
  plat::ButtonDef face = buttonDef(app, {.label = def.amount,
                                         .width = width,
                                         .height = def.height,
                                         .fontSize = double(a.buttonTextSize),
                                         .titleFont = true});
  // The amount stands clear of the icon.
  face.labelXOffset = kIconRoom / 2;
  // Made without handlers and without the guard, since the tap area inserted last takes the
  // release and carries the name.
  b.face = b.group->insert(plat::newButton(std::move(face)));
  // Places are relative to the group's centre. At a width of 120 the icon's centre is at -42,
  // which leaves 3 between it and the left edge.
  b.icon = b.group->insert(plat::newImage(
      {.file = def.icon, .width = 30, .height = 30, .x = -width / 2 + kIconRoom / 2 + 3}));
  b.tap = b.group->insert(tapArea(
      app, {.width = width, .height = def.height, .onRelease = def.onRelease, .name = def.name}));
  // Comes after the face is made, because the label's size depends on the face's width.
  b.setAmount(app, def.amount);
  return b;
}

// Every piece is built at its off-screen height and registered with the slide set, so nothing of
// the bar shows until the set slides in. When the spec asks for neither kind of right control,
// bar.right is left unset.
TopBar topBar(App& app, plat::Group& root, SlideSet& slides, const TopBarSpec& def) {
  const Adt& a = app.adt;
  const double W = app.p.area().W, h = def.height, away = -kAway;
  TopBar bar;
  // Only the vertical ends are given, so the slides leave each piece's x as built.
  bar.slide = {.toY = h / 2,
               .fromY = away,
               .inMs = def.inMs,
               .outMs = def.outMs,
               .in = def.in,
               .out = def.out};
  // Inserted first, so that the controls and title lie over it.
  slides.add(root.insert(plat::newImage(
                 {.file = app.theme().button, .width = W, .height = h, .x = W / 2, .y = away})),
             bar.slide);
  bar.back =
      slides.add(root.insert(imageButton(
                     app, Face::Back,
                     {.width = h, .height = h, .x = h / 2, .y = away, .onRelease = def.onBack})),
                 bar.slide);
  using Right = TopBarSpec::Right;
  if (def.right == Right::AddTokens) {
    bar.right = slides.add(
        root.insert(imageButton(
            app, Face::AddTokens,
            {.width = h, .height = h, .x = W - h / 2, .y = away, .onRelease = def.onRight})),
        bar.slide);
  } else if (def.right == Right::Online) {
    // The icon is a plain image; the tap area over it is what bar.right holds. Both get the same
    // slide and so move as one.
    const bool android = app.p.device().platform == "android";
    const double icon = android ? 38 : 45;
    slides.add(root.insert(plat::newImage({.file = android ? app.theme().gp : app.theme().gc,
                                           .width = icon,
                                           .height = icon,
                                           .x = W - h / 2,
                                           .y = away})),
               bar.slide);
    bar.right = slides.add(
        root.insert(tapArea(
            app, {.width = h, .height = h, .x = W - h / 2, .y = away, .onRelease = def.onRight})),
        bar.slide);
  }
  // For a screen 320 wide and a bar 50 high, the title may take 210 before it is shrunk.
  bar.title = root.insert(
      text(app, {.text = def.title, .size = def.titleSize, .color = app.theme().text, .x = W / 2}));
  // Clear of the controls at both ends, so it stays centred on the screen.
  fitWidth(*bar.title, W - 2 * h - 10);
  bar.title->setY(away);
  Slide titleSlide = bar.slide;
  // The setY above discarded the font's shift, so the goal adds it here. The slide is a copy,
  // which keeps the shift away from the one handed back in the bar.
  titleSlide.toY = h / 2 + a.ishift;
  slides.add(bar.title, titleSlide);
  return bar;
}

TokenBar::TokenBar(App& app, plat::Group& view, const TokenBarSpec& def)
    : app_(app), def_(def), view_(view) {
  const double W = app.p.area().W, H = app.p.area().H;
  bar_ = view.insert(plat::newImage({.file = app.theme().button,
                                     .width = W,
                                     .height = kTokenBar,
                                     .x = W / 2,
                                     .y = H - kTokenBar / 2}));
  if (def.onTap) {
    // The two areas meet at the middle: with a width of 320 and an inset of 20 each is 140 wide,
    // centred at 90 and 230.
    const double inset = def.tapInset.value_or(def.inset);
    const double half = W / 2 - inset;
    // Copied so that the handlers do not refer to the spec, which may be gone by the time of a
    // tap. They pass 0 for the left half and 1 for the right.
    auto tap = def.onTap;
    view.insert(tapArea(
        app, {.width = half, .height = 40, .x = inset + half / 2, .y = H - 20, .onRelease = [tap] {
                tap(0);
              }}));
    view.insert(tapArea(
        app,
        {.width = half, .height = 40, .x = W - inset - half / 2, .y = H - 20, .onRelease = [tap] {
           tap(1);
         }}));
  }
  // The counts are read once here; later changes reach the bar only through setTime and setOb.
  time_ = pair(app.theme().timetokenbtn, app.data.timetokens);
  ob_ = pair(app.theme().obtokenbtn, app.data.obtokens);
  // On the stage first: a count is placed from its drawn width.
  view.insert(time_.group);
  view.insert(ob_.group);
  place(time_, true);
  place(ob_, false);
}

// The group's x is the seam between icon and number: the icon ends at 0 and the number starts
// there, growing to the right. The caller inserts the group and places it.
TokenBar::Pair TokenBar::pair(const std::string& icon, std::int64_t value) {
  Pair p;
  p.group = plat::newGroup();
  p.group->setY(app_.p.area().H - 20);
  p.group->insert(plat::newImage({.file = icon, .width = 30, .height = 30, .x = -15}));
  p.number = p.group->insert(text(app_, {.text = std::to_string(value),
                                         .size = def_.size,
                                         .color = app_.theme().text,
                                         .y = -1,
                                         .titleFont = true,
                                         .anchorX = 0}));
  return p;
}

// Both pairs move left by a third of the number's width, as the number grows rightwards. With a
// centre of 160, an inset of 20 and a number 30 wide, reach is 70 and the groups land at 80 and
// 220.
void TokenBar::place(Pair& p, bool left) {
  const double cx = app_.p.area().W / 2.0;
  const double w = p.number->width();
  const double reach = (cx - def_.inset) / 2;
  p.group->setX(left ? cx - (reach + w / 3) : cx + (reach - w / 3));
}

// Without placeAgain the icon stays put and a longer number just extends to the right; setOb works
// the same way.
void TokenBar::setTime(std::int64_t value, bool placeAgain) {
  time_.number->setText(std::to_string(value));
  if (placeAgain) place(time_, true);
}

void TokenBar::setOb(std::int64_t value, bool placeAgain) {
  ob_.number->setText(std::to_string(value));
  if (placeAgain) place(ob_, false);
}

// The tap areas are not added, so they keep their place while the bar and the pairs move.
void TokenBar::slideWith(SlideSet& slides, const Slide& bar, const Slide& pairs) {
  slides.add(bar_, bar);
  for (const auto& p : this->pairs()) slides.add(p, pairs);
}

// The bar's index is looked up each time, since the view's children may have changed. The piece
// goes directly after the bar, below whatever already followed it, earlier pieces included. If the
// bar is no longer in the view, the piece goes to the end.
void TokenBar::putOnBar(const plat::DisplayPtr& piece) {
  const auto& all = view_.children();
  const auto at = std::find(all.begin(), all.end(), bar_);
  view_.insertAt(at == all.end() ? all.size() : size_t(at - all.begin()) + 1, piece);
}

// Touches only the two pairs; the bar's image and the tap areas stay as they are.
void TokenBar::setVisible(bool visible) {
  time_.group->setVisible(visible);
  ob_.group->setVisible(visible);
}

// Where the slide names no end for an axis, the object's position at this moment is noted, so it
// should be in place before it is added.
void SlideSet::remember(const plat::DisplayPtr& obj, const Slide& s) {
  entries_.push_back({obj, s, s.toX.value_or(obj->x()), s.toY.value_or(obj->y()),
                      s.fromX.value_or(obj->x()), s.fromY.value_or(obj->y())});
}

// Moves start from wherever the objects stand, not from their noted origin, so a piece has to be
// built there. An axis without a goal is passed as none.
void SlideSet::slideIn() {
  for (const Entry& e : entries_) {
    // A time of zero or less leaves the piece out of this direction only; slideOut checks its own
    // time.
    if (e.slide.inMs <= 0) continue;
    slide(group_, e.obj, e.slide.toX ? std::optional(e.placeX) : std::nullopt,
          e.slide.toY ? std::optional(e.placeY) : std::nullopt, e.slide.inMs, e.slide.in);
  }
}

void SlideSet::slideOut() {
  for (const Entry& e : entries_) {
    if (e.slide.outMs <= 0) continue;
    slide(group_, e.obj, e.slide.fromX ? std::optional(e.originX) : std::nullopt,
          e.slide.fromY ? std::optional(e.originY) : std::nullopt, e.slide.outMs, e.slide.out);
  }
}

std::vector<double> Column::from(double first, std::size_t count, double step) {
  std::vector<double> out;
  out.reserve(count);
  // Counting entries instead of comparing y keeps the number exact whatever the step, even zero or
  // negative. From 100 with a step of 40, three rows are 100, 140 and 180.
  for (double y = first; out.size() < count; y += step) out.push_back(y);
  return out;
}

std::vector<double> Column::around(double centre, std::size_t count, double step) {
  // Four rows of step 50 around 200 start at 125 and end at 275. The count is made a double before
  // 1 is taken off, as an unsigned zero would wrap.
  return from(centre - step * (double(count) - 1) / 2, count, step);
}

void Menus::add(const plat::DisplayPtr& menu) {
  // Menus are held weakly, so this list does not keep them alive; dropping the expired ones here
  // stops it growing as menus come and go.
  std::erase_if(menus_, [](const auto& m) { return m.expired(); });
  menus_.push_back(menu);
}

// Climbs from the parent upwards, so an object counts when any menu it sits in is moving, however
// deeply it is nested, but a menu is not carried by itself. An expired entry locks to null and
// matches no ancestor.
bool Menus::carry(const plat::DisplayObject& o) const {
  for (const plat::DisplayObject* p = o.parent(); p; p = p->parent())
    for (const auto& m : menus_)
      if (m.lock().get() == p && transitions_.moves(*p)) return true;
  return false;
}

// The transition is started through the given timer group. The caller may keep the handle; slideIn
// and slideOut let it go.
plat::TransitionHandle slide(plat::TimerGroup& group, const plat::DisplayPtr& obj,
                             std::optional<double> x, std::optional<double> y, double ms,
                             plat::Easing easing, std::function<void()> onComplete) {
  return group.to(
      obj, {.x = x, .y = y, .time = ms, .easing = easing, .onComplete = std::move(onComplete)});
}

}  // namespace vexil::ui
