// The screen kit: the pieces every screen builds from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/group.h"
#include "frame/app.h"

namespace vexil::ui {

// How far off the screen a sliding element waits: above it, below it or to a side.
inline constexpr double kAway = 700;
// The heights of the top bars: on the screens of what the player has done (game over, high
// scores, achievements), and on those where the player gets or changes something (the store,
// free tokens, settings).
inline constexpr double kRecordsBar = 60;
inline constexpr double kChoicesBar = 62;
// The token bar's, across the bottom.
inline constexpr double kTokenBar = 40;
// From the start of a slide-in until it has settled, when what waits for it shows.
inline constexpr double kSettledMs = 760;

// A column down the page from `top` to `bottom`, in which rows stand by their centres: at a
// fraction of the way down, or as a run of rows a step apart.
struct Column {
  double top = 0, bottom = 0;
  // The centre of a row `fraction` of the way down.
  double at(double fraction) const { return top + (bottom - top) * fraction; }
  double middle() const { return at(0.5); }
  // The centres of `count` rows `step` apart, the first at `first`.
  static std::vector<double> from(double first, std::size_t count, double step);
  // The same rows centred together on `centre`.
  static std::vector<double> around(double centre, std::size_t count, double step);
};

// A text in the theme's font (or title font), shifted by the correction that font needs.
struct TextSpec {
  std::string text;
  double size = 16;
  plat::Color color{};
  double x = 0, y = 0;
  bool titleFont = false;
  double anchorX = 0.5;
  std::string name;  // the name the state line gives it; none when empty
};
std::shared_ptr<plat::Text> text(App& app, const TextSpec& def);

// Shrinks a text wider than `width` to fit it; the text must hang under the stage.
void fitWidth(plat::Text& t, double width);
// The text as lines no wider than `width` at `size`: broken at spaces, or between characters
// where a text has none (Chinese). A word too wide for a line stands alone on its line.
std::vector<std::string> wrap(App& app, const std::string& text, double size, double width,
                              bool titleFont = false);

// An image the state line names.
struct ImageSpec {
  std::string file;
  double width = 0, height = 0;
  double x = 0, y = 0;
  std::string name;
};
std::shared_ptr<plat::Image> image(const ImageSpec& def);

// A labelled button on the theme's button faces.
struct ButtonSpec {
  std::string label;
  double width = 150, height = 40;
  double x = 0, y = 0;
  double fontSize = 18;
  bool titleFont = false;
  std::function<void()> onPress;
  std::function<void()> onRelease;
  std::string name;
};
std::shared_ptr<plat::Button> button(App& app, const ButtonSpec& def);
// The same button's definition, for a screen that changes it before the button is made.
plat::ButtonDef buttonDef(App& app, const ButtonSpec& def);

// The theme's pictured buttons, each a pair of faces: normal and pressed.
enum class Face { Back, AddTokens, Pause, Resume, Restart, Stop };
struct ImageButtonSpec {
  double width = 40, height = 40;
  double x = 0, y = 0;
  std::function<void()> onPress;
  std::function<void()> onRelease;
  std::string name;
};
std::shared_ptr<plat::Button> imageButton(App& app, Face face, const ImageButtonSpec& def);

// An invisible tap area: a blank face, the theme's cover while pressed.
struct TapAreaSpec {
  double width = 40, height = 40;
  double x = 0, y = 0;
  std::function<void()> onRelease;
  std::string name;
};
std::shared_ptr<plat::Button> tapArea(App& app, const TapAreaSpec& def);

// An amount to pay or be paid: the button face labelled with the amount, the currency's icon
// at its left end and an invisible tap area over both, in one group standing at x, y.
struct AmountButtonSpec {
  std::string amount;
  std::string icon;  // the currency's icon, a theme image
  double width = 80, height = 40;
  double x = 0, y = 0;
  std::function<void()> onRelease;
  // Wider than `width` where the amount would not stand clear of the icon in it.
  bool growToFit = false;
  std::string name;  // of the tap area
};
struct AmountButton {
  std::shared_ptr<plat::Group> group;
  std::shared_ptr<plat::Button> face;
  std::shared_ptr<plat::Image> icon;
  std::shared_ptr<plat::Button> tap;
  // Shows another amount, made smaller where it is too wide for the room the icon leaves.
  void setAmount(App& app, const std::string& amount);
};
AmountButton amountButton(App& app, const AmountButtonSpec& def);

struct Slide;
class SlideSet;

// The token bar at the bottom of a screen: the theme's bar, kTokenBar high, and on it the two
// token counts, time tokens centred in the left half, obstacle tokens in the right, each with its
// icon, placed from the width of its count.
struct TokenBarSpec {
  double size = 24;   // of the counts
  double inset = 40;  // 40 where icons stand at the bar's ends, 10 on the game's bar
  // Makes each half a tap area from the icon at its end to the middle: 0 time, 1 obstacle.
  std::function<void(int half)> onTap;
  // How far from the bar's ends the tap areas start: the menu keeps its corner buttons there;
  // none, the inset of the counts.
  std::optional<double> tapInset;
};
class TokenBar {
 public:
  TokenBar(App& app, plat::Group& view, const TokenBarSpec& def);
  // Shows a new count; placed again unless asked not to.
  void setTime(std::int64_t value, bool place = true);
  void setOb(std::int64_t value, bool place = true);
  // Shows or hides the counts; the bar stays.
  void setVisible(bool visible);
  // The bar, and the two pairs of icon and count, for slides.
  const std::shared_ptr<plat::Image>& bar() const { return bar_; }
  std::vector<plat::DisplayPtr> pairs() const { return {time_.group, ob_.group}; }
  // Adds the bar and the pairs to a screen's slides.
  void slideWith(SlideSet& slides, const Slide& bar, const Slide& pairs);
  // Puts a screen's own piece on the bar beneath the counts, a highlight of one half say.
  template <class T>
  std::shared_ptr<T> underCounts(std::shared_ptr<T> piece) {
    putOnBar(piece);
    return piece;
  }
  const std::shared_ptr<plat::Text>& timeText() const { return time_.number; }
  const std::shared_ptr<plat::Text>& obText() const { return ob_.number; }

 private:
  struct Pair {
    std::shared_ptr<plat::Group> group;
    std::shared_ptr<plat::Text> number;
  };
  Pair pair(const std::string& icon, std::int64_t value);
  void place(Pair& p, bool left);
  void putOnBar(const plat::DisplayPtr& piece);

  App& app_;
  TokenBarSpec def_;
  plat::Group& view_;
  std::shared_ptr<plat::Image> bar_;
  Pair time_, ob_;
};

// How one element slides. It is made where it first stands (usually off the screen), slides
// in to its place and, on the way out, to its off-screen origin.
struct Slide {
  std::optional<double> toX, toY;      // its place; unset: where it stands when added
  std::optional<double> fromX, fromY;  // its origin; unset: where it stands when added
  double inMs = 0;                     // 0: no slide-in
  double outMs = 0;                    // 0: it stays when the screen slides out
  plat::Easing in = plat::Easing::InOutExpo;
  plat::Easing out = plat::Easing::InOutExpo;
};

class SlideSet;

// The bar across the top of a side screen: the theme's bar, the back button at its left, the
// title between, and at its right the online service's icon or the add-tokens button. All of
// it slides in from above and back out by `slide` (its place is the bar's own).
struct TopBarSpec {
  std::string title;
  double titleSize = 32;
  double height = kRecordsBar;
  std::function<void()> onBack;
  enum class Right { None, Online, AddTokens } right = Right::None;
  std::function<void()> onRight;
  double inMs = 400, outMs = 700;
  plat::Easing in = plat::Easing::InOutExpo;
  plat::Easing out = plat::Easing::OutBounce;
};
struct TopBar {
  std::shared_ptr<plat::Button> back;
  std::shared_ptr<plat::Text> title;
  std::shared_ptr<plat::Button> right;  // the icon's tap area or the add-tokens button
  Slide slide;                          // how its parts slide, for what a screen adds to it
};
TopBar topBar(App& app, plat::Group& root, SlideSet& slides, const TopBarSpec& def);

// The elements of a screen that slide in and out, one list serving both ways.
class SlideSet {
 public:
  explicit SlideSet(plat::TimerGroup& group) : group_(group) {}
  // Keeps obj in the list; it stays where it is until a slide moves it.
  template <class T>
  std::shared_ptr<T> add(std::shared_ptr<T> obj, const Slide& s) {
    remember(obj, s);
    return obj;
  }
  void slideIn();
  void slideOut();
  // Forgets every element; a screen being built anew starts an empty list.
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    plat::DisplayPtr obj;
    Slide slide;
    double placeX, placeY, originX, originY;
  };
  void remember(const plat::DisplayPtr& obj, const Slide& s);
  plat::TimerGroup& group_;
  std::vector<Entry> entries_;
};

// The menus of a screen whose kit buttons take no tap while the menu slides: it carries them
// under fingers meant for the button that was there a moment before.
class Menus {
 public:
  explicit Menus(const plat::Transitions& transitions) : transitions_(transitions) {}
  void add(const plat::DisplayPtr& menu);
  // Whether a slide moves one of the menus that `o` stands in.
  bool carry(const plat::DisplayObject& o) const;

 private:
  const plat::Transitions& transitions_;
  std::vector<std::weak_ptr<plat::DisplayObject>> menus_;
};

// Moves an object with an easing, in the given group.
plat::TransitionHandle slide(plat::TimerGroup& group, const plat::DisplayPtr& obj,
                             std::optional<double> x, std::optional<double> y, double ms,
                             plat::Easing easing = plat::Easing::InOutExpo,
                             std::function<void()> onComplete = nullptr);

}  // namespace vexil::ui
