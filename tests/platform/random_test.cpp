/*
 * Checks Random's contract: range() truncates its bounds and includes both, equal seeds repeat the
 * same sequence, and draws are spread evenly.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

namespace plat {
namespace {

TEST(Random, BoundsAreCutTowardZeroAndBothIncluded) {
  struct Case {
    double lo, hi;
    std::set<long long> want;
  };
  // Truncation turns -10.5 and -4.5 into -10 and -4, and -1.07 and -0.77 into -1 and 0. An empty
  // set marks the wide range, checked by count and ends instead.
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
    differs |= x != c.range(1, 1000000);
  }
  EXPECT_TRUE(differs);
}

TEST(Random, DrawIsUniform) {
  Random r(1);
  int counts[3] = {};
  const int n = 300000;
  for (int i = 0; i < n; ++i) ++counts[r.range(1, 3) - 1];
  // Each count should be near 100000, with a margin of 3000; chance alone gives a standard
  // deviation of about 258.
  for (int c : counts) EXPECT_NEAR(c, n / 3, n / 100) << "a third each expected";
}

}  // namespace
}  // namespace plat
