/*
 * Keeps a tree of display objects and answers where each one lies, whether it is shown and how it
 * reacts to touches. Positions are relative to the parent; transforms, bounds, visibility and
 * alpha are worked out on demand by walking up to the root or down through the children. Groups
 * hold their children by shared pointer, while the link to the parent is a plain pointer that
 * inserting, removing, clearing and destroying a group keep in step. Touches drive buttons and
 * scroll views, and Stage::update then carries on the flings of released lists.
 */
#include "engine/display.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/exactmath.h"
#include "engine/fonts.h"
#include "engine/images.h"
#include "engine/input.h"

namespace plat {

// ---- Affine ---------------------------------------------------------------------------------

Affine Affine::operator*(const Affine& o) const {
  // The product applies o first and this second. Translating by (10, 0) times a turn of 90 degrees
  // takes (1, 0) to (0, 1) and then to (10, 1); the other order would give about (0, 11).
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine Affine::inverse() const {
  const double det = a * d - b * c;
  // A transform that flattens the plane has no inverse; the all-zero result sends every point to
  // (0, 0) instead of dividing by zero.
  if (det == 0) return {0, 0, 0, 0, 0, 0};
  Affine r{d / det, -b / det, -c / det, a / det, 0, 0};
  // The offset is the old one taken through the already inverted linear part and negated, so r.a
  // to r.d must be set first. For a plain shift by (10, 5) this gives (-10, -5).
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

Affine Affine::rotateDeg(double deg) {
  if (deg == 0) return {};
  const double rad = deg * std::numbers::pi / 180;
  const double cs = exact::cos(rad), sn = exact::sin(rad);
  // y points down, so this turns clockwise on screen.
  return {cs, sn, -sn, cs, 0, 0};
}

namespace {

void grow(Bounds& acc, bool& any, Point p) {
  // The first point replaces whatever acc held, so the initial value of the box never counts as
  // part of the result.
  if (!any) {
    acc = {p.x, p.y, p.x, p.y};
    any = true;
    return;
  }
  acc.xMin = std::min(acc.xMin, p.x);
  acc.yMin = std::min(acc.yMin, p.y);
  acc.xMax = std::max(acc.xMax, p.x);
  acc.yMax = std::max(acc.yMax, p.y);
}

// All four corners are needed, since under a rotation any of them can be the outermost. A 10 by 10
// box centred on the origin and turned by 45 degrees reaches about 7.07 each way, not 5.
void growBox(Bounds& acc, bool& any, const Affine& m, const Bounds& box) {
  grow(acc, any, m.apply({box.xMin, box.yMin}));
  grow(acc, any, m.apply({box.xMax, box.yMin}));
  grow(acc, any, m.apply({box.xMin, box.yMax}));
  grow(acc, any, m.apply({box.xMax, box.yMax}));
}

// Scroll views are left out although they hold children too: bounds must stop at their window.
// Code that has to descend into them tests for Kind::ScrollView as well.
bool isContainer(Kind k) {
  return k == Kind::Group || k == Kind::Stage;
}

// Bounds of `o` drawn with local-to-target transform `m`.
void boundsUnder(const DisplayObject& o, const Affine& m, Bounds& acc, bool& any) {
  if (isContainer(o.kind())) {
    // A group adds no box of its own, so an empty one leaves any untouched. Hidden children do
    // count, as visibility is not looked at here.
    const auto& g = static_cast<const Group&>(o);
    const Affine frame = m * g.childFrame();
    for (const auto& c : g.children()) boundsUnder(*c, frame * c->localTransform(), acc, any);
    return;
  }
  // A scroll view shows only its window.
  growBox(acc, any, m, o.localBox());
}

}  // namespace

// ---- DisplayObject --------------------------------------------------------------------------

void DisplayObject::moved() {
  if (moveHook_) {
    // Called through a copy, so the hook may replace or clear moveHook_ while it runs.
    auto hook = moveHook_;
    hook(*this);
  }
}

void DisplayObject::setX(double x) {
  x_ = x;
  moved();
}

void DisplayObject::setY(double y) {
  y_ = y;
  moved();
}

// Calls the hook once with both coordinates in place; setX followed by setY would call it twice,
// the first time with a half-changed position.
void DisplayObject::setPosition(double x, double y) {
  x_ = x;
  y_ = y;
  moved();
}

void DisplayObject::setRotation(double deg) {
  rotation_ = deg;
  moved();
}

// Leaves out the move hook; the factories and the Button constructor set the starting pose this
// way.
void DisplayObject::setPoseSilently(double x, double y, double deg) {
  x_ = x;
  y_ = y;
  rotation_ = deg;
}

void DisplayObject::toFront() {
  if (!parent_) return;
  auto& v = parent_->children_;
  auto it = std::find_if(v.begin(), v.end(), [&](const DisplayPtr& p) { return p.get() == this; });
  // Shifts the later siblings down by one and keeps their order: with A B C, bringing A to the
  // front gives B C A.
  if (it != v.end()) std::rotate(it, it + 1, v.end());
}

void DisplayObject::toBack() {
  if (!parent_) return;
  auto& v = parent_->children_;
  auto it = std::find_if(v.begin(), v.end(), [&](const DisplayPtr& p) { return p.get() == this; });
  // The mirror image of toFront: with A B C, sending C to the back gives C A B.
  if (it != v.end()) std::rotate(v.begin(), it, it + 1);
}

void DisplayObject::removeSelf() {
  // The parent may hold the last reference, so this object can be gone when the call returns;
  // nothing here may touch it afterwards.
  if (parent_) parent_->remove(*this);
}

// An object counts as being under itself, which is how insertAt also refuses to put a group into
// itself.
bool DisplayObject::isUnder(const DisplayObject& root) const {
  for (const DisplayObject* o = this; o; o = o->parent_) {
    if (o == &root) return true;
  }
  return false;
}

Affine DisplayObject::localTransform() const {
  // Turns about the object's own origin first and then shifts, so the rotation does not swing the
  // position around the parent's origin.
  return Affine::translate(x_, y_) * Affine::rotateDeg(rotation_);
}

Affine DisplayObject::contentTransform() const {
  Affine m = localTransform();
  // Each ancestor is put in front, with its childFrame between its own transform and the child's;
  // that is where a scroll view's offset enters.
  for (const Group* p = parent_; p; p = p->parent_) m = p->localTransform() * p->childFrame() * m;
  return m;
}

Point DisplayObject::localToContent(double lx, double ly) const {
  return contentTransform().apply({lx, ly});
}

Point DisplayObject::contentToLocal(double cx, double cy) const {
  return contentTransform().inverse().apply({cx, cy});
}

Bounds DisplayObject::contentBounds() const {
  Bounds b;
  bool any = false;
  boundsUnder(*this, contentTransform(), b, any);
  // With nothing to measure, as in an empty group, the result is a box of no size at the object's
  // origin.
  if (!any) {
    const Point p = localToContent(0, 0);
    b = {p.x, p.y, p.x, p.y};
  }
  return b;
}

bool DisplayObject::inputEnabledInTree() const {
  for (const DisplayObject* o = this; o; o = o->parent_) {
    if (!o->inputEnabled_) return false;
  }
  return true;
}

bool DisplayObject::visibleInTree() const {
  for (const DisplayObject* o = this; o; o = o->parent_) {
    if (!o->visible_) return false;
  }
  return true;
}

// Multiplies along the chain: 0.5 inside a group of 0.5 gives 0.25. The visible flags play no
// part.
double DisplayObject::effectiveAlpha() const {
  double a = 1;
  for (const DisplayObject* o = this; o; o = o->parent_) a *= o->alpha_;
  return a;
}

bool DisplayObject::handleTouch(const TouchEvent& e, InputRouter&) {
  if (!touchListener_) return false;
  auto listener = touchListener_;  // the listener may replace or clear itself
  return listener(e);
}

bool DisplayObject::handleTap(const TapEvent& e) {
  if (!tapListener_) return false;
  auto listener = tapListener_;
  return listener(e);
}

Bounds DisplayObject::localBox() const {
  const double w = width(), h = height();
  // The anchor is the fraction of the size that lies before the origin: a width of 100 with
  // anchorX 0.5 spans -50 to 50, with 0 it spans 0 to 100.
  return {-anchorX_ * w, -anchorY_ * h, (1 - anchorX_) * w, (1 - anchorY_) * h};
}

bool DisplayObject::hitsLocal(Point p) const {
  const Bounds b = localBox();
  // An object without area is never hit; otherwise the edges belong to it.
  return b.width() > 0 && b.height() > 0 && p.x >= b.xMin && p.x <= b.xMax && p.y >= b.yMin &&
         p.y <= b.yMax;
}

// ---- Group, Stage ---------------------------------------------------------------------------

Group::~Group() {
  // Children can outlive the group through other shared pointers and must not keep a pointer to
  // it.
  for (auto& c : children_) c->parent_ = nullptr;
}

void Group::insertAt(size_t index, DisplayPtr child) {
  if (!child) throw std::logic_error("Group::insert: null child");
  if (isUnder(*child)) throw std::logic_error("Group::insert: a group cannot hold its ancestor");
  if (child->parent_ == this) {
    auto it = std::find(children_.begin(), children_.end(), child);
    const size_t old = size_t(it - children_.begin());
    children_.erase(it);
    // The index refers to the list before the child was taken out. Moving A to 2 in A B C erases
    // A, lowers the index to 1 and gives B A C, still just before C.
    if (index > old) --index;
  } else if (child->parent_) {
    child->parent_->remove(*child);
  }
  // An index past the end appends.
  index = std::min(index, children_.size());
  child->parent_ = this;
  children_.insert(children_.begin() + long(index), std::move(child));
}

void Group::remove(const DisplayObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const DisplayPtr& p) { return p.get() == &child; });
  if (it == children_.end()) return;
  DisplayPtr keep = *it;  // the caller may hold the last other reference
  keep->parent_ = nullptr;
  children_.erase(it);
}

void Group::clear() {
  auto old = std::move(children_);
  // The list is empty before the old children lose their parent and, at the end of the call,
  // possibly their last reference.
  children_.clear();
  for (auto& c : old) c->parent_ = nullptr;
}

namespace {

void updateTree(DisplayObject& o, TimeMs now) {
  if (o.kind() == Kind::ScrollView) static_cast<ScrollView&>(o).update(now);
  // Walked in place, not over a copy of each group's children made every frame: a list's
  // update only moves its scroll and calls out to nothing, so the tree keeps its shape.
  if (isContainer(o.kind()) || o.kind() == Kind::ScrollView) {
    for (const auto& c : static_cast<Group&>(o).children()) updateTree(*c, now);
  }
}

}  // namespace

// Expects the same clock as the touch events, because a scroll view measures its first fling step
// from the time of the release.
void Stage::update(TimeMs now) {
  updateTree(*this, now);
}

// ---- Text -----------------------------------------------------------------------------------

void Text::setText(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  measured_.reset();
}

void Text::setFont(std::string f) {
  if (f == font_) return;
  font_ = std::move(f);
  measured_.reset();
}

void Text::setSize(double s) {
  if (s == size_) return;
  size_ = s;
  measured_.reset();
}

Point Text::measure() const {
  const FontLibrary* fonts = nullptr;
  const DisplayObject* top = this;
  while (top->parent()) top = top->parent();
  if (top->kind() == Kind::Stage) fonts = static_cast<const Stage*>(top)->fonts();
  // The size is only valid for the library it was measured with; moving the text to a stage with
  // another one measures it again.
  if (measured_ && measuredWith_ == fonts) return *measured_;
  if (fonts) {
    const TextSize s = fonts->measure(font_, size_, text_);
    measured_ = Point{s.w, s.h};
    measuredWith_ = fonts;
    return *measured_;
  }
  // Off the stage, or without a font library (pure logic tests), a rough estimate keeps
  // layouts sane; it is not kept.
  size_t glyphs = 0;
  // Counts UTF-8 characters by skipping continuation bytes: 球. is four bytes but two glyphs, so at
  // size 20 the estimate is 22 wide and 24 high.
  for (unsigned char ch : text_) glyphs += (ch & 0xC0) != 0x80;
  return Point{0.55 * size_ * double(glyphs), 1.2 * size_};
}

double Text::width() const {
  return measure().x;
}

double Text::height() const {
  return measure().y;
}

// ---- Line -----------------------------------------------------------------------------------

double Line::width() const {
  // The plain distance between the end points; the stroke is added only in localBox.
  return std::abs(b_.x - a_.x);
}
double Line::height() const {
  return std::abs(b_.y - a_.y);
}

Bounds Line::localBox() const {
  const double h = strokeWidth_ / 2;
  return {std::min(a_.x, b_.x) - h, std::min(a_.y, b_.y) - h, std::max(a_.x, b_.x) + h,
          std::max(a_.y, b_.y) + h};
}

bool Line::hitsLocal(Point p) const {
  const double dx = b_.x - a_.x, dy = b_.y - a_.y;
  const double len2 = dx * dx + dy * dy;
  // The position along the segment of the point nearest to p, 0 at one end and 1 at the other; a
  // line of no length is treated as a dot. Clamping keeps it between the ends.
  double t = len2 > 0 ? ((p.x - a_.x) * dx + (p.y - a_.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a_.x + t * dx - p.x, ey = a_.y + t * dy - p.y;
  // Half a unit beyond the stroke still counts. On a line from (0, 0) to (10, 0) of width 2 the
  // reach is 1.5, so (11, 0) hits and (12, 0) misses.
  const double reach = strokeWidth_ / 2 + 0.5;
  return ex * ex + ey * ey <= reach * reach;
}

// ---- Button ---------------------------------------------------------------------------------

Button::Button(ButtonDef def) : def_(std::move(def)) {
  // Reads def_, as the parameter has already been moved from.
  setPoseSilently(def_.x, def_.y, 0);
}

void Button::setFaces(std::string normal, std::string over) {
  def_.defaultFile = std::move(normal);
  def_.overFile = std::move(over);
}

bool Button::handleTouch(const TouchEvent& e, InputRouter& router) {
  // Callbacks may remove the button or replace themselves; hold both.
  auto self = shared_from_this();
  switch (e.phase) {
    case TouchPhase::Began: {
      // tracking_ says that a touch began here and is still running; pressed_ says whether the
      // finger is over the button at the moment.
      tracking_ = true;
      pressed_ = true;
      router.setFocus(self);
      if (def_.onPress) {
        auto f = def_.onPress;
        f();
      }
      return true;
    }
    case TouchPhase::Moved:
      if (!tracking_) return false;
      // Sliding off lets the button up and sliding back presses it again, without calling onPress
      // a second time.
      pressed_ = hitsLocal(contentToLocal(e.x, e.y));
      return true;
    case TouchPhase::Ended: {
      if (!tracking_) return false;
      // Both flags fall before onRelease runs, so the callback finds the button already at rest.
      tracking_ = false;
      pressed_ = false;
      if (hitsLocal(contentToLocal(e.x, e.y)) && def_.onRelease) {
        auto f = def_.onRelease;
        f();
      }
      return true;
    }
    // Ends the press like a release, but onRelease is not called.
    case TouchPhase::Cancelled:
      if (!tracking_) return false;
      tracking_ = false;
      pressed_ = false;
      return true;
  }
  return false;
}

// ---- ScrollView -----------------------------------------------------------------------------

Affine ScrollView::childFrame() const {
  // Children are placed from the window's top left corner. With anchorY 0.5, height 200 and a
  // scroll of -30 they shift by -130.
  return Affine::translate(-anchorX() * width(), -anchorY() * height() + scrollY_);
}

bool ScrollView::hitsLocal(Point p) const {
  return DisplayObject::hitsLocal(p);
}

double ScrollView::contentHeight() const {
  if (o_.scrollHeight > 0) return o_.scrollHeight;
  Bounds b;
  bool any = false;
  // Measured without childFrame, so the height does not change with the scroll position.
  for (const auto& c : children()) boundsUnder(*c, c->localTransform(), b, any);
  return any ? std::max(0.0, b.yMax) : 0;
}

double ScrollView::clampScroll(double y) const {
  // The scroll runs from 0 at the top down to a negative end: a window of 200 over 500 of content
  // allows -300 to 0, while content shorter than the window allows only 0.
  const double lowest = std::min(0.0, height() - contentHeight());
  return std::clamp(y, lowest, 0.0);
}

void ScrollView::setScrollY(double y) {
  scrollY_ = clampScroll(y);
}

void ScrollView::update(TimeMs now) {
  const TimeMs last = lastUpdate_.value_or(now);
  // Noted even when idle or dragging, so a later fling does not start with a long stretch of old
  // time.
  lastUpdate_ = now;
  const double dt = now - last;
  if (dragging_ || velocity_ == 0 || dt <= 0) return;
  const double k = o_.friction / 1000;  // per ms
  double dy;
  if (k > 0) {
    const double decay = exact::exp(-k * dt);
    // The exact distance under exponential slowing, so the frame rate does not alter the path.
    // With friction 2 and speed 1, a step of 500 ms moves about 316 and leaves a speed of about
    // 0.37.
    dy = velocity_ * (1 - decay) / k;
    velocity_ *= decay;
  } else {
    // Without friction the formula above would divide by zero.
    dy = velocity_ * dt;
  }
  const double want = scrollY_ + dy;
  scrollY_ = clampScroll(want);
  // No bounce: reaching an end stops the fling.
  if (scrollY_ != want || std::abs(velocity_) < 0.005) velocity_ = 0;
}

bool ScrollView::handleTouch(const TouchEvent& e, InputRouter& router) {
  if (!o_.scrollEnabled) return DisplayObject::handleTouch(e, router);
  constexpr TimeMs kWindow = 100;  // fling speed is taken over the last 100 ms of the drag
  switch (e.phase) {
    case TouchPhase::Began:
      dragging_ = true;
      dragStartY_ = e.y;
      dragStartScroll_ = scrollY_;
      // Touching a list stops its fling.
      velocity_ = 0;
      samples_.assign(1, {e.y, e.time});
      router.setFocus(shared_from_this());
      return true;
    case TouchPhase::Moved:
      if (!dragging_) return false;
      // Worked out from the start of the drag rather than step by step, so after pulling past an
      // end the content moves again only once the finger is back where that end was reached.
      setScrollY(dragStartScroll_ + e.y - dragStartY_);
      samples_.push_back({e.y, e.time});
      // Keeps at least two samples, so old ones can remain; the release checks their age again.
      while (samples_.size() > 2 && samples_.front().t < e.time - kWindow) {
        samples_.erase(samples_.begin());
      }
      return true;
    case TouchPhase::Ended: {
      if (!dragging_) return false;
      dragging_ = false;
      setScrollY(dragStartScroll_ + e.y - dragStartY_);
      velocity_ = 0;
      for (const Sample& s : samples_) {
        // Takes the oldest sample inside the window that is earlier than the release. From y 300
        // at 1000 ms to y 250 at 1050 ms gives -1 per ms; a finger that rested longer than the
        // window finds none and starts no fling.
        if (s.t >= e.time - kWindow && e.time > s.t) {
          velocity_ = (e.y - s.y) / (e.time - s.t);
          break;
        }
      }
      velocity_ = std::clamp(velocity_, -o_.maxVelocity, o_.maxVelocity);
      // Makes the first step of the fling cover only the time since the release.
      lastUpdate_ = e.time;
      samples_.clear();
      return true;
    }
    case TouchPhase::Cancelled:
      dragging_ = false;
      velocity_ = 0;
      samples_.clear();
      return true;
  }
  return false;
}

// ---- factories ------------------------------------------------------------------------------

std::shared_ptr<Group> newGroup() {
  return std::make_shared<Group>();
}

std::shared_ptr<Image> newImage(const ImageDef& def) {
  auto o = std::make_shared<Image>(def.file, def.width, def.height);
  o->setPoseSilently(def.x, def.y, 0);
  return o;
}

std::shared_ptr<Rect> newRect(const RectDef& def) {
  auto o = std::make_shared<Rect>(def.width, def.height, def.color);
  o->setPoseSilently(def.x, def.y, 0);
  return o;
}

std::shared_ptr<Text> newText(const TextDef& def) {
  auto o = std::make_shared<Text>(def.text, def.font, def.size, def.color);
  o->setPoseSilently(def.x, def.y, 0);
  o->setAnchor(def.anchorX, def.anchorY);
  return o;
}

std::shared_ptr<Line> newLine(const LineDef& def) {
  // The end points carry the position, so the object itself gets no pose here.
  return std::make_shared<Line>(Point{def.x1, def.y1}, Point{def.x2, def.y2}, def.color, def.width);
}

std::shared_ptr<Button> newButton(ButtonDef def) {
  return std::make_shared<Button>(std::move(def));
}

std::shared_ptr<ScrollView> newScrollView(const ScrollViewDef& def) {
  auto o = std::make_shared<ScrollView>(def);
  o->setPoseSilently(def.x, def.y, 0);
  return o;
}

// ---- state dump -----------------------------------------------------------------------------

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Group:
      return "group";
    case Kind::Stage:
      return "stage";
    case Kind::Image:
      return "image";
    case Kind::Rect:
      return "rect";
    case Kind::Text:
      return "text";
    case Kind::Line:
      return "line";
    case Kind::Button:
      return "button";
    case Kind::ScrollView:
      return "scrollview";
    case Kind::Spokes:
      return "spokes";
  }
  return "?";
}

namespace {

bool overlaps(const Bounds& a, const Bounds& b) {
  // Strict comparisons: boxes that merely share an edge do not overlap.
  return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
}

Bounds intersect(const Bounds& a, const Bounds& b) {
  return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax),
          std::min(a.yMax, b.yMax)};
}

struct Collector {
  const ImageResolver* images;
  std::vector<VisibleObject> out;

  // Expects m to lead from o's own coordinates to content and alpha to be the product of the
  // ancestors' alphas; clip is the window of the scroll views passed so far, if there were any.
  void visit(const DisplayObject& o, const Affine& m, double alpha,
             const std::optional<Bounds>& clip) {
    // Hides the whole subtree. An object with alpha 0 is still listed.
    if (!o.visible()) return;
    alpha *= o.alpha();
    const Kind k = o.kind();
    if (isContainer(k) || k == Kind::ScrollView) {
      std::optional<Bounds> inner = clip;
      if (k == Kind::ScrollView) {
        Bounds w;
        bool any = false;
        growBox(w, any, m, o.localBox());
        // Nested lists narrow the window to the part they share.
        inner = clip ? intersect(*clip, w) : w;
      }
      const auto& g = static_cast<const Group&>(o);
      const Affine frame = m * g.childFrame();
      for (const auto& c : g.children()) visit(*c, frame * c->localTransform(), alpha, inner);
      return;
    }
    const Bounds box = o.localBox();
    if (clip) {
      Bounds b;
      bool any = false;
      growBox(b, any, m, box);
      // Drops only what lies wholly outside; a partly covered object is reported with its full
      // size.
      if (!overlaps(b, *clip)) return;
    }
    VisibleObject v;
    v.kind = kindName(k);
    v.name = o.name();
    // Transforms the centre of the box, so the anchor does not matter and the point stays right
    // under rotation. Width and height below remain the unrotated ones.
    const Point c = m.apply({(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2});
    v.x = c.x;
    v.y = c.y;
    v.width = o.width();
    v.height = o.height();
    v.alpha = alpha;
    // A plain pointer that does not keep the object alive.
    v.object = &o;
    auto resolved = [&](const std::string& f) { return images ? images->resolve(f) : f; };
    if (k == Kind::Text) v.text = static_cast<const Text&>(o).text();
    if (k == Kind::Image) v.image = resolved(static_cast<const Image&>(o).file());
    if (k == Kind::Button) {
      const auto& b = static_cast<const Button&>(o);
      v.text = b.label();
      v.image = resolved(b.currentFace());
    }
    out.push_back(std::move(v));
  }
};

}  // namespace

std::vector<VisibleObject> collectVisible(const Group& root, const ImageResolver* images) {
  Collector c{images, {}};
  const Group* up = root.parent();
  if (up && !up->visibleInTree()) return {};
  // The ancestors' alpha goes in as the starting value, while the root's own alpha and visibility
  // are applied by visit, so neither counts twice.
  c.visit(root, root.contentTransform(), up ? up->effectiveAlpha() : 1, std::nullopt);
  // Being a member, out would be copied without the move.
  return std::move(c.out);
}

}  // namespace plat
