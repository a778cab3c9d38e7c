#include "game/ball.h"

#include <algorithm>
#include <cmath>

#include "engine/exactmath.h"
#include "frame/presentation.h"
#include "frame/theme/theme.h"
#include "game/game.h"

namespace vexil {

BallControl::BallControl(Game& game) : Part(game) {}

void BallControl::makeBall(bool replacement) {
  ballR_ = 30 / plat::exact::pow(app_.data.ob1tier + 1.0, 0.15);
  // A game left during a respawn must not hand the mark on to the next.
  if (!replacement) arriving_ = false;
  const plat::Point start = f_.ballStart();
  if (ball_) {
    f_.physics->removeBody(*ball_);
    ball_->removeSelf();
  }
  ball_ = plat::newImage({.file = app_.theme().ball,
                          .width = 2 * ballR_,
                          .height = 2 * ballR_,
                          .x = start.x,
                          .y = start.y});
  ball_->setName("ball");
  // The ball sits above the input areas and below the walls and obstacles.
  size_t at = 0;
  for (const auto& c : f_.stage->children()) {
    if (c == tapArea_ || c == dragArea_) ++at;
  }
  f_.stage->insertAt(at, ball_);
  plat::BodyDef def;
  def.fixedRotation = true;
  // The picture's rim may graze an obstacle: the body is 3 px smaller.
  def.fixtures.push_back({.radius = ballR_ - 3,
                          .density = replacement ? 0.9 : 100000000000.0,
                          .friction = 0.5,
                          .bounce = 0.1,
                          .categoryBits = 1,
                          .maskBits = 0xFFFF});
  f_.physics->addBody(ball_, def);
}

void BallControl::buildInputAreas() {
  const double W = f_.W, H = f_.H;
  tapArea_ = plat::newImage(
      {.file = "images/blank.png", .width = W, .height = H - 90, .x = f_.cx, .y = f_.cy});
  dragArea_ = plat::newImage(
      {.file = "images/blank.png", .width = W - 20, .height = H, .x = f_.cx, .y = f_.cy});
  f_.stage->insertAt(0, tapArea_);
  f_.stage->insertAt(1, dragArea_);
  tapArea_->setTapListener([this](const plat::TapEvent& e) { return doubleTap(e); });
  attachDrag();
}

void BallControl::attachDrag() {
  dragArea_->setTouchListener([this](const plat::TouchEvent& e) { return dragTouch(e); });
}

void BallControl::removeDrag() {
  dragging_ = false;
  if (dragArea_) dragArea_->setTouchListener(nullptr);
}

plat::Subscription BallControl::onContact(const plat::DisplayObject& o, std::function<void()> fn) {
  return f_.world().listen(f_.bodyOf(o), [this, fn = std::move(fn)](const plat::CollisionEvent& e) {
    if (e.phase == plat::CollisionPhase::Began && ball_ && e.other == f_.bodyOf(*ball_)) fn();
  });
}

void BallControl::stop() {
  if (ball_) f_.world().setLinearVelocity(f_.bodyOf(*ball_), {0, 0});
}

void BallControl::hide() {
  if (ball_) ball_->setVisible(false);
}

void BallControl::setPassThrough(bool through) {
  if (ball_) f_.world().setSensor(f_.bodyOf(*ball_), through);
}

void BallControl::toStart() {
  if (!ball_) return;
  const plat::Point start = f_.ballStart();
  ball_->setPosition(start.x, start.y);
}

void BallControl::putAway() {
  if (ball_) ball_->setX(-100000);
}

void BallControl::dropHitBall() {
  std::shared_ptr<plat::Image> hitBall = ball_;
  stash_.after(2, [this, hitBall] {
    hitBall->setX(-100000);
    f_.physics->removeBody(*hitBall);
    hitBall->removeSelf();
    if (ball_ == hitBall) ball_.reset();
  });
}

void BallControl::forget() {
  ball_.reset();
}

bool BallControl::dragTouch(const plat::TouchEvent& e) {
  if (!ball_) return true;
  const double r = ballR_, W = f_.W, H = f_.H;
  auto clampX = [&](double x) { return std::clamp(x, r, W - r); };
  auto clampY = [&](double y) { return std::clamp(y, 40 + r, H - 40 - r); };
  const plat::BodyId body = f_.bodyOf(*ball_);
  switch (e.phase) {
    case plat::TouchPhase::Began:
      if (dragging_ && e.id != dragFinger_ && app_.p.input().down(dragFinger_)) break;
      dragFinger_ = e.id;
      app_.adt.ballLeftAlone = 0;
      dragging_ = true;
      dragOffset_ = {e.x - ball_->x(), e.y - ball_->y()};
      break;
    case plat::TouchPhase::Moved:
      if (!dragging_ || e.id != dragFinger_) break;
      ball_->setPosition(clampX(e.x - dragOffset_.x), clampY(e.y - dragOffset_.y));
      f_.world().setLinearVelocity(body, {0, 0});
      break;
    case plat::TouchPhase::Ended:
    case plat::TouchPhase::Cancelled: {
      if (!dragging_ || e.id != dragFinger_) break;
      app_.p.input().setFocus(nullptr);
      dragging_ = false;
      app_.adt.ballLeftAlone = 1;
      // Only a side where the finger went out of range moves the ball to its limit.
      const double wx = e.x - dragOffset_.x, wy = e.y - dragOffset_.y;
      double x = ball_->x(), y = ball_->y();
      if (wx < r || wx > W - r) x = clampX(wx);
      if (wy < 40 + r || wy > H - 40 - r) y = clampY(wy);
      ball_->setPosition(x, y);
      break;
    }
  }
  return true;
}

bool BallControl::doubleTap(const plat::TapEvent& e) {
  if (e.numTaps != 2) return true;
  click(app_);
  // The respawn puts the ball back at the start, which would undo a teleport already paid.
  if (app_.data.obtokens < 10 || !ball_ || arriving_) return true;
  const plat::Point centre = f_.onScreen(*ball_);
  // A tap on the ball's very centre moves nothing, so it costs nothing.
  if (e.x != centre.x || e.y != centre.y) {
    app_.data.obtokens -= 10;
    app_.saveData();
    g_.hud.showObTokens(true);
  }
  const plat::Point local = f_.stage->contentToLocal(e.x, e.y);
  // A centre beyond a side wall's inner face would be pushed out through the wall.
  const double inner = Field::kSideWallInset + Field::kWallThickness / 2;
  ball_->setPosition(std::clamp(local.x, inner, f_.W - inner), local.y);
  app_.adt.ballLeftAlone = 0;
  stash_.after("delaynm", 500, [this] { app_.adt.ballLeftAlone = 1; });
  return true;
}

}  // namespace vexil
