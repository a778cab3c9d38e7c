#include "platform/random.h"

#include <cmath>
#include <utility>

namespace plat {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
// k must be 1 to 63, since a shift by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
}  // namespace

// 64-bit FNV-1a over the name's bytes, xor-ed into the run's seed; seed_ then spreads that
// through splitmix64 into the four words of the state, as for any seed. The hash is spelt out
// here rather than taken from std::hash, whose values differ between standard libraries.
std::uint64_t streamSeed(std::uint64_t runSeed, std::string_view part) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : part) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return runSeed ^ h;
}

Random& RandomStreams::stream(std::string_view part) {
  auto it = streams_.find(part);
  if (it == streams_.end())
    it = streams_.emplace(std::string(part), Random(streamSeed(seed_, part))).first;
  return it->second;
}

void Random::seed_(std::uint64_t seed) {
  // Each call advances seed, so the four words come from different inputs and cannot all be zero,
  // a state next would never leave.
  for (auto& s : s_) s = splitmix(seed);
}

// xoshiro256**
std::uint64_t Random::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

long long Random::range(double lo, double hi) {
  long long a = static_cast<long long>(std::trunc(lo));
  long long b = static_cast<long long>(std::trunc(hi));
  if (a > b) std::swap(a, b);
  const std::uint64_t span = static_cast<std::uint64_t>(b - a) + 1;
  // Rejection keeps the draw uniform for every span.
  const std::uint64_t limit = span == 0 ? 0 : (~std::uint64_t{0} - span + 1) % span;
  std::uint64_t r;
  // For a span of 5 the limit is 1: only r = 0 is redrawn, which leaves a number of values that 5
  // divides.
  do {
    r = next();
  } while (r < limit);
  return a + static_cast<long long>(r % span);
}

}  // namespace plat
