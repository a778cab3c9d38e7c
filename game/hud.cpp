/*
 * Builds the display off the screen, then slides it in on a timer. build comes first: the other
 * methods use the elements it makes without checking for them. Both delayed steps wait in the
 * part's own timer group, so they are cancelled along with the game's other timers.
 */
#include "game/hud.h"

#include "game/game.h"

namespace vexil {

Hud::Hud(Game& game) : Part(game), slides_(game.view) {}

void Hud::build(plat::Group& root) {
  slides_.clear();
  const Adt& a = app_.adt;
  const double W = f_.W, H = f_.H, cx = f_.cx;
  // Everything but the bottom bar waits above the field until the slide-in.
  const ui::Slide above{.toY = 20, .fromY = -700, .inMs = 500, .outMs = 500};
  tokens_.emplace(app_, root, ui::TokenBarSpec{.size = double(a.countTextSize), .inset = 10});
  // Unlike the rest, the token bar comes from below: with H at 480 it moves from 1180 to 460.
  tokens_->slideWith(slides_, {.toY = H - 20, .fromY = H + 700, .inMs = 10, .outMs = 500},
                     {.fromY = H + 700, .outMs = 200});
  topBar_ =
      slides_.add(root.insert(plat::newImage(
                      {.file = app_.theme().button, .width = W, .height = 40, .x = cx, .y = -700})),
                  above);
  pauseButton_ = slides_.add(
      root.insert(ui::imageButton(app_, ui::Face::Pause,
                                  {.x = 20, .y = -700, .onRelease = [this] { g_.pause(); }})),
      above);
  scoreText_ = slides_.add(root.insert(plat::newText({.text = std::to_string(a.score),
                                                      .font = a.titlefont,
                                                      .size = 26,
                                                      .color = app_.theme().text,
                                                      .x = cx,
                                                      .y = -700})),
                           {.toY = 20 + a.tshift, .fromY = -700, .inMs = 500, .outMs = 500});
  livesLayer_ = slides_.add(root.insert(plat::newGroup()),
                            {.toY = 0, .fromY = -700, .inMs = 500, .outMs = 500});
  livesLayer_->setY(-700);
}

// The bar slides in within 10 ms and would show well before the others, which take 500. When both
// delays start together, those finish at 250 + 500 = 750 ms, just before this reveal.
void Hud::revealTokensLater() {
  tokens_->setVisible(false);
  stash_.after("showtokens", 780, [this] { tokens_->setVisible(true); });
}

void Hud::slideInLater() {
  stash_.after("slidein", 250, [this] { slides_.slideIn(); });
}

void Hud::setScore(long long score) {
  scoreText_->setText(std::to_string(score));
}

void Hud::showTimeTokens(bool replace) {
  tokens_->setTime(app_.data.timetokens, replace);
}

void Hud::showObTokens(bool replace) {
  tokens_->setOb(app_.data.obtokens, replace);
}

void Hud::setPauseButtonVisible(bool visible) {
  pauseButton_->setVisible(visible);
}

bool Hud::pauseButtonReady() const {
  // Visibility alone is not enough: before the slide-in the button is visible but stands at y
  // -700.
  return pauseButton_->visible() && pauseButton_->y() > 0;
}

}  // namespace vexil
