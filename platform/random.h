#pragma once

#include <cstdint>

namespace plat {

// The game's one random generator. Our own bounded draw, so that a seed gives the same
// game with every standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { seed_(seed); }
  void seed(std::uint64_t seed) { seed_(seed); }

  // A whole number between lo and hi, both included; each bound is first cut toward zero.
  long long range(double lo, double hi);
  // A whole number between 1 and n.
  long long upTo(double n) { return range(1, n); }

  std::uint64_t next();

 private:
  void seed_(std::uint64_t seed);
  std::uint64_t s_[4] = {};
};

}  // namespace plat
