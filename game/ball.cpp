// The ball: its size and body, the drag, and the double-tap teleport.
#include <algorithm>
#include <cmath>

#include "frame/theme/theme.h"
#include "game/maingame.h"

namespace vexil {

void MainGame::makeBall(bool replacement) {
  ballR_ = 30 / std::pow(app.data.ob1tier + 1.0, 0.15);
  const plat::Point start = ballStart();
  if (ball_) {
    physics_->removeBody(*ball_);
    ball_->removeSelf();
  }
  ball_ = plat::newImage({.file = app.adt.ball,
                          .width = 2 * ballR_,
                          .height = 2 * ballR_,
                          .x = start.x,
                          .y = start.y});
  ball_->setName("ball");
  // The ball sits above the input areas and below the walls and obstacles.
  size_t at = 0;
  for (const auto& c : field_->children()) {
    if (c == tapArea_ || c == dragArea_) ++at;
  }
  field_->insertAt(at, ball_);
  plat::BodyDef def;
  def.fixedRotation = true;
  // The picture's rim may graze an obstacle: the body is 3 px smaller.
  def.fixtures.push_back({.radius = ballR_ - 3,
                          .density = replacement ? 0.9 : 100000000000.0,
                          .friction = 0.5,
                          .bounce = 0.1,
                          .categoryBits = 1,
                          .maskBits = 0xFFFF});
  physics_->addBody(ball_, def);
}

void MainGame::buildField() {
  tapArea_ = plat::newImage(
      {.file = "images/blank.png", .width = W_, .height = H_ - 90, .x = cx_, .y = cy_});
  dragArea_ = plat::newImage(
      {.file = "images/blank.png", .width = W_ - 20, .height = H_, .x = cx_, .y = cy_});
  field_->insertAt(0, tapArea_);
  field_->insertAt(1, dragArea_);
  tapArea_->setTapListener([this](const plat::TapEvent& e) { return doubleTap(e); });
  attachDrag();
}

void MainGame::attachDrag() {
  dragAttached_ = true;
  dragArea_->setTouchListener([this](const plat::TouchEvent& e) { return dragTouch(e); });
}

void MainGame::removeDrag() {
  dragAttached_ = false;
  dragging_ = false;
  if (dragArea_) dragArea_->setTouchListener(nullptr);
}

bool MainGame::dragTouch(const plat::TouchEvent& e) {
  if (!ball_) return true;
  const double r = ballR_;
  auto clampX = [&](double x) { return std::clamp(x, r, W_ - r); };
  auto clampY = [&](double y) { return std::clamp(y, 40 + r, H_ - 40 - r); };
  const plat::BodyId body = physics_->bodyOf(*ball_);
  switch (e.phase) {
    case plat::TouchPhase::Began:
      app.adt.nm = 0;
      dragging_ = true;
      dragOffset_ = {e.x - ball_->x(), e.y - ball_->y()};
      break;
    case plat::TouchPhase::Moved:
      if (!dragging_) break;
      ball_->setPosition(clampX(e.x - dragOffset_.x), clampY(e.y - dragOffset_.y));
      physics_->world().setLinearVelocity(body, {0, 0});
      break;
    case plat::TouchPhase::Ended:
    case plat::TouchPhase::Cancelled: {
      if (!dragging_) break;
      app.p.input().setFocus(nullptr);
      dragging_ = false;
      app.adt.nm = 1;
      // Only a side where the finger went out of range moves the ball to its limit.
      const double wx = e.x - dragOffset_.x, wy = e.y - dragOffset_.y;
      double x = ball_->x(), y = ball_->y();
      if (wx < r || wx > W_ - r) x = clampX(wx);
      if (wy < 40 + r || wy > H_ - 40 - r) y = clampY(wy);
      ball_->setPosition(x, y);
      break;
    }
  }
  return true;
}

bool MainGame::doubleTap(const plat::TapEvent& e) {
  if (e.numTaps != 2) return true;
  click(app);
  if (app.data.obtokens < 10 || !ball_) return true;
  const plat::Point centre = onScreen(*ball_);
  // A tap on the ball's very centre moves nothing, so it costs nothing.
  if (e.x != centre.x || e.y != centre.y) {
    app.data.obtokens -= 10;
    app.saveData();
    showObTokens(true);
  }
  const plat::Point local = field_->contentToLocal(e.x, e.y);
  ball_->setPosition(local.x, local.y);
  app.adt.nm = 0;
  registerTimer("delaynm", stash.group().after(500, [this] { app.adt.nm = 1; }));
  return true;
}

}  // namespace vexil
