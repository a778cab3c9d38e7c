// The heads-up display: the bars, the pause button, the score, the token bar and the
// layer of the lives ring, all sliding in at the start of a game and out at its end.
#pragma once

#include <memory>
#include <optional>

#include "frame/ui.h"
#include "game/part.h"

namespace vexil {

// The display around the field of play.
class Hud : public Part {
 public:
  explicit Hud(Game& game);

  // Builds the bars, the pause button, the score, the token bar and the lives layer.
  void build(plat::Group& root);
  // Hides the token bar until 780 ms into the game.
  void revealTokensLater();
  // Slides the display in 250 ms into the game.
  void slideInLater();
  // Adds an element of the screen to the display's slide-in and slide-out.
  template <class T>
  std::shared_ptr<T> slides(std::shared_ptr<T> obj, const ui::Slide& s) {
    return slides_.add(std::move(obj), s);
  }
  void slideOut() { slides_.slideOut(); }

  // Shows a new score, a token count (placed again when replace is set), the pause button.
  void setScore(long long score);
  void showTimeTokens(bool replace);
  void showObTokens(bool replace);
  void setPauseButtonVisible(bool visible);
  // Whether the pause button is on the screen for a tap, slid in and shown.
  bool pauseButtonReady() const;
  // The layer that holds the lives ring.
  plat::Group& livesLayer() { return *livesLayer_; }

 private:
  std::shared_ptr<plat::Image> topBar_;
  std::shared_ptr<plat::Button> pauseButton_;
  std::shared_ptr<plat::Text> scoreText_;
  std::optional<ui::TokenBar> tokens_;
  std::shared_ptr<plat::Group> livesLayer_;
  ui::SlideSet slides_;
};

}  // namespace vexil
