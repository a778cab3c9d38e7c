// The last app's screen, fading out under the first frames of the app that replaced it, as a
// scene change's does.
#pragma once

#include <SDL.h>

#include <memory>

#include "engine/display.h"

namespace plat {

class Platform;

class LeavingScreen {
 public:
  // Lays `screen` under the new app's stage, as a picture only: what it held answers to an
  // app that is gone.
  void start(Platform& platform, std::shared_ptr<Group> screen, Uint64 now);
  // Once a frame: fades it, and takes it away once faded.
  void fade(Uint64 now);

 private:
  // As long as the game over screen's own fade.
  static constexpr double kMs = 400;
  std::shared_ptr<Group> screen_;
  Uint64 since_ = 0;
};

}  // namespace plat
