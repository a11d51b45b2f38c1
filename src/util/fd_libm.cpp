#include "util/fd_libm.hpp"

// The result must match fdlibm's e_pow bit for bit, so the floating
// operations below keep fdlibm's order and grouping, and this file is built
// without multiply-add contraction (a fused a*b+c rounds once instead of
// twice and changes the last bit).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vaxo::util {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// fdlibm works on the two 32-bit halves of a double.
std::int32_t highWord(double d) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> 32));
}

std::uint32_t lowWord(double d) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d)); }

double withHighWord(double d, std::int32_t high) {
  const std::uint64_t low = std::bit_cast<std::uint64_t>(d) & 0xffffffffu;
  return std::bit_cast<double>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
}

// Clearing the low word leaves a value with at most 21 significant bits,
// whose products with other short values are exact.
double withLowWordCleared(double d) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) & 0xffffffff00000000u);
}

// How y counts as an exponent of a negative base.
enum class YKind { kNotInteger, kOdd, kEven };

YKind classifyY(double yAbs) {
  if (yAbs >= 0x1.0p53) return YKind::kEven;  // the spacing of doubles here is at least 2
  if (yAbs >= 1.0) {
    const auto integral = static_cast<std::int64_t>(yAbs);
    if (static_cast<double>(integral) == yAbs) return (integral & 1) != 0 ? YKind::kOdd : YKind::kEven;
  }
  return YKind::kNotInteger;
}

}  // namespace

double FdLibm::Pow::compute(double x, double y) {
  if (y == 0.0) return 1.0;
  if (std::isnan(x) || std::isnan(y)) return x + y;  // keeps the NaN's payload

  const double yAbs = std::fabs(y);
  double xAbs = std::fabs(x);

  if (y == 0.5) {
    // Minus infinity is left for the general rules: its square root would be NaN.
    if (x >= -std::numeric_limits<double>::max()) return std::sqrt(x + 0.0);  // + 0.0 turns -0.0 into +0.0
  } else if (y == 2.0) {
    return x * x;
  } else if (yAbs == 1.0) {
    return y == 1.0 ? x : 1.0 / x;
  } else if (yAbs == kInfinity) {
    if (xAbs == 1.0) return y - y;
    if (xAbs > 1.0) return y >= 0.0 ? y : 0.0;
    return y < 0.0 ? -y : 0.0;
  }

  const std::int32_t hx = highWord(x);
  std::int32_t ix = hx & 0x7fffffff;
  const bool xNegative = hx < 0;
  const YKind yKind = xNegative ? classifyY(yAbs) : YKind::kNotInteger;

  if (xAbs == 0.0 || xAbs == kInfinity || xAbs == 1.0) {
    double z = y < 0.0 ? 1.0 / xAbs : xAbs;
    if (xNegative) {
      if (ix == 0x3ff00000 && yKind == YKind::kNotInteger) {
        z = (z - z) / (z - z);  // (-1) to a non-integer
      } else if (yKind == YKind::kOdd) {
        z = -1.0 * z;
      }
    }
    return z;
  }

  if (xNegative && yKind == YKind::kNotInteger) return (x - x) / (x - x);

  const double sign = xNegative && yKind == YKind::kOdd ? -1.0 : 1.0;

  // log2(|x|) as t1 + t2, t1 with a cleared low word.
  double t1;
  double t2;
  if (yAbs > 0x1.00000ffffffffp31) {
    constexpr double kInvLn2 = 0x1.71547652b82fep0;
    constexpr double kInvLn2High = 0x1.715476p0;  // 24 bits of 1/ln2
    constexpr double kInvLn2Low = 0x1.4ae0bf85ddf44p-26;

    // Far from 1 the result over- or underflows whatever the exact logarithm.
    if (xAbs < 0x1.fffffp-1) return y < 0.0 ? sign * kInfinity : sign * 0.0;
    if (xAbs > 0x1.00000ffffffffp0) return y > 0.0 ? sign * kInfinity : sign * 0.0;

    // |x - 1| <= 2^-20: log(x) from x - x^2/2 + x^3/3 - x^4/4.
    const double t = xAbs - 1.0;  // exact, with 20 trailing zero bits
    const double w = (t * t) * (0.5 - t * (0.3333333333333333333333 - t * 0.25));
    const double u = kInvLn2High * t;
    const double v = t * kInvLn2Low - w * kInvLn2;
    t1 = withLowWordCleared(u + v);
    t2 = v - (t1 - u);
  } else {
    constexpr double kBp[] = {1.0, 1.5};
    constexpr double kDpHigh[] = {0.0, 0x1.2b8034p-1};  // high part of log2(1.5)
    constexpr double kDpLow[] = {0.0, 0x1.cfdeb43cfd006p-27};
    // Coefficients of (3/2) * (log(x) - 2s - 2/3 s^3).
    constexpr double kL1 = 0x1.3333333333303p-1;
    constexpr double kL2 = 0x1.b6db6db6fabffp-2;
    constexpr double kL3 = 0x1.55555518f264dp-2;
    constexpr double kL4 = 0x1.17460a91d4101p-2;
    constexpr double kL5 = 0x1.d864a93c9db65p-3;
    constexpr double kL6 = 0x1.a7e284a454eefp-3;
    constexpr double kCp = 0x1.ec709dc3a03fdp-1;  // 2 / (3 ln 2)
    constexpr double kCpHigh = 0x1.ec709ep-1;
    constexpr double kCpLow = -0x1.e2fe0145b01f5p-28;

    std::int32_t n = 0;
    if (ix < 0x00100000) {  // subnormal
      xAbs *= 0x1.0p53;
      n -= 53;
      ix = highWord(xAbs);
    }
    n += (ix >> 20) - 0x3ff;
    const std::int32_t j = ix & 0x000fffff;
    ix = j | 0x3ff00000;  // mantissa scaled into [1, 2)
    int k;
    if (j <= 0x3988e) {  // below sqrt(3/2)
      k = 0;
    } else if (j < 0xbb67a) {  // below sqrt(3)
      k = 1;
    } else {
      k = 0;
      n += 1;
      ix -= 0x00100000;
    }
    xAbs = withHighWord(xAbs, ix);

    // s = s_h + s_l = (x - b) / (x + b)
    const double u0 = xAbs - kBp[k];
    const double v0 = 1.0 / (xAbs + kBp[k]);
    const double ss = u0 * v0;
    const double sHigh = withLowWordCleared(ss);
    // x + b with the low word cleared, built from the high word directly.
    double tHigh = withHighWord(0.0, ((ix >> 1) | 0x20000000) + 0x00080000 + (k << 18));
    double tLow = xAbs - (tHigh - kBp[k]);
    const double sLow = v0 * ((u0 - sHigh * tHigh) - sHigh * tLow);

    double s2 = ss * ss;
    double r = s2 * s2 * (kL1 + s2 * (kL2 + s2 * (kL3 + s2 * (kL4 + s2 * (kL5 + s2 * kL6)))));
    r += sLow * (sHigh + ss);
    s2 = sHigh * sHigh;
    tHigh = withLowWordCleared(3.0 + s2 + r);
    tLow = r - ((tHigh - 3.0) - s2);

    const double u = sHigh * tHigh;
    const double v = sLow * tHigh + tLow * ss;
    const double pHigh = withLowWordCleared(u + v);
    const double pLow = v - (pHigh - u);
    const double zHigh = kCpHigh * pHigh;
    const double zLow = kCpLow * pHigh + pLow * kCp + kDpLow[k];

    const auto t = static_cast<double>(n);
    t1 = withLowWordCleared(((zHigh + zLow) + kDpHigh[k]) + t);
    t2 = zLow - (((t1 - t) - kDpHigh[k]) - zHigh);
  }

  // y * log2|x| as pHigh + pLow, with y split so that y1 * t1 is exact.
  const double y1 = withLowWordCleared(y);
  double pLow = (y - y1) * t1 + y * t2;
  double pHigh = y1 * t1;
  double z = pLow + pHigh;
  std::int32_t j = highWord(z);
  const std::uint32_t i = lowWord(z);
  if (j >= 0x40900000) {  // z >= 1024
    if (j != 0x40900000 || i != 0) return sign * kInfinity;
    constexpr double kOverflowThreshold = 8.0085662595372944372e-17;  // -(1024 - log2(max + ulp/2))
    if (pLow + kOverflowThreshold > z - pHigh) return sign * kInfinity;
  } else if ((j & 0x7fffffff) >= 0x4090cc00) {  // z <= -1075
    if (static_cast<std::uint32_t>(j) != 0xc090cc00u || i != 0) return sign * 0.0;
    if (pLow <= z - pHigh) return sign * 0.0;
  }

  // 2^(pHigh + pLow) = 2^n * 2^r with |r| <= 0.5.
  constexpr double kP1 = 0x1.555555555553ep-3;
  constexpr double kP2 = -0x1.6c16c16bebd93p-9;
  constexpr double kP3 = 0x1.1566aaf25de2cp-14;
  constexpr double kP4 = -0x1.bbd41c5d26bf1p-20;
  constexpr double kP5 = 0x1.6376972bea4d0p-25;
  constexpr double kLg2 = 0x1.62e42fefa39efp-1;
  constexpr double kLg2High = 0x1.62e43p-1;
  constexpr double kLg2Low = -0x1.05c610ca86c39p-29;

  std::int32_t magnitude = j & 0x7fffffff;
  std::int32_t k = (magnitude >> 20) - 0x3ff;
  std::int32_t n = 0;
  if (magnitude > 0x3fe00000) {  // |z| > 0.5: n = nearest integer of z
    n = j + (0x00100000 >> (k + 1));
    magnitude = n & 0x7fffffff;
    k = (magnitude >> 20) - 0x3ff;
    const double integral = withHighWord(0.0, n & ~(0x000fffff >> k));
    n = ((n & 0x000fffff) | 0x00100000) >> (20 - k);
    if (j < 0) n = -n;
    pHigh -= integral;
  }
  const double t = withLowWordCleared(pLow + pHigh);
  const double u = t * kLg2High;
  const double v = (pLow - (t - pHigh)) * kLg2 + t * kLg2Low;
  z = u + v;
  const double w = v - (z - u);
  const double tt = z * z;
  const double t1Poly = z - tt * (kP1 + tt * (kP2 + tt * (kP3 + tt * (kP4 + tt * kP5))));
  const double r = (z * t1Poly) / (t1Poly - 2.0) - (w + z * w);
  z = 1.0 - (r - z);
  j = highWord(z) + n * 0x00100000;
  if ((j >> 20) <= 0) {
    z = std::scalbn(z, n);  // leaves the normal range: round once
  } else {
    z = withHighWord(z, j);
  }
  return sign * z;
}

}  // namespace vaxo::util
