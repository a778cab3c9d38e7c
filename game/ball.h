// The player's ball: its size and body, the drag, and the double-tap teleport.
#pragma once

#include <functional>
#include <memory>

#include "game/part.h"

namespace vexil {

// The ball and the two input areas beneath it that move it.
class BallControl : public Part {
 public:
  explicit BallControl(Game& game);

  // A new ball at the start place; a replacement after a hit is light, the first one is not.
  void makeBall(bool replacement);
  // The tap and drag areas, beneath everything else of the field.
  void buildInputAreas();
  // Lets a finger on the drag area move the ball, or stops it doing so.
  void attachDrag();
  void removeDrag();
  // Calls fn whenever the object's body starts touching the ball, until the subscription ends.
  [[nodiscard]] plat::Subscription onContact(const plat::DisplayObject& o,
                                             std::function<void()> fn);
  // Stops the ball's flight, or hides it, while there is a ball.
  void stop();
  void hide();
  // Lets whatever touches the ball pass through it without a push, or makes it solid again.
  void setPassThrough(bool through);
  // Puts the ball back at its start place.
  void toStart();
  // While a replacement ball is on its way to the start, a double tap moves nothing.
  void setArriving(bool arriving) { arriving_ = arriving; }
  // Moves the ball far off the field, where nothing reaches it.
  void putAway();
  // Takes the ball off the field after a hit, once the physics step that found it is over.
  void dropHitBall();
  // Lets go of the ball with the screen's view.
  void forget();

  // The ball's image, while there is one, for the state line.
  const std::shared_ptr<plat::Image>& image() const { return ball_; }

 private:
  bool dragTouch(const plat::TouchEvent& e);
  bool doubleTap(const plat::TapEvent& e);

  std::shared_ptr<plat::Image> tapArea_, dragArea_, ball_;
  double ballR_ = 27;
  bool dragging_ = false;
  int dragFinger_ = 0;  // the touch that drags; a second finger on the field moves nothing
  bool arriving_ = false;
  plat::Point dragOffset_;
};

}  // namespace vexil
