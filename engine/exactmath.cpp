#include "engine/exactmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The classic fdlibm polynomials and reductions, in plain double arithmetic: every step is one
// IEEE operation, so the result depends on nothing but the input. The build keeps the compiler
// from fusing a multiply and an add (-ffp-contract=off).
namespace plat::exact {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The page's standard library has no std::bit_cast yet.
std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double fromBits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

std::uint32_t highWord(double x) {
  return static_cast<std::uint32_t>(bitsOf(x) >> 32);
}

// x * 2^n, exact unless the result is subnormal (then rounded once).
double scale2(double x, int n) {
  if (n > 1023) {
    x *= 0x1p1023;
    n -= 1023;
    if (n > 1023) {
      x *= 0x1p1023;
      n -= 1023;
      if (n > 1023) n = 1023;
    }
  } else if (n < -1022) {
    x *= 0x1p-1022 * 0x1p53;
    n += 1022 - 53;
    if (n < -1022) {
      x *= 0x1p-1022 * 0x1p53;
      n += 1022 - 53;
      if (n < -1022) n = -1022;
    }
  }
  return x * fromBits(static_cast<std::uint64_t>(0x3ff + n) << 52);
}

// sin and cos on [-pi/4, pi/4] of x + y, y being the tail of a reduced argument.
double kernelSin(double x, double y, bool tail) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x, w = z * z;
  const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
  const double v = z * x;
  if (!tail) return x + v * (S1 + z * r);
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double kernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x, w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double v = 1.0 - hz;
  return v + (((1.0 - v) - hz) + (z * r - x * y));
}

// x - n * pi/2 as y0 + y1 with |y0| <= pi/4 about; gives n. Pi/2 in three parts of 33 bits
// serves up to 2^20 * pi/2; larger angles are first brought below 2 pi by an exact remainder.
int reduce(double x, double& y0, double& y1) {
  constexpr double toint = 1.5 / std::numeric_limits<double>::epsilon();
  constexpr double invpio2 = 0x1.45f306dc9c883p-1;
  constexpr double pio2_1 = 0x1.921fb54400000p+0, pio2_1t = 0x1.0b4611a626331p-34;
  constexpr double pio2_2 = 0x1.0b4611a600000p-34, pio2_2t = 0x1.3198a2e037073p-69;
  constexpr double pio2_3 = 0x1.3198a2e000000p-69, pio2_3t = 0x1.b839a252049c1p-104;
  if ((highWord(x) & 0x7fffffff) >= 0x413921fb) x = std::fmod(x, 2 * 0x1.921fb54442d18p+1);
  const double fn = x * invpio2 + toint - toint;
  const int n = static_cast<int>(fn);
  double r = x - fn * pio2_1;
  double w = fn * pio2_1t;
  y0 = r - w;
  const int ex = static_cast<int>(highWord(x) >> 20 & 0x7ff);
  if (ex - static_cast<int>(highWord(y0) >> 20 & 0x7ff) > 16) {
    double t = r;
    w = fn * pio2_2;
    r = t - w;
    w = fn * pio2_2t - ((t - r) - w);
    y0 = r - w;
    if (ex - static_cast<int>(highWord(y0) >> 20 & 0x7ff) > 49) {
      t = r;
      w = fn * pio2_3;
      r = t - w;
      w = fn * pio2_3t - ((t - r) - w);
      y0 = r - w;
    }
  }
  y1 = (r - y0) - w;
  return n;
}

// The sum a + b as s + e exactly.
void twoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// The product a * b as p + e exactly, by Veltkamp's split (no fused multiply-add).
void twoProduct(double a, double b, double& p, double& e) {
  constexpr double split = 0x1p27 + 1;
  p = a * b;
  const double ca = split * a, cb = split * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// exp(hi + lo) for |lo| far below |hi|, good to about 0.55 ulp: the reduced argument is kept
// in two parts and 1 + r is added without loss, so that little but the last rounding is left.
double expTail(double xhi, double xlo) {
  constexpr double ln2hi = 0x1.62e42feep-1, ln2lo = 0x1.a39ef35793c76p-33;
  constexpr double invln2 = 0x1.71547652b82fep+0;
  if (std::isnan(xhi)) return xhi;
  if (xhi > 709.782712893383973096) return std::numeric_limits<double>::infinity();
  if (xhi < -745.13321910194110842) return 0;
  const std::uint32_t hx = highWord(xhi) & 0x7fffffff;
  if (hx <= 0x3e300000 && xlo == 0) return 1 + xhi;  // |x| <= 2^-28
  int k = 0;
  double hi = xhi, lo = xlo;
  if (hx > 0x3fd62e42) {  // |x| > ln2 / 2
    k = static_cast<int>(invln2 * xhi + (xhi < 0 ? -0.5 : 0.5));
    hi = xhi - k * ln2hi;  // exact: ln2hi ends in zeros, and the two are close
    lo = xlo - k * ln2lo;
  }
  double r, rlo;
  twoSum(hi, lo, r, rlo);
  // exp(r) - 1 - r, |r| <= ln2 / 2, by its series to r^16 / 16!.
  constexpr double c[] = {1.0 / 2,
                          1.0 / 6,
                          1.0 / 24,
                          1.0 / 120,
                          1.0 / 720,
                          1.0 / 5040,
                          1.0 / 40320,
                          1.0 / 362880,
                          1.0 / 3628800,
                          1.0 / 39916800,
                          1.0 / 479001600,
                          1.0 / 6227020800,
                          1.0 / 87178291200,
                          1.0 / 1307674368000,
                          1.0 / 20922789888000};
  double p = c[14];
  for (int i = 13; i >= 0; --i) p = c[i] + r * p;
  const double q = r * r * p;
  double one, e;
  twoSum(1, r, one, e);
  const double y = one + (e + (rlo + (q + rlo * r)));
  return k == 0 ? y : scale2(y, k);
}

// log(x) of a positive, finite x as hi + lo, good to some 60 bits.
void logTail(double x, double& hi, double& lo) {
  constexpr double ln2hi = 0x1.62e42feep-1, ln2lo = 0x1.a39ef35793c76p-33;
  constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                   Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                   Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                   Lg7 = 1.479819860511658591e-01;
  std::uint64_t bits = bitsOf(x);
  int k = 0;
  if (bits < (std::uint64_t{1} << 52)) {  // subnormal
    x *= 0x1p54;
    k -= 54;
    bits = bitsOf(x);
  }
  // The mantissa into [sqrt(2)/2, sqrt(2)).
  std::uint32_t hx = static_cast<std::uint32_t>(bits >> 32) + (0x3ff00000 - 0x3fe6a09e);
  k += static_cast<int>(hx >> 20) - 0x3ff;
  hx = (hx & 0x000fffff) + 0x3fe6a09e;
  const double m = fromBits(static_cast<std::uint64_t>(hx) << 32 | (bits & 0xffffffff));
  const double f = m - 1.0;
  double sq, sqlo;
  twoProduct(f, f, sq, sqlo);
  const double hfsq = 0.5 * sq;
  const double s = f / (2.0 + f);
  const double z = s * s, w = z * z;
  const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const double small = s * (hfsq + t2 + t1) + k * ln2lo - 0.5 * sqlo;
  // k ln2hi + f - hfsq + small, the large terms added without loss.
  double a, ae, b, be;
  twoSum(k * ln2hi, f, a, ae);
  twoSum(a, -hfsq, b, be);
  twoSum(b, ae + be + small, hi, lo);
}

}  // namespace

double sin(double x) {
  const std::uint32_t ix = highWord(x) & 0x7fffffff;
  if (ix >= 0x7ff00000) return x - x;
  if (ix <= 0x3fe921fb) return ix < 0x3e500000 ? x : kernelSin(x, 0, false);
  double y0, y1;
  switch (reduce(x, y0, y1) & 3) {
    case 0:
      return kernelSin(y0, y1, true);
    case 1:
      return kernelCos(y0, y1);
    case 2:
      return -kernelSin(y0, y1, true);
    default:
      return -kernelCos(y0, y1);
  }
}

double cos(double x) {
  const std::uint32_t ix = highWord(x) & 0x7fffffff;
  if (ix >= 0x7ff00000) return x - x;
  if (ix <= 0x3fe921fb) return ix < 0x3e46a09e ? 1.0 : kernelCos(x, 0);
  double y0, y1;
  switch (reduce(x, y0, y1) & 3) {
    case 0:
      return kernelCos(y0, y1);
    case 1:
      return -kernelSin(y0, y1, true);
    case 2:
      return -kernelCos(y0, y1);
    default:
      return kernelSin(y0, y1, true);
  }
}

double atan(double x) {
  constexpr double atanhi[] = {0x1.dac670561bb4fp-2, 0x1.921fb54442d18p-1, 0x1.f730bd281f69bp-1,
                               0x1.921fb54442d18p+0};
  constexpr double atanlo[] = {0x1.a2b7f222f65e2p-56, 0x1.1a62633145c07p-55, 0x1.007887af0cbbdp-56,
                               0x1.1a62633145c07p-54};
  constexpr double aT[] = {
      3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
      -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
      6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
      -3.65315727442169155270e-02, 1.62858201153657823623e-02};
  const bool negative = std::signbit(x);
  const std::uint32_t ix = highWord(x) & 0x7fffffff;
  if (ix >= 0x44100000) {  // |x| >= 2^66, or not a number
    if (std::isnan(x)) return x;
    return negative ? -atanhi[3] : atanhi[3];
  }
  int id;
  if (ix < 0x3fdc0000) {  // |x| < 7/16
    if (ix < 0x3e400000) return x;
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3fe60000) {  // < 11/16
      id = 0;
      x = (2.0 * x - 1.0) / (2.0 + x);
    } else if (ix < 0x3ff30000) {  // < 19/16
      id = 1;
      x = (x - 1.0) / (x + 1.0);
    } else if (ix < 0x40038000) {  // < 39/16
      id = 2;
      x = (x - 1.5) / (1.0 + 1.5 * x);
    } else {
      id = 3;
      x = -1.0 / x;
    }
  }
  const double z = x * x, w = z * z;
  const double s1 =
      z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
  const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
  if (id < 0) return x - x * (s1 + s2);
  const double r = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
  return negative ? -r : r;
}

double atan2(double y, double x) {
  constexpr double pi = 0x1.921fb54442d18p+1, pi_lo = 0x1.1a62633145c07p-53;
  constexpr double pio2 = 0x1.921fb54442d18p+0, pio4 = 0x1.921fb54442d18p-1;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == 1.0) return atan(y);
  const int m = (std::signbit(y) ? 1 : 0) | (std::signbit(x) ? 2 : 0);
  if (y == 0) return m == 2 ? pi : m == 3 ? -pi : y;
  if (x == 0) return m & 1 ? -pio2 : pio2;
  if (std::isinf(x)) {
    if (std::isinf(y)) {
      const double r = m & 2 ? 3 * pio4 : pio4;
      return m & 1 ? -r : r;
    }
    const double r = m & 2 ? pi : 0.0;
    return m & 1 ? -r : r;
  }
  const std::uint32_t ix = highWord(x) & 0x7fffffff, iy = highWord(y) & 0x7fffffff;
  if (ix + (64 << 20) < iy || std::isinf(y)) return m & 1 ? -pio2 : pio2;
  double z;
  if ((m & 2) && iy + (64 << 20) < ix) {
    z = 0;
  } else {
    z = atan(std::fabs(y / x));
  }
  switch (m) {
    case 0:
      return z;
    case 1:
      return -z;
    case 2:
      return pi - (z - pi_lo);
    default:
      return (z - pi_lo) - pi;
  }
}

double exp(double x) {
  return expTail(x, 0);
}

double log(double x) {
  if (std::isnan(x) || x < 0) return kNan;
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  double hi, lo;
  logTail(x, hi, lo);
  return hi;
}

double pow(double x, double y) {
  if (y == 0 || x == 1) return 1;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const bool yInteger = std::isfinite(y) && std::floor(y) == y;
  const bool yOdd = yInteger && std::fabs(y) < 0x1p53 && std::fmod(y, 2.0) != 0;
  if (x < 0 && !yInteger && std::isfinite(x)) return kNan;
  const double sign = x < 0 && yOdd ? -1.0 : 1.0;
  const double ax = std::fabs(x);
  if (std::isinf(y)) {
    if (ax == 1) return 1;
    return (ax > 1) == (y > 0) ? std::numeric_limits<double>::infinity() : 0;
  }
  if (ax == 0) return y < 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
  if (std::isinf(ax)) return y < 0 ? sign * 0.0 : sign * std::numeric_limits<double>::infinity();
  double lhi, llo, phi, plo;
  logTail(ax, lhi, llo);
  twoProduct(y, lhi, phi, plo);
  plo += y * llo;
  double hi, lo;
  twoSum(phi, plo, hi, lo);
  return sign * expTail(hi, lo);
}

double hypot(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::infinity();
  return std::sqrt(x * x + y * y);
}

}  // namespace plat::exact

// Box2D and the rest of the program call the C library's float functions by these names: the
// program's own definitions come first, in the native link (before libm, for the shared
// libraries too) and in the page's (before Emscripten's libc). A double result rounded once to
// float.
#ifdef __GLIBC__
#define VEXIL_AS_LIBC noexcept  // as glibc's headers declare them in C++
#else
#define VEXIL_AS_LIBC
#endif
extern "C" {

float sinf(float x) VEXIL_AS_LIBC {
  return static_cast<float>(plat::exact::sin(x));
}

float cosf(float x) VEXIL_AS_LIBC {
  return static_cast<float>(plat::exact::cos(x));
}

void sincosf(float x, float* s, float* c) VEXIL_AS_LIBC {
  *s = static_cast<float>(plat::exact::sin(x));
  *c = static_cast<float>(plat::exact::cos(x));
}

float atan2f(float y, float x) VEXIL_AS_LIBC {
  return static_cast<float>(plat::exact::atan2(y, x));
}

float expf(float x) VEXIL_AS_LIBC {
  return static_cast<float>(plat::exact::exp(x));
}

}  // extern "C"
