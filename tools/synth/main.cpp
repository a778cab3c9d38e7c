// vexil_synth SCORE OUT.wav: renders a score of ours to a 16-bit stereo WAV file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/synth/score.h"
#include "tools/synth/synth.h"

namespace {

// Shifts rather than copying memory, so the low byte comes first on any machine: 0x1234 goes out
// as 34 12.
void put16(std::ostream& out, uint16_t v) {
  const char b[] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out.write(b, 2);
}

void put32(std::ostream& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xffff));
  put16(out, static_cast<uint16_t>(v >> 16));
}

// Clamps evenly on both sides: 1.0 gives 32767, 1.5 would give 49151 and is cut to 32767, and
// -32768 is never produced.
int16_t toPcm(float x) {
  const long v = std::lround(static_cast<double>(x) * 32767.0);
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

bool writeWav(const std::string& path, const vexil::synth::Stereo& s) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t frames = static_cast<uint32_t>(s.left.size());
  // Two channels of two bytes each make four bytes a frame.
  const uint32_t bytes = frames * 4;
  out.write("RIFF", 4);
  // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the data
  // header make 36.
  put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 2);
  put32(out, vexil::synth::kRate);
  put32(out, vexil::synth::kRate * 4);
  put16(out, 4);
  put16(out, 16);
  out.write("data", 4);
  put32(out, bytes);
  // The left channel sets the count, so the right must be at least as long.
  for (uint32_t i = 0; i < frames; ++i) {
    put16(out, static_cast<uint16_t>(toPcm(s.left[i])));
    put16(out, static_cast<uint16_t>(toPcm(s.right[i])));
  }
  // A failed open or write sticks in the stream's state, so this one test after the flush covers
  // them all.
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vexil_synth SCORE OUT.wav\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "vexil_synth: cannot read %s\n", argv[1]);
    return 1;
  }
  try {
    const vexil::synth::Score score = vexil::synth::parseScore(in);
    // Rendering finishes before writeWav opens the output, so a score that fails to parse leaves
    // an existing file untouched.
    if (!writeWav(argv[2], vexil::synth::render(score))) {
      std::fprintf(stderr, "vexil_synth: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const vexil::synth::ScoreError& e) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], e.line(), e.what());
    return 1;
  }
  return 0;
}
