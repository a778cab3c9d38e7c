#pragma once

#include <vector>

#include "tools/synth/score.h"

namespace vexil::synth {

// Samples per second of everything the synth renders.
constexpr int kRate = 44100;

// Two channels of samples, full scale at 1.
struct Stereo {
  std::vector<float> left, right;
};

// Renders a score, normalised to its peak. A looping score comes out exactly its length long and
// seamless: the tails of its last notes and effects sound again over its start.
Stereo render(const Score& score);

}  // namespace vexil::synth
