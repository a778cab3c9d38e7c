#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace plat {

// A stream of random numbers with our own bounded draw, so that a seed gives the same game with
// every standard library.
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

// The seed of a part's stream: the run's seed mixed with a stable hash of the part's name.
std::uint64_t streamSeed(std::uint64_t runSeed, std::string_view part);

// One stream per part of a run, each made from the run's seed and the part's name on its first
// use. A part then draws the same numbers whatever the other parts draw, and however many
// parts there are.
class RandomStreams {
 public:
  explicit RandomStreams(std::uint64_t runSeed) : seed_(runSeed) {}

  // The part's stream; it lives as long as this, so a part may keep the reference.
  Random& stream(std::string_view part);

 private:
  std::uint64_t seed_;
  std::map<std::string, Random, std::less<>> streams_;
};

}  // namespace plat
