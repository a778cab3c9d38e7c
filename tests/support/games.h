// Shortcuts into a game for tests that need one at once.
#pragma once

#include <memory>
#include <string>

#include "tests/support/harness.h"

namespace vexil::testing {

// A game on an iPhone with `lives` lives, one frame in. From the menu when asked, so that the
// menu (whose back key opens the quit screen) is the screen the game was reached from.
inline std::unique_ptr<Harness> gameWithLives(int lives, bool fromMenu = false) {
  auto h = std::make_unique<Harness>(Harness::Setup{
      .device = {.platform = "ios", .model = "iPhone", .screenW = 640, .screenH = 1136}});
  h->launch();
  if (fromMenu) {
    h->app->gotoScene("menu", 0);
    h->wait(100);
  }
  h->app->data.ob3tier = lives;
  h->app->adt.curlives = lives;
  h->app->saveData();
  h->app->gotoScene("maingame", 0);
  h->wait(17);
  return h;
}

// A script line that taps there.
inline std::string tapAt(double x, double y) {
  return "tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

}  // namespace vexil::testing
