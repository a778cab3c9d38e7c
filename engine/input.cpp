/*
 * Finds what lies under a finger and carries each touch to it. A touch goes to the object holding
 * its focus or, without one, to the hit objects in turn until one consumes it; a short, still
 * touch is then offered again as a tap. Per-finger tracks hold the start, travel and focus.
 * Listeners run in the middle of all this and may remove objects, move the focus or cancel
 * touches, so state is pinned or looked up again around the calls.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/exactmath.h"

namespace plat {

namespace {

bool isContainer(Kind k) {
  return k == Kind::Group || k == Kind::Stage;
}

// Walks the tree with the frame, visibility and alpha gathered from the parents. Children are
// visited last to first, so hits come out topmost first.
struct HitWalk {
  Point p;
  std::vector<DisplayObject*> hits;

  void visit(DisplayObject& o, const Affine& parentFrame, bool chainVisible, double alpha) {
    // Disabled input cuts off the whole subtree, while a hidden group is still entered, since a
    // hit-testable object inside it can be hit unseen.
    if (!o.inputEnabled()) return;
    const Affine m = parentFrame * o.localTransform();
    chainVisible = chainVisible && o.visible();
    alpha *= o.alpha();
    const bool eligible = (chainVisible && alpha > 0) || o.isHitTestable();
    const Kind k = o.kind();
    if (isContainer(k) || k == Kind::ScrollView) {
      // A scroll view clips hits to its window.
      if (k == Kind::ScrollView && !o.hitsLocal(m.inverse().apply(p))) return;
      auto& g = static_cast<Group&>(o);
      visitChildren(g, m * g.childFrame(), chainVisible, alpha);
      if (k == Kind::ScrollView && eligible) hits.push_back(&o);
      return;
    }
    if (eligible && o.hitsLocal(m.inverse().apply(p))) hits.push_back(&o);
  }

  void visitChildren(Group& g, const Affine& frame, bool chainVisible, double alpha) {
    const auto& kids = g.children();
    for (size_t i = kids.size(); i-- > 0;) visit(*kids[i], frame, chainVisible, alpha);
  }
};

}  // namespace

std::vector<DisplayObject*> objectsAt(const Group& croot, double x, double y) {
  auto& root = const_cast<Group&>(croot);
  HitWalk walk{{x, y}, {}};
  walk.visitChildren(root, root.contentTransform() * root.childFrame(), root.visibleInTree(),
                     root.effectiveAlpha());

  // Each group is offered the event once all of its hit descendants have had their chance.
  std::unordered_map<const DisplayObject*, int> pending;
  // Counts the hits below each group up to the root, then counts them down. With A and B hit in
  // group G, the count is 2, falls to 1 after A and to 0 after B, giving A, B, G. Groups without a
  // hit descendant get no entry this way.
  for (DisplayObject* h : walk.hits) {
    for (Group* a = h->parent(); a; a = a == &root ? nullptr : a->parent()) ++pending[a];
  }
  std::vector<DisplayObject*> order;
  for (DisplayObject* h : walk.hits) {
    order.push_back(h);
    for (Group* a = h->parent(); a; a = a == &root ? nullptr : a->parent()) {
      if (--pending[a] == 0) order.push_back(a);
    }
  }
  return order;
}

namespace {

// Keeps every offered object alive while listeners run, even if they remove it.
std::vector<std::shared_ptr<DisplayObject>> pin(const std::vector<DisplayObject*>& objs) {
  // Entries match `objs` by index. An object that no shared_ptr owns gives null, and the callers
  // then use the raw pointer.
  std::vector<std::shared_ptr<DisplayObject>> out;
  out.reserve(objs.size());
  for (DisplayObject* o : objs) out.push_back(o->weak_from_this().lock());
  return out;
}

// A view with scrolling disabled is passed over in favour of one further out.
ScrollView* scrollingAncestor(const DisplayObject& o) {
  for (Group* a = o.parent(); a; a = a->parent()) {
    if (a->kind() == Kind::ScrollView) {
      auto* sv = static_cast<ScrollView*>(a);
      if (sv->scrollEnabled()) return sv;
    }
  }
  return nullptr;
}

}  // namespace

void InputRouter::touch(TouchPhase phase, double x, double y, TimeMs time, int id) {
  // A new Began replaces any track left under the id, and with it the old focus.
  if (phase == TouchPhase::Began) tracks_[id] = Track{x, y, time, 0, true, {}};
  auto it = tracks_.find(id);
  // A touch whose Began was not seen still gets a track, but `began` stays false, so it cannot end
  // as a tap.
  if (it == tracks_.end()) it = tracks_.emplace(id, Track{x, y, time, 0, false, {}}).first;
  Track& tr = it->second;
  // The farthest distance counts, not the last: a finger that strays 12 units and returns is no
  // tap.
  tr.travel = std::max(tr.travel, exact::hypot(x - tr.xStart, y - tr.yStart));
  const bool isTap = phase == TouchPhase::Ended && tr.began && tr.travel < kTapSlop &&
                     time - tr.tStart <= kTapMaxMs;
  TouchEvent e{phase, x, y, tr.xStart, tr.yStart, time, id, nullptr};
  DisplayPtr held = tr.focus.lock();

  // A listener may feed in another touch; the saved id makes setFocus(obj) refer to the outer
  // touch again afterwards.
  const int outer = current_;
  current_ = id;
  if (const auto modal = liveModal(); held && modal && !held->isUnder(*modal)) {
    // A sheet opened over the holder while the finger was down: the rest of it is the sheet's.
    tr.focus.reset();
    TouchEvent cancel = e;
    cancel.phase = TouchPhase::Cancelled;
    deliver(*held, cancel);
    held.reset();
  }
  if (held && held->isUnder(stage_) && held->inputEnabledInTree()) {
    if (phase != TouchPhase::Moved || !passToScrollView(held, e)) deliver(*held, e);
  } else {
    // The cancel above ran listeners that may have dropped the track, so `tr` is not used here.
    if (auto f = tracks_.find(id); f != tracks_.end()) f->second.focus.reset();
    deliverByHit(e);
  }
  current_ = outer;

  // Erased before the tap goes out, so tap listeners find this touch no longer down. The tap
  // follows whether or not the touch itself was consumed.
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) tracks_.erase(id);
  if (isTap) tap(x, y, time);
}

bool InputRouter::deliver(DisplayObject& o, TouchEvent& e) {
  e.target = &o;
  return o.handleTouch(e, *this);
}

// A layer taken off the stage stops restricting input, and does so again if it is put back while
// still set.
std::shared_ptr<Group> InputRouter::liveModal() const {
  auto modal = modal_.lock();
  return modal && modal->isUnder(stage_) ? modal : nullptr;
}

// Consuming an event here does not set the focus; without a setFocus call the next event is
// hit-tested afresh.
void InputRouter::deliverByHit(TouchEvent& e) {
  const auto modal = liveModal();
  const auto raw = objectsAt(modal ? static_cast<Group&>(*modal) : stage_, e.x, e.y);
  const auto offered = pin(raw);
  for (size_t i = 0; i < raw.size(); ++i) {
    DisplayObject* o = offered[i] ? offered[i].get() : raw[i];
    // An earlier listener may have removed this one.
    if (!o->isUnder(stage_) || !o->handlesTouch()) continue;
    if (deliver(*o, e)) return;
  }
}

bool InputRouter::passToScrollView(const DisplayPtr& holder, TouchEvent& e) {
  // Only vertical travel counts: from y 100, a move to 110 stays with the holder and one to 111
  // passes to the view.
  if (holder->kind() == Kind::ScrollView || std::abs(e.y - e.yStart) <= kScrollSlop) return false;
  ScrollView* sv = scrollingAncestor(*holder);
  if (!sv) return false;
  // Held from here on, since the holder's cancel may run a listener that removes the view.
  auto view = std::static_pointer_cast<ScrollView>(sv->shared_from_this());
  TouchEvent cancel = e;
  cancel.phase = TouchPhase::Cancelled;
  deliver(*holder, cancel);
  setFocus(view, e.id);
  // The view gets a Began at the touch's true start before the move, so it sees a whole gesture.
  TouchEvent began = e;
  began.phase = TouchPhase::Began;
  began.x = e.xStart;
  began.y = e.yStart;
  deliver(*view, began);
  deliver(*view, e);
  return true;
}

void InputRouter::tap(double x, double y, TimeMs time) {
  int count = 1;
  // Each tap is compared with the one before, not the first: taps at 0, 300 and 600 ms on one spot
  // count 1, 2, 3.
  if (lastTap_ && time - lastTap_->time <= kMultiTapMs &&
      exact::hypot(x - lastTap_->x, y - lastTap_->y) <= kMultiTapDistance) {
    count = lastTap_->count + 1;
  }
  lastTap_ = LastTap{x, y, time, count};
  const auto modal = liveModal();
  const auto raw = objectsAt(modal ? static_cast<Group&>(*modal) : stage_, x, y);
  const auto offered = pin(raw);
  TapEvent t{x, y, count, time, nullptr};
  for (size_t i = 0; i < raw.size(); ++i) {
    DisplayObject* o = offered[i] ? offered[i].get() : raw[i];
    if (!o->isUnder(stage_) || !o->hasTapListener()) continue;
    t.target = o;
    if (o->handleTap(t)) return;
  }
}

void InputRouter::setFocus(const DisplayPtr& obj) {
  setFocus(obj, current_);
}

void InputRouter::setFocus(const DisplayPtr& obj, int id) {
  auto it = tracks_.find(id);
  if (it == tracks_.end()) return;  // no such touch in progress
  it->second.focus = obj;
}

DisplayPtr InputRouter::focus(int id) const {
  auto it = tracks_.find(id);
  if (it == tracks_.end()) return nullptr;
  DisplayPtr f = it->second.focus.lock();
  return f && f->isUnder(stage_) ? f : nullptr;
}

void InputRouter::cancelAll(TimeMs time) {
  // The tracks are moved out first, so listeners may begin new touches without disturbing the
  // loop.
  auto tracks = std::move(tracks_);
  tracks_.clear();
  for (auto& [id, tr] : tracks) {
    DisplayPtr f = tr.focus.lock();
    if (!f || !f->isUnder(stage_)) continue;
    // Tracks keep no last position, so the cancel carries the start point.
    TouchEvent e{
        TouchPhase::Cancelled, tr.xStart, tr.yStart, tr.xStart, tr.yStart, time, id, nullptr};
    deliver(*f, e);
  }
}

std::vector<DisplayPtr> findTappable(const Group& root, const std::string& label) {
  std::vector<DisplayPtr> found;
  auto consider = [&](const DisplayObject& o) {
    const Bounds box = o.localBox();
    const Point c = o.localToContent((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
    // The first object that takes touches or taps settles the matter; anything below it is
    // covered.
    for (DisplayObject* x : objectsAt(root, c.x, c.y)) {
      if (!x->handlesTouch() && !x->hasTapListener()) continue;
      // A button must itself take the tap; a text may sit on whatever takes it.
      if (o.kind() == Kind::Text || x == &o) {
        if (auto p = const_cast<DisplayObject&>(o).weak_from_this().lock()) found.push_back(p);
      }
      return;
    }
  };
  struct Walk {
    const std::string& label;
    const std::function<void(const DisplayObject&)>& consider;
    void visit(const DisplayObject& o) {
      if (!o.visible()) return;
      const Kind k = o.kind();
      if (isContainer(k) || k == Kind::ScrollView) {
        const auto& kids = static_cast<const Group&>(o).children();
        for (size_t i = kids.size(); i-- > 0;) visit(*kids[i]);
        return;
      }
      if ((k == Kind::Button && static_cast<const Button&>(o).label() == label) ||
          (k == Kind::Text && static_cast<const Text&>(o).text() == label)) {
        consider(o);
      }
    }
  };
  if (!root.visibleInTree()) return found;
  const std::function<void(const DisplayObject&)> fn = consider;
  Walk{label, fn}.visit(root);
  return found;
}

}  // namespace plat
