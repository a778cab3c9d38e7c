/*
 * Runs an Over on its own clock: stepToNow() feeds the stepper the time since the last call and
 * takes the steps due, and draw() presents only a changed or uncovered frame.
 */
#include "platform/media/over.h"

#include <string_view>

#include "platform/platform.h"

namespace plat {

OverShown::OverShown(Over over, SDL_Renderer* renderer, const TtfFontLibrary& fonts)
    : over_(std::move(over)),
      renderer_(std::make_unique<StageRenderer>(renderer, over_.platform->images(), fonts)),
      stepper_(over_.platform->area().fps, Stepper::kWindowCatchUpMs),
      last_(SDL_GetTicks64()) {
  // Its first frame is due at once.
  stepper_.elapse(stepper_.stepTime(1));
}

bool OverShown::stepToNow() {
  const Uint64 t = SDL_GetTicks64();
  stepper_.elapse(static_cast<TimeMs>(t - last_));
  last_ = t;
  // The end is tested before each step, so steps still due after it are not taken.
  while (stepper_.due() && !over_.over()) {
    stepper_.step();
    over_.step();
  }
  return over_.over();
}

void OverShown::draw(SDL_Renderer* renderer, const Viewport& vp) {
  Stage& stage = over_.platform->stage();
  if (!renderer_->changed(stage, vp) && shown_) return;
  renderer_->draw(stage, vp);
  SDL_RenderPresent(renderer);
  shown_ = true;
}

void OverShown::finish() {
  renderer_.reset();
  if (over_.done) over_.done();
}

void OverSink::key(const char* name, bool down) {
  if (down && std::string_view(name) == "back") over_.back();
}

int OverShown::untilNext() const {
  // The stepper's figure dates from last_: 12 ms left then, asked 5 ms later, gives 7.
  return stepper_.wholeMsUntilNext() - static_cast<int>(SDL_GetTicks64() - last_);
}

}  // namespace plat
