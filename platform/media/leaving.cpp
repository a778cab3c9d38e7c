/*
 * Keeps a replaced screen at the bottom of the new stage, fading by the clock until it is removed.
 */
#include "platform/media/leaving.h"

#include "platform/platform.h"

namespace plat {

void LeavingScreen::start(Platform& platform, std::shared_ptr<Group> screen, Uint64 now) {
  screen_ = std::move(screen);
  if (!screen_) return;
  screen_->setInputEnabled(false);
  platform.stage().insertAt(0, screen_);
  since_ = now;
}

void LeavingScreen::fade(Uint64 now) {
  if (!screen_) return;
  // 100 ms in, k is 0.25 and alpha 0.75.
  const double k = double(now - since_) / kMs;
  if (k < 1) {
    screen_->setAlpha(1 - k);
    return;
  }
  screen_->removeSelf();
  screen_.reset();
}

}  // namespace plat
