// The display tree: groups, images, rects, texts, lines, buttons and scroll views in content
// units (y down, degrees clockwise). Drawing and input live elsewhere; this is pure state.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

/// Platform clock value in milliseconds, advanced by the loop.
using TimeMs = double;

class FontLibrary;
class ImageResolver;
class InputRouter;
class DisplayObject;
class Group;

/// A colour with components as fractions 0..1.
struct Color {
  double r = 1, g = 1, b = 1, a = 1;
};

/// An axis-aligned box in content units.
struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
};

/// A point in content or local units.
struct Point {
  double x = 0, y = 0;
};

/// Rotation, uniform scale and translation; enough for every frame in the tree.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine operator*(const Affine& o) const;
  Affine inverse() const;
  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine rotateDeg(double deg);
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

/// One touch event in content units; `target` is the object it is being delivered to.
struct TouchEvent {
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;
  double xStart = 0, yStart = 0;
  TimeMs time = 0;
  int id = 0;
  DisplayObject* target = nullptr;
};

/// A recognised tap; numTaps counts quick taps in a row at about the same place.
struct TapEvent {
  double x = 0, y = 0;
  int numTaps = 1;
  TimeMs time = 0;
  DisplayObject* target = nullptr;
};

/// A touch listener returns true when it consumed the event.
using TouchListener = std::function<bool(const TouchEvent&)>;
/// A tap listener returns true when it consumed the tap.
using TapListener = std::function<bool(const TapEvent&)>;

enum class Kind { Group, Stage, Image, Rect, Text, Line, Button, ScrollView, Spokes };

/// Base of every node: position of its anchor in the parent, rotation, alpha, listeners.
class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  using MoveHook = std::function<void(DisplayObject&)>;

  virtual ~DisplayObject() = default;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  /// Which concrete node this is.
  virtual Kind kind() const = 0;

  double x() const { return x_; }
  double y() const { return y_; }
  double rotation() const { return rotation_; }
  /// Setters that also tell the move hook (a physics body follows its picture).
  void setX(double x);
  void setY(double y);
  void setPosition(double x, double y);
  void setRotation(double deg);
  /// Writes back a simulated pose without calling the move hook.
  void setPoseSilently(double x, double y, double deg);
  /// Called after x, y or rotation change through the ordinary setters.
  void setMoveHook(MoveHook hook) { moveHook_ = std::move(hook); }

  double anchorX() const { return anchorX_; }
  double anchorY() const { return anchorY_; }
  void setAnchor(double ax, double ay) { anchorX_ = ax, anchorY_ = ay; }
  double alpha() const { return alpha_; }
  void setAlpha(double a) { alpha_ = a; }
  bool visible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  /// Lets an invisible or fully transparent object still take touches.
  bool isHitTestable() const { return hitTestable_; }
  void setHitTestable(bool v) { hitTestable_ = v; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  /// Whether touches and taps may reach this object and everything under it; a screen being
  /// left keeps showing while it fades out, but takes no more input.
  bool inputEnabled() const { return inputEnabled_; }
  void setInputEnabled(bool v) { inputEnabled_ = v; }
  /// True when this and every ancestor take input.
  bool inputEnabledInTree() const;

  /// Size of the object's own box in local units (zero for groups and lines).
  virtual double width() const { return 0; }
  virtual double height() const { return 0; }

  Group* parent() const { return parent_; }
  /// Moves the object above its siblings.
  void toFront();
  /// Moves the object below its siblings.
  void toBack();
  /// Detaches the object from its parent; it is then out of drawing and input.
  void removeSelf();
  /// True while the object hangs, through its parents, under `root`.
  bool isUnder(const DisplayObject& root) const;

  /// Maps parent-frame points to this object's local frame origin (its anchor point).
  Affine localTransform() const;
  /// Maps this object's local points to content space.
  Affine contentTransform() const;
  /// Content position of a point given in local units (0,0 is the anchor point).
  Point localToContent(double lx, double ly) const;
  /// Content position of a content point mapped into local units.
  Point contentToLocal(double cx, double cy) const;
  /// Axis-aligned content-space box around everything the object draws.
  Bounds contentBounds() const;
  /// True when this and every ancestor are visible.
  bool visibleInTree() const;
  /// Alpha multiplied down from the root.
  double effectiveAlpha() const;

  void setTouchListener(TouchListener l) { touchListener_ = std::move(l); }
  void setTapListener(TapListener l) { tapListener_ = std::move(l); }
  bool hasTouchListener() const { return bool(touchListener_); }
  bool hasTapListener() const { return bool(tapListener_); }

  /// Whether the object reacts to touches at all (a listener or built-in handling).
  virtual bool handlesTouch() const { return hasTouchListener(); }
  /// Delivers a touch; true when consumed. Buttons and scroll views add their own handling.
  virtual bool handleTouch(const TouchEvent& e, InputRouter& router);
  /// Delivers a tap; true when consumed.
  bool handleTap(const TapEvent& e);
  /// Local-frame hit test against the object's own shape (children not included).
  virtual bool hitsLocal(Point local) const;
  /// Local-frame box of the object's own shape, before rotation.
  virtual Bounds localBox() const;

 protected:
  DisplayObject() = default;

 private:
  friend class Group;
  void moved();

  double x_ = 0, y_ = 0, rotation_ = 0;
  double anchorX_ = 0.5, anchorY_ = 0.5;
  double alpha_ = 1;
  bool visible_ = true;
  bool hitTestable_ = false;
  bool inputEnabled_ = true;
  std::string name_;
  Group* parent_ = nullptr;
  MoveHook moveHook_;
  TouchListener touchListener_;
  TapListener tapListener_;
};

using DisplayPtr = std::shared_ptr<DisplayObject>;

/// A layer: children drawn in order, origin at x,y.
class Group : public DisplayObject {
 public:
  Group() = default;
  ~Group() override;
  Kind kind() const override { return Kind::Group; }

  /// Appends a child on top (taking it from any old parent) and hands it back.
  template <class T>
  std::shared_ptr<T> insert(std::shared_ptr<T> child) {
    insertAt(children_.size(), child);
    return child;
  }
  /// Inserts a child at a draw position (0 = bottom).
  void insertAt(size_t index, DisplayPtr child);
  /// Detaches a child; no-op when it is not ours.
  void remove(const DisplayObject& child);
  /// Detaches every child.
  void clear();
  size_t numChildren() const { return children_.size(); }
  const DisplayPtr& child(size_t i) const { return children_.at(i); }
  const std::vector<DisplayPtr>& children() const { return children_; }

  /// Maps a child's parent-frame (our children's frame) to our local frame.
  virtual Affine childFrame() const { return {}; }

  bool hitsLocal(Point) const override { return false; }

 private:
  friend class DisplayObject;
  std::vector<DisplayPtr> children_;
};

/// The root group for a content area of width x height with its background colour.
class Stage : public Group {
 public:
  Stage(double width, double height, Color background = {0, 0, 0, 1})
      : width_(width), height_(height), background_(background) {
    setAnchor(0, 0);
  }
  Kind kind() const override { return Kind::Stage; }
  double width() const override { return width_; }
  double height() const override { return height_; }
  const Color& background() const { return background_; }
  void setBackground(Color c) { background_ = c; }
  /// The fonts every text under the stage is measured with.
  void setFonts(const FontLibrary* fonts) { fonts_ = fonts; }
  const FontLibrary* fonts() const { return fonts_; }
  /// Advances time-driven parts of the tree (scroll momentum).
  void update(TimeMs now);

 private:
  double width_, height_;
  Color background_;
  const FontLibrary* fonts_ = nullptr;
};

/// A picture file drawn scaled to width x height.
class Image : public DisplayObject {
 public:
  Image(std::string file, double w, double h) : file_(std::move(file)), w_(w), h_(h) {}
  Kind kind() const override { return Kind::Image; }
  const std::string& file() const { return file_; }
  void setFile(std::string f) { file_ = std::move(f); }
  double width() const override { return w_; }
  double height() const override { return h_; }
  void setSize(double w, double h) { w_ = w, h_ = h; }

 private:
  std::string file_;
  double w_, h_;
};

/// A filled rectangle; with a transparent colour it serves as a blank tap area.
class Rect : public DisplayObject {
 public:
  Rect(double w, double h, Color c) : w_(w), h_(h), color_(c) {}
  Kind kind() const override { return Kind::Rect; }
  double width() const override { return w_; }
  double height() const override { return h_; }
  void setSize(double w, double h) { w_ = w, h_ = h; }
  const Color& color() const { return color_; }
  void setColor(Color c) { color_ = c; }

 private:
  double w_, h_;
  Color color_;
};

/// One line of text; its size comes from the real metrics of the fonts of the stage it hangs
/// under (a rough estimate while it hangs under none).
class Text : public DisplayObject {
 public:
  Text(std::string text, std::string font, double size, Color c)
      : text_(std::move(text)), font_(std::move(font)), size_(size), color_(c) {}
  Kind kind() const override { return Kind::Text; }
  const std::string& text() const { return text_; }
  void setText(std::string t);
  const std::string& font() const { return font_; }
  void setFont(std::string f);
  double size() const { return size_; }
  void setSize(double s);
  const Color& color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  /// Drawn width and height in content units.
  double width() const override;
  double height() const override;

 private:
  Point measure() const;
  std::string text_, font_;
  double size_;
  Color color_;
  mutable std::optional<Point> measured_;
  mutable const FontLibrary* measuredWith_ = nullptr;
};

/// A straight segment from (x1,y1) to (x2,y2) in the line's own frame, with a stroke width.
class Line : public DisplayObject {
 public:
  Line(Point a, Point b, Color c, double strokeWidth)
      : a_(a), b_(b), color_(c), strokeWidth_(strokeWidth) {}
  Kind kind() const override { return Kind::Line; }
  Point from() const { return a_; }
  Point to() const { return b_; }
  void setPoints(Point a, Point b) { a_ = a, b_ = b; }
  const Color& color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  double strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(double w) { strokeWidth_ = w; }
  double width() const override;
  double height() const override;
  bool hitsLocal(Point local) const override;
  Bounds localBox() const override;

 private:
  Point a_, b_;
  Color color_;
  double strokeWidth_;
};

/// A fan of straight spokes from the object's origin, spoke i (from 1) pointing
/// firstDeg + (i - 1) * stepDeg clockwise from straight up. Spokes before `split` take one
/// colour, the rest another: a dial that one number redraws, drawn in one batch.
class Spokes : public DisplayObject {
 public:
  Spokes(int count, double length, double strokeWidth, double firstDeg = 0, double stepDeg = 1)
      : count_(count), length_(length), stroke_(strokeWidth), first_(firstDeg), step_(stepDeg) {}
  Kind kind() const override { return Kind::Spokes; }
  int count() const { return count_; }
  double length() const { return length_; }
  double strokeWidth() const { return stroke_; }
  /// Direction of spoke i, in degrees clockwise from straight up.
  double angleOf(int i) const { return first_ + (i - 1) * step_; }
  double firstDeg() const { return first_; }
  double stepDeg() const { return step_; }
  /// Spokes 1 to split - 1 take `before`, split to count take `after`.
  void paint(int split, Color before, Color after) {
    split_ = split, before_ = before, after_ = after;
  }
  int split() const { return split_; }
  const Color& before() const { return before_; }
  const Color& after() const { return after_; }
  Color colorOf(int i) const { return i < split_ ? before_ : after_; }
  double width() const override { return 2 * length_; }
  double height() const override { return 2 * length_; }
  bool hitsLocal(Point) const override { return false; }
  Bounds localBox() const override { return {-length_, -length_, length_, length_}; }

 private:
  int count_;
  double length_, stroke_, first_, step_;
  int split_ = 1;
  Color before_{}, after_{};
};

/// Definition of a button; the common case is filled in.
struct ButtonDef {
  std::string defaultFile{};
  std::string overFile{};
  std::string label{};
  std::string font{};
  double fontSize = 14;
  Color labelColor = {0, 0, 0, 1};
  Color labelColorOver = {0, 0, 0, 1};
  double labelXOffset = 0, labelYOffset = 0;
  double width = 0, height = 0;
  double x = 0, y = 0;
  std::function<void()> onPress{};
  std::function<void()> onRelease{};
};

/// A button with normal and pressed faces and an optional label; it handles its own touches.
class Button : public DisplayObject {
 public:
  explicit Button(ButtonDef def);
  Kind kind() const override { return Kind::Button; }
  double width() const override { return def_.width; }
  double height() const override { return def_.height; }
  const ButtonDef& def() const { return def_; }
  const std::string& label() const { return def_.label; }
  void setLabel(std::string l) { def_.label = std::move(l); }
  void setLabelSize(double size) { def_.fontSize = size; }
  void setFaces(std::string normal, std::string over);
  void setOnPress(std::function<void()> f) { def_.onPress = std::move(f); }
  void setOnRelease(std::function<void()> f) { def_.onRelease = std::move(f); }
  /// True while a touch holds the button down over it.
  bool pressed() const { return pressed_; }
  /// The face currently shown.
  const std::string& currentFace() const {
    return pressed_ && !def_.overFile.empty() ? def_.overFile : def_.defaultFile;
  }
  bool handlesTouch() const override { return true; }
  bool handleTouch(const TouchEvent& e, InputRouter& router) override;

 private:
  ButtonDef def_;
  bool pressed_ = false;
  bool tracking_ = false;
};

/// Scroll view definition; the common case is filled in.
struct ScrollViewDef {
  double x = 0, y = 0;
  double width = 0, height = 0;
  double scrollHeight = 0;  // 0: taken from the content's extent
  double friction = 2;      // exponential velocity decay per second
  double maxVelocity = 2;   // content units per ms
  bool scrollEnabled = true;
  bool showScrollBar = false;
  Color background = {0, 0, 0, 0};
};

/// A clipped window over scrolled content; children are placed from its top-left corner.
class ScrollView : public Group {
 public:
  explicit ScrollView(const ScrollViewDef& def) : o_(def) {}
  Kind kind() const override { return Kind::ScrollView; }
  double width() const override { return o_.width; }
  double height() const override { return o_.height; }
  const ScrollViewDef& def() const { return o_; }
  void setScrollEnabled(bool v) { o_.scrollEnabled = v; }
  bool scrollEnabled() const { return o_.scrollEnabled; }
  /// Downward content offset: 0 at the top, negative once scrolled.
  double scrollY() const { return scrollY_; }
  void setScrollY(double y);
  /// Height of the scrolled content.
  double contentHeight() const;
  /// Runs momentum after a fling.
  void update(TimeMs now);

  Affine childFrame() const override;
  bool hitsLocal(Point local) const override;
  bool handlesTouch() const override { return o_.scrollEnabled || hasTouchListener(); }
  bool handleTouch(const TouchEvent& e, InputRouter& router) override;

 private:
  double clampScroll(double y) const;
  ScrollViewDef o_;
  double scrollY_ = 0;
  bool dragging_ = false;
  double dragStartY_ = 0, dragStartScroll_ = 0;
  struct Sample {
    double y;
    TimeMs t;
  };
  std::vector<Sample> samples_;
  double velocity_ = 0;  // units per ms
  std::optional<TimeMs> lastUpdate_;
};

/// Image definition; the common case is filled in.
struct ImageDef {
  std::string file{};
  double width = 0, height = 0;
  double x = 0, y = 0;
};

/// Rectangle definition (transparent by default: a blank tap area).
struct RectDef {
  double width = 0, height = 0;
  double x = 0, y = 0;
  Color color = {0, 0, 0, 0};
};

/// Text definition; the common case is filled in.
struct TextDef {
  std::string text{};
  std::string font{};
  double size = 16;
  Color color = {1, 1, 1, 1};
  double x = 0, y = 0;
  double anchorX = 0.5, anchorY = 0.5;
};

/// Line definition; the common case is filled in.
struct LineDef {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Color color = {1, 1, 1, 1};
  double width = 1;
};

std::shared_ptr<Group> newGroup();
std::shared_ptr<Image> newImage(const ImageDef& def);
std::shared_ptr<Rect> newRect(const RectDef& def);
std::shared_ptr<Text> newText(const TextDef& def);
std::shared_ptr<Line> newLine(const LineDef& def);
std::shared_ptr<Button> newButton(ButtonDef def);
std::shared_ptr<ScrollView> newScrollView(const ScrollViewDef& def);

/// One visible leaf for the state dump.
struct VisibleObject {
  std::string kind;   // "image", "rect", "text", "line", "button"
  std::string text;   // text or button label
  std::string image;  // resolved image path (button: the face shown)
  std::string name;
  double x = 0, y = 0;  // content-space centre
  double width = 0, height = 0;
  double alpha = 1;
  const DisplayObject* object = nullptr;
};

/// Every visible leaf under `root` in draw order (scroll-clipped ones left out).
std::vector<VisibleObject> collectVisible(const Group& root, const ImageResolver* images = nullptr);

/// Lower-case name of a kind, as used in state dumps.
const char* kindName(Kind k);

}  // namespace plat
