// Scripts of the headless runner that more than one test plays.
#pragma once

namespace vexil::testing {

// After a new player's first launch: a game lost by standing still, its Play Again, the 200
// tokens of the gift page and the teleport pages. Every saved file is written on the way; the
// run ends in the second game.
inline constexpr const char* kToReturningPlayer = R"(wait 1500
press Start Game
wait 40000
press Play Again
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

}  // namespace vexil::testing
