/*
 * Pins down the seeded number source: how fractional bounds become whole numbers, that equal seeds
 * give equal draws, and that the named streams of one run do not disturb each other. The tests
 * build their sources from fixed seeds, so a failure repeats on the next run.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

namespace plat {
namespace {

TEST(Random, BoundsAreCutTowardZeroAndBothIncluded) {
  struct Case {
    double lo, hi;
    // Empty stands for the -55..55 case, which is checked by its count and its ends: 55 + 55 + 1 =
    // 111 values.
    std::set<long long> want;
  };
  const Case cases[] = {
      {-10.5, -4.5, {-10, -9, -8, -7, -6, -5, -4}},
      {-0.776, 0.776, {0}},
      {-1.07, -0.77, {-1, 0}},
      {1, 2, {1, 2}},
      {-55, 55, {}},
  };
  Random r(7);
  for (const auto& c : cases) {
    std::set<long long> got;
    for (int i = 0; i < 20000; ++i) got.insert(r.range(c.lo, c.hi));
    if (c.want.empty()) {
      EXPECT_EQ(got.size(), 111u) << "every value of -55..55 should come up";
      EXPECT_EQ(*got.begin(), -55);
      EXPECT_EQ(*got.rbegin(), 55);
    } else {
      EXPECT_EQ(got, c.want) << "bounds " << c.lo << " .. " << c.hi;
    }
  }
}

TEST(Random, SameSeedSameSequence) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const long long x = a.range(1, 1000000);
    EXPECT_EQ(x, b.range(1, 1000000));
    // Gathered over the whole loop, since two different seeds may still agree on a single draw.
    differs |= x != c.range(1, 1000000);
  }
  EXPECT_TRUE(differs);
}

TEST(Random, DrawIsUniform) {
  Random r(1);
  int counts[3] = {};
  const int n = 300000;
  for (int i = 0; i < n; ++i) ++counts[r.range(1, 3) - 1];
  // The band is 100000 plus or minus 3000, while the standard deviation of such a count is only
  // about 258.
  for (int c : counts) EXPECT_NEAR(c, n / 3, n / 100) << "a third each expected";
}

// A part's stream is its own: what other parts draw, and in what order they first ask, leaves
// its numbers alone. Its seed is spelt out, so that no standard library's hash can move a game.
TEST(Random, EachPartHasAStreamOfItsOwn) {
  EXPECT_EQ(streamSeed(0, ""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(streamSeed(0, "a"), 0xaf63dc4c8601ec8cULL);
  // The run's seed goes into the result: against seed 0 the last byte turns from 8c to 73, which
  // is 8c xor ff.
  EXPECT_EQ(streamSeed(0xff, "a"), 0xaf63dc4c8601ec73ULL);

  RandomStreams alone(9), crowded(9);
  Random& mine = alone.stream("director");
  // Another part is asked for first and drawn from, so a sequence shared between parts would put
  // this director out of step with the one in alone.
  crowded.stream("powerup freezeob").next();
  Random& same = crowded.stream("director");
  EXPECT_EQ(&crowded.stream("director"), &same) << "one stream per name";
  bool othersDiffer = false;
  for (int i = 0; i < 100; ++i) {
    crowded.stream("powerup slowob").range(1, 6);
    const long long x = mine.range(1, 1000000);
    EXPECT_EQ(x, same.range(1, 1000000)) << "draw " << i;
    othersDiffer |= x != crowded.stream("obstacles").range(1, 1000000);
  }
  EXPECT_TRUE(othersDiffer) << "parts of one run draw apart";
  EXPECT_NE(RandomStreams(10).stream("director").next(),
            RandomStreams(9).stream("director").next());
}

}  // namespace
}  // namespace plat
