#include "engine/exactmath.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace plat {
namespace {

// What Box2D asks of the C library, at angles it meets (a body that spun for minutes has a
// large one), against the correctly rounded values of a 200-bit reference: a float result is
// rounded once from a double good to under one of its units, so it is the correct one.
TEST(ExactMath, TheFloatFunctionsGiveTheCorrectlyRoundedFloat) {
  struct Case {
    const char* f;
    float a, b, expected;
  };
  const Case cases[] = {
      {"sinf", 0, 0, 0},
      {"cosf", 0, 0, 1},
      {"sinf", 0x1.5798eep-27f, 0, 0x1.5798eep-27f},
      {"cosf", 0x1.5798eep-27f, 0, 1},
      {"sinf", 0.5f, 0, 0x1.eaee88p-2f},
      {"cosf", 0.5f, 0, 0x1.c1528p-1f},
      {"sinf", 1, 0, 0x1.aed548p-1f},
      {"cosf", 1, 0, 0x1.14a28p-1f},
      {"sinf", 0x1.921fb6p-1f, 0, 0x1.6a09e6p-1f},
      {"cosf", 0x1.921fb6p-1f, 0, 0x1.6a09e6p-1f},
      {"sinf", 0x1.921fb6p+0f, 0, 1},
      {"cosf", 0x1.921fb6p+0f, 0, -0x1.777a5cp-25f},
      {"sinf", 0x1.921fb6p+1f, 0, -0x1.777a5cp-24f},
      {"cosf", 0x1.921fb6p+1f, 0, -1},
      {"sinf", 10, 0, -0x1.1689fp-1f},
      {"cosf", 10, 0, -0x1.ad9ac8p-1f},
      {"sinf", -2.5f, 0, -0x1.326afp-1f},
      {"cosf", -2.5f, 0, -0x1.9a2f7ep-1f},
      {"sinf", 100, 0, -0x1.03425cp-1f},
      {"cosf", 100, 0, 0x1.b981dcp-1f},
      {"sinf", 0x1.81cd6cp+13f, 0, -0x1.68961p-1f},
      {"cosf", 0x1.81cd6cp+13f, 0, 0x1.6b7c4p-1f},
      {"sinf", 1e6f, 0, -0x1.6664b2p-2f},
      {"cosf", 1e6f, 0, 0x1.df9dfap-1f},
      {"atan2f", 1, 1, 0x1.921fb6p-1f},
      {"atan2f", 1, -1, 0x1.2d97c8p+1f},
      {"atan2f", -1, -1, -0x1.2d97c8p+1f},
      {"atan2f", -1, 1, -0x1.921fb6p-1f},
      {"atan2f", 0.5f, 2, 0x1.f5b76p-3f},
      {"atan2f", 3, -0.25f, 0x1.a76874p+0f},
      {"atan2f", 0x1.0624dep-10f, 1000, 0x1.0c6f7ap-20f},
      {"expf", -10, 0, 0x1.7cd79cp-15f},
      {"expf", -1, 0, 0x1.78b564p-2f},
      {"expf", -0x1.47ae14p-7f, 0, 0x1.fae7dp-1f},
      {"expf", 0.5f, 0, 0x1.a61298p+0f},
      {"expf", 1, 0, 0x1.5bf0a8p+1f},
      {"expf", 20, 0, 0x1.ceb088p+28f},
      {"expf", 80, 0, 0x1.55779cp+115f},
  };
  for (const Case& c : cases) {
    const std::string f = c.f;
    const float got = f == "sinf"     ? sinf(c.a)
                      : f == "cosf"   ? cosf(c.a)
                      : f == "atan2f" ? atan2f(c.a, c.b)
                                      : expf(c.a);
    EXPECT_EQ(got, c.expected) << c.f << "(" << c.a << (f == "atan2f" ? ", " : "")
                               << (f == "atan2f" ? std::to_string(c.b) : "") << ")";
  }
}

// The game's own: its upgrade tiers' powers and logarithms, turns and easings, within one
// unit of the last place of the reference, and the edges exactly.
TEST(ExactMath, TheDoubleFunctionsAreWithinAUnitAndExactAtTheEdges) {
  struct Case {
    const char* what;
    double got, expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case near[] = {
      {"pow(2, 0.15)", exact::pow(2, 0.15), 0x1.1c0cbeb32bdf9p+0},
      {"pow(5, 0.15)", exact::pow(5, 0.15), 0x1.45e69cc470df8p+0},
      {"pow(2, 0.2)", exact::pow(2, 0.2), 0x1.2611186bae675p+0},
      {"pow(4, 0.25)", exact::pow(4, 0.25), 0x1.6a09e667f3bcdp+0},
      {"pow(12, 0.4)", exact::pow(12, 0.4), 0x1.59d8845fa620ap+1},
      {"log(2)", exact::log(2), 0x1.62e42fefa39efp-1},
      {"log(7)", exact::log(7), 0x1.f2272ae325a57p+0},
      {"log(13)", exact::log(13), 0x1.485042b318c51p+1},
      {"sin(0.5)", exact::sin(0.5), 0x1.eaee8744b05f0p-2},
      {"cos(0.5)", exact::cos(0.5), 0x1.c1528065b7d50p-1},
      {"sin(30)", exact::sin(30), -0x1.f9df47f1c903dp-1},
      {"cos(30)", exact::cos(30), 0x1.3be82f2505a52p-3},
      {"cos(0.1)", exact::cos(0.1), 0x1.fd712f9a817c1p-1},
  };
  for (const Case& c : near) {
    const double unit = std::nextafter(c.expected, inf) - c.expected;
    EXPECT_LE(std::fabs(c.got - c.expected), unit) << c.what << " gave " << c.got;
  }
  const double pi = 0x1.921fb54442d18p+1;
  const Case edges[] = {
      {"pow(2, -10)", exact::pow(2, -10), 0x1p-10},
      {"pow(10, 3)", exact::pow(10, 3), 1000},
      {"pow(-2, 3)", exact::pow(-2, 3), -8},
      {"pow(0, -1)", exact::pow(0, -1), inf},
      {"pow(7, 0)", exact::pow(7, 0), 1},
      {"exp(0)", exact::exp(0), 1},
      {"exp(-inf)", exact::exp(-inf), 0},
      {"exp(1000)", exact::exp(1000), inf},
      {"log(1)", exact::log(1), 0},
      {"log(0)", exact::log(0), -inf},
      {"atan2(0, -1)", exact::atan2(0, -1), pi},
      {"atan2(-0, -1)", exact::atan2(-0.0, -1), -pi},
      {"atan2(1, 0)", exact::atan2(1, 0), pi / 2},
      {"atan2(-inf, inf)", exact::atan2(-inf, inf), -pi / 4},
      {"hypot(3, 4)", exact::hypot(3, 4), 5},
  };
  for (const Case& c : edges) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_TRUE(std::signbit(exact::sin(-0.0)));
  EXPECT_TRUE(std::signbit(exact::atan2(-0.0, 1)));
  EXPECT_TRUE(std::isnan(exact::sin(inf)));
  EXPECT_TRUE(std::isnan(exact::log(-1)));
  EXPECT_TRUE(std::isnan(exact::pow(-2, 0.5)));
}

// Box2D is a shared library of the system that calls libm by name: the definitions it binds
// to must be the program's own, not the C library's.
TEST(ExactMath, TheProgramsFloatFunctionsComeBeforeTheCLibrarys) {
  auto objectOf = [](const void* f) {
    Dl_info info{};
    return dladdr(f, &info) && info.dli_fname ? std::string(info.dli_fname) : std::string();
  };
  double (*ourSin)(double) = exact::sin;
  const std::string program = objectOf(reinterpret_cast<void*>(ourSin));
  ASSERT_FALSE(program.empty());
  for (const char* name : {"sinf", "cosf", "sincosf", "atan2f", "expf"})
    EXPECT_EQ(objectOf(dlsym(RTLD_DEFAULT, name)), program) << name;
}

}  // namespace
}  // namespace plat
