/*
 * Drives the display tree through its public calls and checks what comes out: which object a touch
 * or tap reaches, how lists scroll, where nested objects land, which image file a scale picks and
 * how wide a text measures. The input tests share a fixture that feeds made-up touches, with
 * explicit positions and times, to a router over a 320 by 480 stage; listeners write to a log, and
 * the order in that log is the order of dispatch. Time moves only through the values passed in, so
 * no test here waits.
 */
#include "engine/display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/fonts.h"
#include "engine/images.h"
#include "engine/input.h"
#include "platform/media/fonts.h"

namespace plat {
namespace {

using TP = TouchPhase;

// A stage with an input router and a log of which named object saw which event.
class InputFixture : public ::testing::Test {
 protected:
  // The stage is declared before the router built on it, so it is made first and destroyed last.
  Stage stage{320, 480};
  InputRouter input{stage};
  std::vector<std::string> log;

  // Makes a rectangle that logs its name at each touch event it is offered; consume is the answer
  // its listener gives the router. The position is the centre, since the anchor is left alone:
  // 100, 100 with size 50 covers 75 to 125 both ways. Later calls land in front of earlier ones in
  // the same parent.
  std::shared_ptr<Rect> area(const std::string& name, double x, double y, double w, double h,
                             bool consume = true, Group* parent = nullptr) {
    auto r = newRect({.width = w, .height = h, .x = x, .y = y, .color = {1, 1, 1, 1}});
    r->setName(name);
    r->setTouchListener([this, name, consume](const TouchEvent&) {
      log.push_back(name);
      return consume;
    });
    (parent ? *parent : static_cast<Group&>(stage)).insert(r);
    return r;
  }

  // The comma goes before every name but the first, so top and bottom give "top,bottom" and an
  // empty log gives an empty string.
  std::string joined() const {
    std::string s;
    for (const auto& l : log) s += (s.empty() ? "" : ",") + l;
    return s;
  }
};

TEST_F(InputFixture, TopmostConsumerWinsAndUnconsumedFallsThrough) {
  area("bottom", 100, 100, 100, 100);
  auto top = area("top", 100, 100, 50, 50, /*consume=*/false);
  input.touch(TP::Began, 100, 100, 0);
  EXPECT_EQ(joined(), "top,bottom") << "a touch the top object does not consume goes below";

  log.clear();
  top->setTouchListener([this](const TouchEvent&) {
    log.push_back("top");
    return true;
  });
  // The last argument is the touch's id. A new one is used for each press because none of the
  // earlier touches has ended.
  input.touch(TP::Began, 100, 100, 10, 1);
  EXPECT_EQ(joined(), "top") << "a consumed touch stops at the top object";

  log.clear();
  // Top covers 75 to 125 and bottom 50 to 150, so 140 lies in bottom alone.
  input.touch(TP::Began, 140, 140, 20, 2);
  EXPECT_EQ(joined(), "bottom") << "outside the top object only the bottom one is hit";
}

TEST_F(InputFixture, GroupIsOfferedAfterItsHitChildren) {
  area("below", 100, 100, 200, 200, false);
  auto layer = stage.insert(newGroup());
  // The shift of 50 puts the child at 50, 100 onto content point 100, 100, where the other two
  // areas are hit as well.
  layer->setPosition(50, 0);
  area("inLayer", 50, 100, 40, 40, false, layer.get());
  auto above = area("above", 100, 100, 10, 10, false);
  layer->setTouchListener([this](const TouchEvent&) {
    log.push_back("layer");
    return false;
  });
  input.touch(TP::Began, 100, 100, 0);
  // No listener consumes, so the log holds the whole route, front to back: the area inserted after
  // the group, then the group's child, the group itself, and last the area behind it.
  EXPECT_EQ(joined(), "above,inLayer,layer,below");
}

// One object's settings, those of the group that holds it, and whether a touch at its centre
// should reach it.
struct HitCase {
  const char* what;
  bool visible;
  double alpha;
  bool hitTestable;
  bool parentVisible;
  double parentAlpha;
  bool hit;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HitCase& c, std::ostream* os) {
  *os << c.what;
}

class HitTestability : public InputFixture, public ::testing::WithParamInterface<HitCase> {};

// The object consumes and is alone on the stage, so a log that is not empty means its own listener
// ran.
TEST_P(HitTestability, FollowsVisibilityAlphaAndFlag) {
  const HitCase& c = GetParam();
  auto g = stage.insert(newGroup());
  g->setVisible(c.parentVisible);
  g->setAlpha(c.parentAlpha);
  auto r = area("r", 10, 10, 20, 20, true, g.get());
  r->setVisible(c.visible);
  r->setAlpha(c.alpha);
  r->setHitTestable(c.hitTestable);
  input.touch(TP::Began, 10, 10, 0);
  EXPECT_EQ(!log.empty(), c.hit) << c.what << ": expected " << (c.hit ? "a hit" : "no hit");
}

// The hit-testable flag makes up for the object's own hidden or fully transparent state; the
// parent cases leave it off. Only an alpha of exactly 0 blocks a hit, as 0.01 still takes one.
INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestability,
    ::testing::Values(HitCase{"plain", true, 1, false, true, 1, true},
                      HitCase{"hidden", false, 1, false, true, 1, false},
                      HitCase{"transparent", true, 0, false, true, 1, false},
                      HitCase{"hidden but hit-testable", false, 1, true, true, 1, true},
                      HitCase{"transparent but hit-testable", true, 0, true, true, 1, true},
                      HitCase{"parent hidden", true, 1, false, false, 1, false},
                      HitCase{"parent transparent", true, 1, false, true, 0, false},
                      HitCase{"faint", true, 0.01, false, true, 1, true}));

TEST_F(InputFixture, FocusKeepsTheTouchUntilItEnds) {
  auto holder = area("holder", 50, 50, 20, 20);
  area("other", 200, 200, 100, 100);
  // The listener holds a raw pointer to its own object, since a shared one would make the object
  // own itself and never be freed. shared_from_this turns it back into an owner for setFocus.
  holder->setTouchListener([this, h = holder.get()](const TouchEvent& e) {
    log.push_back("holder");
    if (e.phase == TP::Began) input.setFocus(h->shared_from_this());
    return true;
  });
  input.touch(TP::Began, 50, 50, 0);
  // Point 200, 200 lies inside "other", so without focus the move and the end would be logged
  // there.
  input.touch(TP::Moved, 200, 200, 10);
  input.touch(TP::Ended, 200, 200, 20);
  EXPECT_EQ(joined(), "holder,holder,holder") << "moves off the holder still reach it";
  EXPECT_EQ(input.focus(), nullptr) << "focus ends with the touch";

  log.clear();
  input.touch(TP::Began, 200, 200, 30);
  EXPECT_EQ(joined(), "other") << "the next touch is routed by hit again";
}

TEST_F(InputFixture, RemovedOrDestroyedFocusIsDroppedSafely) {
  area("under", 50, 50, 100, 100);
  auto holder = area("holder", 50, 50, 20, 20);
  holder->setTouchListener([this, h = holder.get()](const TouchEvent& e) {
    log.push_back("holder");
    if (e.phase == TP::Began) input.setFocus(h->shared_from_this());
    return true;
  });
  input.touch(TP::Began, 50, 50, 0);
  // The test still owns the holder here, so this part is about an object that has left the stage
  // but is alive. The next move is routed by hit and finds "under", which covers 0 to 100.
  holder->removeSelf();
  input.touch(TP::Moved, 52, 52, 10);
  EXPECT_EQ(joined(), "holder,under") << "a removed holder loses the touch to what is below";

  log.clear();
  auto second = area("second", 50, 50, 20, 20);
  // This listener logs nothing, so the one "under" expected at the end can only come from the
  // Ended event.
  second->setTouchListener([this, s = second.get()](const TouchEvent&) {
    input.setFocus(s->shared_from_this());
    return true;
  });
  // Focus is kept per touch id: it is set under id 7 here and asked for under 7 below.
  input.touch(TP::Began, 50, 50, 20, 7);
  second->removeSelf();
  second.reset();  // destroyed while holding focus
  EXPECT_EQ(input.focus(7), nullptr);
  input.touch(TP::Ended, 50, 50, 30, 7);
  EXPECT_EQ(joined(), "under");
}

TEST_F(InputFixture, ListenersMayRemoveThemselvesAndOthersWhileCalled) {
  auto bottom = area("bottom", 10, 10, 20, 20, false);
  auto middle = area("middle", 10, 10, 20, 20, false);
  auto top = area("top", 10, 10, 20, 20, false);
  // The pointers are captured by reference, so the listener can drop the test's own handles and
  // not just copies of them.
  top->setTouchListener([this, &top, &middle](const TouchEvent&) {
    log.push_back("top");
    // The lines after this one still use the captures, so the router has to call a copy of the
    // listener that outlives the one cleared here.
    top->setTouchListener(nullptr);  // destroys the running closure's owner copy
    top->removeSelf();
    middle->removeSelf();
    // With the object off the stage, this gives up the test's reference too. Dispatch must get
    // through the rest of its route without relying on either the test or the stage to keep the
    // object alive.
    top.reset();
    return false;
  });
  input.touch(TP::Began, 10, 10, 0);
  EXPECT_EQ(joined(), "top,bottom") << "a listener removed during dispatch is not called";
  EXPECT_EQ(stage.numChildren(), 1u);
}

// Describes a second touch after a fixed first tap, and the tap count it should report.
struct TapCase {
  const char* what;
  double dx2, dy2;    // second tap position relative to the first
  TimeMs gap;         // from the first tap's end to the second tap's start
  double move;        // travel during the second touch
  TimeMs hold;        // duration of the second touch
  int expectedCount;  // 0: the second touch is no tap
};

void PrintTo(const TapCase& c, std::ostream* os) {
  *os << c.what;
}

class TapCounts : public InputFixture, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapCounts, SecondTouch) {
  const TapCase& c = GetParam();
  std::vector<int> counts;
  // The area covers 10 to 310 across and 90 to 390 down, so even the second tap 40 units away hits
  // it, and only the distance can reset the count.
  auto a = stage.insert(newRect({.width = 300, .height = 300, .x = 160, .y = 240}));
  a->setTapListener([&](const TapEvent& t) {
    counts.push_back(t.numTaps);
    return true;
  });
  input.touch(TP::Began, 100, 100, 0);
  input.touch(TP::Ended, 100, 100, 50);
  // The first tap ends at 50, so a gap of 300 starts the second at 350, and a hold of 50 ends it
  // at 400, which is 350 ms after the first ended.
  const TimeMs t0 = 50 + c.gap;
  const double x = 100 + c.dx2, y = 100 + c.dy2;
  input.touch(TP::Began, x, y, t0);
  // The finger goes out by the given travel and is back at its start when it lifts, so it is the
  // farthest point that spoils a tap, not the place of release.
  input.touch(TP::Moved, x + c.move, y, t0 + c.hold / 2);
  input.touch(TP::Ended, x, y, t0 + c.hold);
  ASSERT_GE(counts.size(), 1u);
  EXPECT_EQ(counts[0], 1);
  if (c.expectedCount == 0) {
    EXPECT_EQ(counts.size(), 1u) << c.what << ": expected no second tap";
  } else {
    ASSERT_EQ(counts.size(), 2u) << c.what << ": expected a second tap";
    EXPECT_EQ(counts[1], c.expectedCount) << c.what;
  }
}

// A count of 1 means the touch is a tap but starts a new series. "Held 500 ms" shows both limits:
// the hold is still short enough for a tap, but it ends 500 ms after the first one, too late for a
// double. A travel of 9 units passes and 10 does not.
INSTANTIATE_TEST_SUITE_P(Cases, TapCounts,
                         ::testing::Values(TapCase{"quick and close", 5, 5, 100, 0, 80, 2},
                                           TapCase{"ends within 350 ms", 0, 0, 300, 0, 50, 2},
                                           TapCase{"too late", 0, 0, 400, 0, 80, 1},
                                           TapCase{"too far", 40, 0, 100, 0, 80, 1},
                                           TapCase{"moved 10 units", 0, 0, 100, 10, 80, 0},
                                           TapCase{"moved 9 units", 0, 0, 100, 9, 80, 2},
                                           TapCase{"held 600 ms", 0, 0, 100, 0, 600, 0},
                                           TapCase{"held 500 ms", 0, 0, 0, 0, 500, 1}));

TEST_F(InputFixture, TapGoesToTopmostTapListenerIndependentOfTouches) {
  std::string got;
  auto under = stage.insert(newRect({.width = 100, .height = 100, .x = 50, .y = 50}));
  under->setTapListener([&](const TapEvent& t) {
    got += "under" + std::to_string(t.numTaps);
    return true;
  });
  // Taps look for tap listeners only, so this one is passed over even though it lies in front of
  // "under" and took the touch.
  area("button-like", 50, 50, 20, 20);  // consumes touches, has no tap listener
  auto declines = stage.insert(newRect({.width = 20, .height = 20, .x = 50, .y = 50}));
  declines->setTapListener([&](const TapEvent&) {
    got += "declines,";
    return false;
  });
  input.touch(TP::Began, 50, 50, 0);
  input.touch(TP::Ended, 50, 50, 10);
  // Front to back, the first tap listener returns false and the tap goes on to the next, which
  // still counts it as tap 1.
  EXPECT_EQ(got, "declines,under1");
}

TEST_F(InputFixture, ButtonPressesFollowTheFinger) {
  std::string got;
  auto b = stage.insert(newButton({.defaultFile = "n.png",
                                   .overFile = "o.png",
                                   .label = "Go",
                                   .width = 100,
                                   .height = 40,
                                   .x = 160,
                                   .y = 100,
                                   .onPress = [&] { got += "press,"; },
                                   .onRelease = [&] { got += "release,"; }}));
  input.touch(TP::Began, 160, 100, 0);
  EXPECT_TRUE(b->pressed());
  EXPECT_EQ(b->currentFace(), "o.png");
  // The button covers 110 to 210 across and 80 to 120 down. Point 160, 300 is outside, yet the
  // button must still get the move to change its face.
  input.touch(TP::Moved, 160, 300, 10);
  EXPECT_FALSE(b->pressed()) << "moving off shows the normal face";
  input.touch(TP::Moved, 170, 105, 20);
  EXPECT_TRUE(b->pressed()) << "moving back shows the pressed face";
  input.touch(TP::Ended, 170, 105, 30);
  EXPECT_EQ(got, "press,release,");

  got.clear();
  input.touch(TP::Began, 160, 100, 40);
  input.touch(TP::Ended, 160, 300, 50);
  // The press callback ran at Began and is not taken back; only the release depends on where the
  // finger lifts.
  EXPECT_EQ(got, "press,") << "a release off the button does not fire";
  EXPECT_FALSE(b->pressed());
}

TEST_F(InputFixture, ButtonMayRemoveItselfOnRelease) {
  // The pointer is declared before the button is made so that the callback can capture it by
  // reference and clear it.
  std::shared_ptr<Button> b;
  b = stage.insert(newButton({.width = 50, .height = 50, .x = 25, .y = 25, .onRelease = [&] {
                                // These two lines drop the stage's reference and the test's, so
                                // the button must be kept alive by its caller until its own
                                // callback has returned.
                                b->removeSelf();
                                b.reset();
                              }}));
  input.touch(TP::Began, 25, 25, 0);
  input.touch(TP::Ended, 25, 25, 10);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(stage.numChildren(), 0u);
}

// A list whose window covers 60 to 260 across and 100 to 200 down, holding ten rows of 40. The
// content is 400 high in a window of 100, so the scroll position runs from 0 at the top to -300 at
// the bottom.
class ScrollFixture : public InputFixture {
 protected:
  std::shared_ptr<ScrollView> list;
  void SetUp() override {
    list = stage.insert(newScrollView(
        {.x = 160, .y = 150, .width = 200, .height = 100, .friction = 2, .maxVelocity = 1}));
    for (int i = 0; i < 10; ++i) {
      // Row i is centred at 20 + 40 * i inside the list, so the rows touch without gaps: row 0
      // covers 0 to 40, row 1 covers 40 to 80.
      area("row" + std::to_string(i), 100, 20 + 40 * i, 200, 40, true, list.get());
    }
  }
};

TEST_F(ScrollFixture, ClipsHitsToItsWindow) {
  // Rows sit from the window's top-left (60,100); row 0 at content y 120, row 4 at 280.
  input.touch(TP::Began, 160, 120, 0, 1);
  input.touch(TP::Began, 160, 280, 0, 2);  // row 4 is below the window
  EXPECT_EQ(joined(), "row0") << "a row scrolled out of the window takes no touch";
}

TEST_F(ScrollFixture, DragScrollsWithoutBounceAndFlingsWithMomentum) {
  for (auto& c : list->children()) c->setTouchListener(nullptr);  // rows do not consume
  EXPECT_DOUBLE_EQ(list->contentHeight(), 400);
  input.touch(TP::Began, 160, 190, 0);
  // Moving from 190 to 150 shifts the content by -40. The next two moves, of +250 and -2400,
  // overshoot the ends and are held at 0 and -300.
  input.touch(TP::Moved, 160, 150, 16);
  EXPECT_DOUBLE_EQ(list->scrollY(), -40);
  input.touch(TP::Moved, 160, 400, 32);
  EXPECT_DOUBLE_EQ(list->scrollY(), 0) << "no scrolling above the top";
  input.touch(TP::Moved, 160, -2000, 48);
  EXPECT_DOUBLE_EQ(list->scrollY(), -300) << "no scrolling past the bottom";

  input.touch(TP::Ended, 160, -2000, 60);
  EXPECT_DOUBLE_EQ(list->scrollY(), -300);

  // A second drag, released while moving down at 1.5 units/ms (capped to 1).
  input.touch(TP::Began, 160, 110, 100);
  // The moves add 20, 20 and 10 to -300, which leaves the list at -250 on release.
  input.touch(TP::Moved, 160, 130, 300);
  input.touch(TP::Moved, 160, 150, 310);
  input.touch(TP::Ended, 160, 160, 320);
  const double released = list->scrollY();
  EXPECT_DOUBLE_EQ(released, -250);
  // The first update gives the fling its starting time; the second then covers exactly 100 ms.
  stage.update(320);
  stage.update(420);
  // Friction 2 is per second, so speed falls as exp(-0.002 t) per ms from the cap of 1. Summed
  // over 100 ms that is (1 - exp(-0.2)) / 0.002, about 90.6 units, which takes the list from -250
  // to about -159.4.
  EXPECT_NEAR(list->scrollY(), released + (1 - std::exp(-0.2)) / 0.002, 1e-6)
      << "the fling carries on, slowed by friction";
  // Left to itself the fling would cover 1 / 0.002 = 500 units, twice the 250 left above, so it is
  // bound to reach the top.
  for (TimeMs t = 436; t < 6000; t += 16) stage.update(t);
  EXPECT_DOUBLE_EQ(list->scrollY(), 0) << "the fling stops dead at the top, no bounce";
  // A late update shows that no speed is left over after the stop.
  stage.update(7000);
  EXPECT_DOUBLE_EQ(list->scrollY(), 0);
}

TEST_F(ScrollFixture, DraggingFromAButtonHandsTheTouchToTheList) {
  for (auto& c : list->children()) c->setTouchListener(nullptr);
  bool released = false;
  // The button lies exactly over row 0 and in front of it, so the press goes to the button first.
  auto b = list->insert(newButton(
      {.width = 200, .height = 40, .x = 100, .y = 20, .onRelease = [&] { released = true; }}));
  input.touch(TP::Began, 160, 120, 0);
  EXPECT_TRUE(b->pressed());
  input.touch(TP::Moved, 160, 100, 10);
  EXPECT_FALSE(b->pressed()) << "the button lets go once the finger travels";
  EXPECT_DOUBLE_EQ(list->scrollY(), -20);
  // The finger lifts within the button's old place, but the touch belongs to the list by now, so
  // no release is reported.
  input.touch(TP::Ended, 160, 100, 500);
  EXPECT_FALSE(released);

  list->setScrollEnabled(false);
  // The position can still be set from code while the list is locked; this puts the button back
  // under the next touch.
  list->setScrollY(0);
  input.touch(TP::Began, 160, 120, 1000);
  input.touch(TP::Moved, 160, 100, 1010);
  EXPECT_DOUBLE_EQ(list->scrollY(), 0) << "a locked list does not scroll";
}

TEST(DisplayTree, TransformsFollowAnchorsRotationAndNesting) {
  Stage stage(320, 480);
  auto g = stage.insert(newGroup());
  g->setPosition(100, 50);
  g->setRotation(90);  // clockwise: local +x points down on screen
  auto img = g->insert(newImage({.file = "a.png", .width = 40, .height = 20, .x = 10, .y = 0}));
  // A local point 0, 0 is the object's anchor. The quarter turn takes 10, 0 to 0, 10, and adding
  // the group's 100, 50 gives 100, 60.
  const Point c = img->localToContent(0, 0);
  EXPECT_NEAR(c.x, 100, 1e-9);
  EXPECT_NEAR(c.y, 60, 1e-9);
  const Bounds b = img->contentBounds();
  // The turned picture swaps its sides: 40 by 20 becomes 20 wide and 40 high around 100, 60.
  EXPECT_NEAR(b.xMin, 90, 1e-9);
  EXPECT_NEAR(b.xMax, 110, 1e-9);
  EXPECT_NEAR(b.yMin, 40, 1e-9);
  EXPECT_NEAR(b.yMax, 80, 1e-9);

  img->setAnchor(0, 0);  // now x,y name the top-left corner
  // The picture now covers 10 to 50 and 0 to 20 in the group. The turn maps x, y to -y, x, which
  // gives 80 to 100 across and 60 to 100 down.
  const Bounds tl = img->contentBounds();
  EXPECT_NEAR(tl.xMin, 80, 1e-9);
  EXPECT_NEAR(tl.yMin, 60, 1e-9);
  // The way back: 90, 70 less 100, 50 is -10, 20; undoing the turn gives 20, 10; less the
  // picture's own 10, 0 that is 10, 10.
  const Point back = img->contentToLocal(90, 70);
  EXPECT_NEAR(back.x, 10, 1e-9);
  EXPECT_NEAR(back.y, 10, 1e-9);
}

TEST(DisplayTree, OrderAndMembership) {
  Stage stage(100, 100);
  auto a = stage.insert(newRect({}));
  auto b = stage.insert(newRect({}));
  auto c = stage.insert(newRect({}));
  // Index 0 is the back and the highest index the front. The order goes from a, b, c to b, c, a
  // here, and to c, b, a after the next move.
  a->toFront();
  EXPECT_EQ(stage.child(2), a);
  c->toBack();
  EXPECT_EQ(stage.child(0), c);
  auto g = stage.insert(newGroup());
  g->insert(b);  // moving to a new parent takes it from the old one
  EXPECT_EQ(stage.numChildren(), 3u);
  EXPECT_EQ(b->parent(), g.get());
  EXPECT_THROW(g->insert(g), std::logic_error) << "a group cannot hold itself";
  // The stage now holds the group's only reference, so removing child 2 (the order is c, a, group)
  // destroys it. The test still owns b, whose parent pointer must be cleared or it would dangle.
  g.reset();
  stage.remove(*stage.child(2));
  EXPECT_EQ(b->parent(), nullptr) << "a destroyed group lets its children go";
}

TEST(DisplayTree, MoveHookSeesSetterChangesOnly) {
  auto r = newRect({.width = 10, .height = 10});
  int calls = 0;
  r->setMoveHook([&](DisplayObject& o) {
    ++calls;
    EXPECT_EQ(&o, r.get());
  });
  r->setX(5);
  r->setY(6);
  r->setPosition(1, 2);
  r->setRotation(30);
  // One call for each setter, four in all: setPosition changes two coordinates but reports once.
  EXPECT_EQ(calls, 4);
  r->setPoseSilently(7, 8, 9);
  r->setAlpha(0.5);
  EXPECT_EQ(calls, 4) << "silent write-backs and other properties do not call the hook";
  EXPECT_DOUBLE_EQ(r->x(), 7);
  EXPECT_DOUBLE_EQ(r->rotation(), 9);
}

// A temporary asset folder with a few image variants.
class AssetFolder : public ::testing::Test {
 protected:
  std::filesystem::path root;
  void SetUp() override {
    // The process id and the test's name keep runs side by side from sharing a folder that one of
    // them deletes at its end.
    root = std::filesystem::temp_directory_path() /
           ("vexil_images_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root / "images");
    // The three names cover a full set, one without its 4x copy, and one with no copies. The files
    // hold a single letter, since only their presence matters here.
    for (const char* f : {"images/all.png", "images/all@2x.png", "images/all@4x.png",
                          "images/two.png", "images/two@2x.png", "images/plain.png"}) {
      std::ofstream(root / f) << "x";
    }
  }
  void TearDown() override { std::filesystem::remove_all(root); }
};

// A display scale, the scales from which the 2x and 4x copies are wanted, the file asked for and
// the one that should be picked.
struct VariantCase {
  double scale, from2x, from4x;
  const char* file;
  const char* expected;
};

// A threshold counts as reached when the scale equals it: 3.0 takes the 4x copy and 2.9 the 2x
// one. When the wanted copy is missing the choice steps down, so two.png at 3.0 gives its 2x file
// and plain.png at 4.0 gives itself.
TEST_F(AssetFolder, VariantChosenByScaleThresholds) {
  const VariantCase cases[] = {
      {1.0, 1.5, 3, "images/all.png", "images/all.png"},
      {1.5, 1.5, 3, "images/all.png", "images/all@2x.png"},
      {2.9, 1.5, 3, "images/all.png", "images/all@2x.png"},
      {3.0, 1.5, 3, "images/all.png", "images/all@4x.png"},
      {3.0, 1.5, 3, "images/two.png", "images/two@2x.png"},
      {4.0, 1.5, 3, "images/plain.png", "images/plain.png"},
      {1.5, 1.8, 3.7, "images/all.png", "images/all.png"},
      {1.8, 1.8, 3.7, "images/all.png", "images/all@2x.png"},
      {3.6, 1.8, 3.7, "images/all.png", "images/all@2x.png"},
      {3.7, 1.8, 3.7, "images/all.png", "images/all@4x.png"},
  };
  for (const auto& c : cases) {
    ImageResolver r(root.string(), c.scale, c.from2x, c.from4x);
    EXPECT_EQ(r.resolve(c.file), c.expected)
        << "scale " << c.scale << " with thresholds " << c.from2x << "/" << c.from4x;
    EXPECT_TRUE(r.exists(c.file));
  }
}

TEST_F(AssetFolder, MissingImageIsReportedOnce) {
  ImageResolver r(root.string(), 2, 1.5, 3);
  std::vector<std::string> warnings;
  r.setWarning([&](const std::string& w) { warnings.push_back(w); });
  // A missing file comes back under the name asked for. The two calls after it ask about the same
  // file and must not add a warning.
  EXPECT_EQ(r.resolve("images/gone.png"), "images/gone.png");
  EXPECT_FALSE(r.exists("images/gone.png"));
  r.fullPath("images/gone.png");
  ASSERT_EQ(warnings.size(), 1u) << "expected one warning for one missing file";
  EXPECT_NE(warnings[0].find("images/gone.png"), std::string::npos) << warnings[0];
}

TEST(Fonts, TextWidthComesFromRealMetrics) {
  TtfFontLibrary fonts;
  const TextSize one = fonts.measure("Josefin Sans", 22, "1");
  const TextSize many = fonts.measure("Josefin Sans", 22, "1000");
  EXPECT_GT(one.w, 0);
  EXPECT_GT(many.w, one.w * 2) << "a longer number is wider: " << one.w << " vs " << many.w;
  EXPECT_GT(one.h, 15);
  const TextSize big = fonts.measure("Josefin Sans", 44, "1000");
  EXPECT_NEAR(big.w / many.w, 2, 0.1) << "width scales with size";

  const TextSize zh = fonts.measure("Droid Sans Fallback", 20, "繁體中文");
  // The bound is loose on purpose: 15 of the nominal 20 units for each of the four glyphs.
  EXPECT_GT(zh.w, 4 * 15) << "four CJK glyphs of size 20, got width " << zh.w;

  // Latin letters in a CJK-only face are borrowed from a font that has them.
  const std::string sans = plat::systemFontFile(plat::SystemFont::Sans);
  // The system font may be absent on the machine, and then the comparison is skipped. Registering
  // it under a name of its own lets its Latin width be measured directly.
  if (std::filesystem::exists(sans)) {
    fonts.registerFamily("Sans", sans);
    const TextSize latin = fonts.measure("Sans", 20, "Vexil.");
    EXPECT_DOUBLE_EQ(fonts.measure("Droid Sans Fallback", 20, "Vexil.").w, latin.w);
    EXPECT_NEAR(fonts.measure("Droid Sans Fallback", 20, "繁體中文Vexil.").w, zh.w + latin.w, 1)
        << "a mixed text is as wide as its parts";
  }

  Stage stage(100, 100);
  // The stage takes a plain pointer, and the library is declared before it, so the library is
  // destroyed after the stage that uses it.
  stage.setFonts(&fonts);
  auto t = stage.insert(newText({.text = "12", .font = "Josefin Sans", .size = 22}));
  const double w2 = t->width();
  t->setText("123456");
  EXPECT_GT(t->width(), w2) << "a Text re-measures when its text changes";
}

// Each size keeps a face of its own (its glyph cache), but only a few sizes a file, and a
// text its own font covers opens no other file.
TEST(Fonts, FacesStayFewAndOnlyWhereGlyphsAreTaken) {
  TtfFontLibrary fonts;
  const std::string josefin = std::string(VEXIL_ASSET_DIR) + "/fonts/JosefinSans-Regular.ttf";
  fonts.registerFamily("Josefin Sans", josefin);
  const double first = fonts.measure("Josefin Sans", 20, "Tier 1").w;
  EXPECT_EQ(fonts.openFaces(), 1u) << "a Latin text needs Josefin Sans alone";
  fonts.measure("Josefin Sans", 30, "Tier 1");
  EXPECT_DOUBLE_EQ(fonts.measure("Josefin Sans", 20, "Tier 1").w, first)
      << "a size measured again after another gives the same width";
  EXPECT_EQ(fonts.openFaces(), 2u) << "one face per size in use";
  // Fifty different sizes, far above the allowed number of open faces, so older ones have to be
  // closed along the way.
  for (int size = 10; size < 60; ++size) fonts.measure("Josefin Sans", size, "Tier 1");
  EXPECT_LE(fonts.openFaces(), 8u) << "fitted texts of ever new sizes keep a few faces open";
  // Counted after the loop, so that the rise by one below belongs to the fallback font alone.
  const size_t latin = fonts.openFaces();
  fonts.measure("Josefin Sans", 20, "中文");
  EXPECT_EQ(fonts.openFaces(), latin + 1) << "a glyph Josefin Sans lacks opens the fallback";
}

TEST(Fonts, FamiliesMapToRegisteredFilesOrTheFallback) {
  TtfFontLibrary fonts("/nonexistent/fallback.ttf");
  fonts.registerFamily("Josefin Sans", "/fonts/js.ttf");
  // The lookup only maps names to paths: neither file has to exist, and a family nobody registered
  // gets the fallback path.
  EXPECT_EQ(fonts.fileFor("Josefin Sans"), "/fonts/js.ttf");
  EXPECT_EQ(fonts.fileFor("DroidSansFallback"), "/nonexistent/fallback.ttf");
  const TextSize s = fonts.measure("Josefin Sans", 10, "abc");
  EXPECT_GT(s.w, 0) << "an unreadable font still gives an estimate, not an error";
}

// The dump lists what is drawn, not the groups and lists that hold it, with centres in stage
// coordinates. Left out are the hidden rectangle, the child of a hidden group and the row outside
// the list's window.
TEST(StateDump, CollectVisibleReportsLeavesInContentSpace) {
  Stage stage(320, 480);
  auto layer = stage.insert(newGroup());
  layer->setPosition(10, 20);
  layer->setAlpha(0.5);
  auto img = layer->insert(newImage({.file = "images/a.png", .width = 30, .height = 30}));
  img->setAnchor(0, 0);
  img->setAlpha(0.5);
  auto txt = layer->insert(newText({.text = "42", .size = 20, .x = 100, .y = 100}));
  txt->setAnchor(0, 0.5);
  layer->insert(newRect({.width = 5, .height = 5}))->setVisible(false);
  auto hidden = stage.insert(newGroup());
  hidden->setVisible(false);
  hidden->insert(newRect({.width = 5, .height = 5}));
  auto list = stage.insert(newScrollView({.x = 160, .y = 400, .width = 100, .height = 50}));
  list->insert(newRect({.width = 10, .height = 10, .x = 5, .y = 5}));
  list->insert(newRect({.width = 10, .height = 10, .x = 5, .y = 500}));  // clipped away

  const auto v = collectVisible(stage);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].kind, "image");
  EXPECT_EQ(v[0].image, "images/a.png");
  // The top-left anchor sits at the layer's 10, 20, and half of 30 is added to reach the centre.
  // The alphas multiply down the tree: 0.5 * 0.5 = 0.25.
  EXPECT_DOUBLE_EQ(v[0].x, 25);
  EXPECT_DOUBLE_EQ(v[0].y, 35);
  EXPECT_DOUBLE_EQ(v[0].alpha, 0.25);
  EXPECT_EQ(v[1].kind, "text");
  EXPECT_EQ(v[1].text, "42");
  // The text is anchored at its left edge, 10 + 100 = 110, so half its measured width leads to the
  // centre.
  EXPECT_DOUBLE_EQ(v[1].x, 110 + txt->width() / 2);
  EXPECT_DOUBLE_EQ(v[1].y, 120);
  EXPECT_EQ(v[2].kind, "rect");
  // The list's window starts at 110, 375, so a child at 5, 5 inside it lies at 115, 380.
  EXPECT_DOUBLE_EQ(v[2].x, 115);
  EXPECT_DOUBLE_EQ(v[2].y, 380);
}

TEST_F(InputFixture, FindTappableByLabel) {
  auto b =
      stage.insert(newButton({.label = "Start", .width = 100, .height = 40, .x = 160, .y = 100}));
  auto caption = stage.insert(newText({.text = "Store", .size = 20, .x = 160, .y = 200}));
  auto cover = area("cover", 160, 200, 120, 40);  // an invisible tap area over the caption
  cover->setAlpha(0);
  // Without this flag an alpha of 0 would take the cover out of hit testing, and nothing would
  // make the caption tappable.
  cover->setHitTestable(true);
  stage.insert(newText({.text = "Score", .size = 20, .x = 160, .y = 300}));  // not tappable
  auto hiddenButton =
      stage.insert(newButton({.label = "Start", .width = 100, .height = 40, .x = 160, .y = 400}));
  hiddenButton->setVisible(false);

  auto start = findTappable(stage, "Start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0], b);
  auto store = findTappable(stage, "Store");
  ASSERT_EQ(store.size(), 1u);
  // The search returns the text that carries the label, not the unlabelled area that takes the tap
  // over it.
  EXPECT_EQ(store[0], caption);
  EXPECT_TRUE(findTappable(stage, "Score").empty()) << "a bare text is not tappable";
  EXPECT_TRUE(findTappable(stage, "Nothing").empty());
}

}  // namespace
}  // namespace plat
