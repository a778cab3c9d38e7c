// Scripts of the headless runner that more than one test plays.
#pragma once

#include <string>

namespace vexil::testing {

// After a new player's first launch: a game lost to its first obstacle, its Play Again, the 200
// tokens of the gift page and the teleport pages. Every saved file is written on the way; the
// run ends in the second game.
inline const std::string kToReturningPlayer = [] {
  std::string s = "wait 1500\npress Start Game\n";
  // A drag moves the ball by its own length and the field's edges stop it, so two strokes up
  // and two down sweep the ball over the whole height, near the edge the obstacles leave by,
  // faster than any obstacle passes: the first one meets it, whatever the seed. The touches
  // keep the ball from counting as left alone (no notice), and stay in the left part, where the
  // game over screen has no button. The game ends within a few seconds; this sweeps for 16.
  for (int i = 0; i < 20; ++i)
    for (const char* stroke : {"420 60 100", "420 60 100", "100 60 420", "100 60 420"})
      s += std::string("drag 60 ") + stroke + " 200\n";
  return s + R"(press Play Again
wait 1500
tap 160 286
wait 1000
doubletap 100 200
wait 300
doubletap 200 300
wait 300
doubletap 100 400
wait 300
doubletap 160 300
wait 600
press Sure.
wait 1000
state
)";
}();

}  // namespace vexil::testing
