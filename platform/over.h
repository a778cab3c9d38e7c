// A platform a host shows in the app's place for a while: a watched replay.
#pragma once

#include <functional>

namespace plat {

class Platform;

// Shown and stepped at its own speed while the app waits as it was, taking none of the
// player's input and recording none but its coming and going (suspend, resume, focus); the
// back key calls back(). Once over() says so, done() is called and the app goes on where it
// was.
struct Over {
  Platform* platform = nullptr;
  std::function<void()> step, back, done;
  std::function<bool()> over;
};

}  // namespace plat
