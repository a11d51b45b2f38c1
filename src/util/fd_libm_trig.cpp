/*
 * Sin and Cos share one path. An argument up to about pi/4 goes straight to a kernel polynomial,
 * an infinity or NaN returns x - x, and the rest passes through remPio2, which leaves a remainder
 * in y[0] + y[1] and a quotient n. The low two bits of n then choose the kernel and the sign.
 * remPio2 subtracts multiples of pi/2 directly for moderate arguments and hands larger ones to
 * remPio2Large, which multiplies by a window of the 2/pi table. Nothing is kept between calls.
 */
#include "util/fd_libm_trig.hpp"

// The results must match fdlibm's s_sin.c and s_cos.c bit for bit, so the
// floating operations below keep fdlibm's order and grouping (e_rem_pio2.c,
// k_rem_pio2.c, k_sin.c, k_cos.c), and the whole project is built without
// multiply-add contraction. Constants are written as their bit patterns.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vaxo::util {
namespace {

// Sign, exponent and the top 20 fraction bits. With the sign masked off, these integers order as
// the magnitudes do, so the thresholds below are integer comparisons; 1.0 gives 0x3FF00000.
std::int32_t highWord(double d) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> 32));
}

std::uint32_t lowWord(double d) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d)); }

double fromWords(std::uint32_t high, std::uint32_t low) {
  return std::bit_cast<double>((static_cast<std::uint64_t>(high) << 32) | low);
}

constexpr double bitsToDouble(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// 2/pi in 24-bit chunks, enough for every finite double.
constexpr std::array<std::int32_t, 66> kTwoOverPi = {
    0xA2F983, 0x6E4E44, 0x1529FC, 0x2757D1, 0xF534DD, 0xC0DB62, 0x95993C, 0x439041, 0xFE5163, 0xABDEBB, 0xC561B7,
    0x246E3A, 0x424DD2, 0xE00649, 0x2EEA09, 0xD1921C, 0xFE1DEB, 0x1CB129, 0xA73EE8, 0x8235F5, 0x2EBB44, 0x84E99C,
    0x7026B4, 0x5F7E41, 0x3991D6, 0x398353, 0x39F49C, 0x845F8B, 0xBDF928, 0x3B1FF8, 0x97FFDE, 0x05980F, 0xEF2F11,
    0x8B5A0A, 0x6D1F6D, 0x367ECF, 0x27CB09, 0xB74F46, 0x3F669E, 0x5FEA2D, 0x7527BA, 0xC7EBE5, 0xF17B3D, 0x0739F7,
    0x8A5292, 0xEA6BFB, 0x5FB11F, 0x8D5D08, 0x560330, 0x46FC7B, 0x6BABF0, 0xCFBC20, 0x9AF436, 0x1DA9E3, 0x91615E,
    0xE61B08, 0x659985, 0x5F14A0, 0x68408D, 0xFFD880, 0x4D7327, 0x310606, 0x1556CA, 0x73A8C9, 0x60E27B, 0xC08C6B,
};

// High words of n * pi/2 for n = 1 to 32: an argument with the same high
// word may cancel badly in the first reduction step.
constexpr std::array<std::int32_t, 32> kNPio2HighWords = {
    0x3FF921FB, 0x400921FB, 0x4012D97C, 0x401921FB, 0x401F6A7A, 0x4022D97C, 0x4025FDBB, 0x402921FB,
    0x402C463A, 0x402F6A7A, 0x4031475C, 0x4032D97C, 0x40346B9C, 0x4035FDBB, 0x40378FDB, 0x403921FB,
    0x403AB41B, 0x403C463A, 0x403DD85A, 0x403F6A7A, 0x40407E4C, 0x4041475C, 0x4042106C, 0x4042D97C,
    0x4043A28C, 0x40446B9C, 0x404534AC, 0x4045FDBB, 0x4046C6CB, 0x40478FDB, 0x404858EB, 0x404921FB,
};

// pi/2 split into 24-bit pieces for the large-argument reduction.
constexpr std::array<double, 8> kPio2Pieces = {
    bitsToDouble(0x3FF921FB40000000), bitsToDouble(0x3E74442D00000000), bitsToDouble(0x3CF8469880000000),
    bitsToDouble(0x3B78CC5160000000), bitsToDouble(0x39F01B8380000000), bitsToDouble(0x387A252040000000),
    bitsToDouble(0x36E3822280000000), bitsToDouble(0x3569F31D00000000),
};

constexpr double kTwo24 = bitsToDouble(0x4170000000000000);
constexpr double kTwoNeg24 = bitsToDouble(0x3E70000000000000);
constexpr double kInvPio2 = bitsToDouble(0x3FE45F306DC9C883);
// The parts _1, _2 and _3 have at most 33 significant bits, so their product with an n below 2^20
// fits a double's 53 bits exactly. Each constant ending in t is what remains of pi/2 after its
// part.
constexpr double kPio2_1 = bitsToDouble(0x3FF921FB54400000);
constexpr double kPio2_1t = bitsToDouble(0x3DD0B4611A626331);
constexpr double kPio2_2 = bitsToDouble(0x3DD0B4611A600000);
constexpr double kPio2_2t = bitsToDouble(0x3BA3198A2E037073);
constexpr double kPio2_3 = bitsToDouble(0x3BA3198A2E000000);
constexpr double kPio2_3t = bitsToDouble(0x397B839A252049C1);

// fdlibm's __kernel_rem_pio2 for two-double precision (prec 2, jk 4):
// x holds the argument's 24-bit chunks scaled by 2^-e0.
int remPio2Large(const std::array<double, 3>& x, double y[2], int e0, int nx) {
  constexpr int jk = 4;
  constexpr int jp = jk;
  std::array<std::int32_t, 20> iq{};
  std::array<double, 20> f{};
  std::array<double, 20> fq{};
  std::array<double, 20> q{};

  const int jx = nx - 1;
  // Chunks of 2/pi before jv would add only multiples of 8 to the product, which n does not need.
  // The exponent q0 belongs to q[0]; for e0 = 1000, jv is 41 and q0 is -8. Once e0 is 3 or more,
  // q0 stays within -21 to 2.
  int jv = (e0 - 3) / 24;
  if (jv < 0) jv = 0;
  int q0 = e0 - 24 * (jv + 1);

  int j = jv - jx;
  const int m = jx + jk;
  for (int i = 0; i <= m; ++i, ++j) f[static_cast<std::size_t>(i)] = j < 0 ? 0.0 : static_cast<double>(kTwoOverPi[static_cast<std::size_t>(j)]);

  auto at = [](auto& array, int index) -> auto& { return array[static_cast<std::size_t>(index)]; };

  // Each product of two 24-bit chunks has at most 48 bits and at most three are added, so these
  // sums are exact.
  for (int i = 0; i <= jk; ++i) {
    double fw = 0.0;
    for (j = 0; j <= jx; ++j) fw += at(x, j) * at(f, jx + i - j);
    at(q, i) = fw;
  }

  int jz = jk;
  int n = 0;
  int ih = 0;
  double z = 0.0;
  for (;;) {
    // Distil q[] into 24-bit integers, most significant last.
    int i = 0;
    z = at(q, jz);
    for (j = jz; j > 0; ++i, --j) {
      // fw is the carry into the next higher term and the remainder becomes the chunk: 2^24 + 5
      // leaves 5 and carries 1.
      const double fw = static_cast<double>(static_cast<std::int32_t>(kTwoNeg24 * z));
      at(iq, i) = static_cast<std::int32_t>(z - kTwo24 * fw);
      z = at(q, j - 1) + fw;
    }

    z = std::ldexp(z, q0);
    // Whole multiples of 8 go first, so that the cast to int fits and z keeps its fraction: 21.25
    // becomes 5.25, then n = 5 and z = 0.25.
    z -= 8.0 * std::floor(z * 0.125);
    n = static_cast<int>(z);
    z -= static_cast<double>(n);
    ih = 0;
    // With q0 above 0, the top q0 bits of the highest chunk still belong to the integer, so they
    // move into n. The bit below them is worth one half and becomes ih. With a negative q0 the
    // half shows in z itself, which ih = 2 records.
    if (q0 > 0) {
      i = at(iq, jz - 1) >> (24 - q0);
      n += i;
      at(iq, jz - 1) -= i << (24 - q0);
      ih = at(iq, jz - 1) >> (23 - q0);
    } else if (q0 == 0) {
      ih = at(iq, jz - 1) >> 23;
    } else if (z >= 0.5) {
      ih = 2;
    }

    if (ih > 0) {  // the fraction exceeds one half: take 1 - q
      n += 1;
      int carry = 0;
      // Subtracts the chunks from 1 as one long number, lowest first: zeros stay, the first
      // non-zero chunk is taken from 2^24 and later ones from 2^24 - 1. So {3, 5} becomes
      // {0xFFFFFD, 0xFFFFFA}.
      for (i = 0; i < jz; ++i) {
        j = at(iq, i);
        if (carry == 0) {
          if (j != 0) {
            carry = 1;
            at(iq, i) = 0x1000000 - j;
          }
        } else {
          at(iq, i) = 0xffffff - j;
        }
      }
      // The complement has set the integer bits that were moved into n, so they are cleared again.
      if (q0 == 1) {
        at(iq, jz - 1) &= 0x7fffff;
      } else if (q0 == 2) {
        at(iq, jz - 1) &= 0x3fffff;
      }
      if (ih == 2) {
        z = 1.0 - z;
        // The chunks below borrowed one unit of z's last place, which is 2^q0.
        if (carry != 0) z -= std::ldexp(1.0, q0);
      }
    }

    // A zero result may only be cancellation: take more chunks of 2/pi.
    if (z == 0.0) {
      j = 0;
      for (i = jz - 1; i >= jk; --i) j |= at(iq, i);
      if (j == 0) {
        // k grows by one for each zero chunk from iq[jk - 1] down, so deeper cancellation brings
        // in more terms: if iq[3] is zero and iq[2] is not, jz goes from 4 to 6. The distillation
        // then starts afresh, because the new low terms can carry upwards.
        int k = 1;
        while (at(iq, jk - k) == 0) ++k;
        for (i = jz + 1; i <= jz + k; ++i) {
          at(f, jx + i) = static_cast<double>(kTwoOverPi[static_cast<std::size_t>(jv + i)]);
          double fw = 0.0;
          for (j = 0; j <= jx; ++j) fw += at(x, j) * at(f, jx + i - j);
          at(q, i) = fw;
        }
        jz += k;
        continue;
      }
    }
    break;
  }

  // Brings the fraction to chunks only, with iq[jz] the highest and non-zero. Leading zero chunks
  // are dropped, each lowering q0 by 24; a non-zero z is scaled back to an integer and takes one
  // chunk, or two from 2^24 up.
  if (z == 0.0) {
    jz -= 1;
    q0 -= 24;
    while (at(iq, jz) == 0) {
      --jz;
      q0 -= 24;
    }
  } else {
    z = std::ldexp(z, -q0);
    if (z >= kTwo24) {
      const double fw = static_cast<double>(static_cast<std::int32_t>(kTwoNeg24 * z));
      at(iq, jz) = static_cast<std::int32_t>(z - kTwo24 * fw);
      jz += 1;
      q0 += 24;
      at(iq, jz) = static_cast<std::int32_t>(fw);
    } else {
      at(iq, jz) = static_cast<std::int32_t>(z);
    }
  }

  double fw = std::ldexp(1.0, q0);
  for (int i = jz; i >= 0; --i) {
    at(q, i) = fw * static_cast<double>(at(iq, i));
    fw *= kTwoNeg24;
  }

  // Multiplies the fraction by pi/2 to get radians. fq[0] gathers the largest products and later
  // entries ever smaller ones; jp limits this to the first five pieces of pi/2.
  for (int i = jz; i >= 0; --i) {
    fw = 0.0;
    for (int k = 0; k <= jp && k <= jz - i; ++k) fw += kPio2Pieces[static_cast<std::size_t>(k)] * at(q, i + k);
    at(fq, jz - i) = fw;
  }

  // Adding from the smallest term up keeps rounding low. y[1] then recovers what y[0] rounded
  // away, and both are negated if 1 - q was taken, since n was raised by one.
  fw = 0.0;
  for (int i = jz; i >= 0; --i) fw += at(fq, i);
  y[0] = ih == 0 ? fw : -fw;
  fw = at(fq, 0) - fw;
  for (int i = 1; i <= jz; ++i) fw += at(fq, i);
  y[1] = ih == 0 ? fw : -fw;
  return n & 7;
}

// fdlibm's __ieee754_rem_pio2: x - n*pi/2 as y[0] + y[1], returns n.
int remPio2(double x, double y[2]) {
  const std::int32_t hx = highWord(x);
  const std::int32_t ix = hx & 0x7fffffff;
  if (ix <= 0x3fe921fb) {
    y[0] = x;
    y[1] = 0.0;
    return 0;
  }
  if (ix < 0x4002d97c) {  // |x| < 3pi/4: n is 1 or -1
    if (hx > 0) {
      double z = x - kPio2_1;
      if (ix != 0x3ff921fb) {
        y[0] = z - kPio2_1t;
        // Recovers the part of the subtraction that rounding y[0] lost; the other branches form
        // their tails the same way.
        y[1] = (z - y[0]) - kPio2_1t;
      } else {  // near pi/2: 33 more bits of pi
        z -= kPio2_2;
        y[0] = z - kPio2_2t;
        y[1] = (z - y[0]) - kPio2_2t;
      }
      return 1;
    }
    double z = x + kPio2_1;
    if (ix != 0x3ff921fb) {
      y[0] = z + kPio2_1t;
      y[1] = (z - y[0]) + kPio2_1t;
    } else {
      z += kPio2_2;
      y[0] = z + kPio2_2t;
      y[1] = (z - y[0]) + kPio2_2t;
    }
    return -1;
  }
  if (ix <= 0x413921fb) {  // |x| up to 2^19 pi/2
    double t = std::fabs(x);
    // The nearest multiple of pi/2: for x = 10, 6.37 + 0.5 truncates to n = 6 and leaves about
    // 0.575.
    const int n = static_cast<int>(t * kInvPio2 + 0.5);
    const double fn = static_cast<double>(n);
    double r = t - fn * kPio2_1;
    double w = fn * kPio2_1t;
    // A high word different from that of n*pi/2 rules out heavy cancellation, so one step is
    // enough. The test of n comes first because it also keeps the index inside the table.
    if (n < 32 && ix != kNPio2HighWords[static_cast<std::size_t>(n - 1)]) {
      y[0] = r - w;
    } else {
      const std::int32_t j = ix >> 20;
      y[0] = r - w;
      // The drop in exponent from x to y[0] counts the leading bits cancelled; the mask removes
      // the sign, as y[0] may be negative. The double nearest pi loses 54 and so takes both
      // further steps.
      std::int32_t i = j - ((highWord(y[0]) >> 20) & 0x7ff);
      if (i > 16) {  // second step, good to 118 bits
        t = r;
        w = fn * kPio2_2;
        r = t - w;
        // (t - r) - w is the rounding error of the line above, folded into the next correction.
        w = fn * kPio2_2t - ((t - r) - w);
        y[0] = r - w;
        i = j - ((highWord(y[0]) >> 20) & 0x7ff);
        if (i > 49) {  // third step, 151 bits
          t = r;
          w = fn * kPio2_3;
          r = t - w;
          w = fn * kPio2_3t - ((t - r) - w);
          y[0] = r - w;
        }
      }
    }
    y[1] = (r - y[0]) - w;
    if (hx < 0) {
      y[0] = -y[0];
      y[1] = -y[1];
      return -n;
    }
    return n;
  }
  if (ix >= 0x7ff00000) {
    y[0] = y[1] = x - x;
    return 0;
  }
  // z = |x| scaled to [2^23, 2^24), split into three 24-bit chunks.
  const int e0 = (ix >> 20) - 1046;
  // For x = 2^30, e0 is 7 and z is 2^23, so the chunks are {8388608, 0, 0} and nx drops to 1.
  double z = fromWords(static_cast<std::uint32_t>(ix - (e0 << 20)), lowWord(x));
  std::array<double, 3> tx{};
  for (std::size_t i = 0; i < 2; ++i) {
    tx[i] = static_cast<double>(static_cast<std::int32_t>(z));
    z = (z - tx[i]) * kTwo24;
  }
  tx[2] = z;
  int nx = 3;
  while (tx[static_cast<std::size_t>(nx - 1)] == 0.0) --nx;
  const int n = remPio2Large(tx, y, e0, nx);
  // The reduction worked on |x|, so a negative x negates the remainder and the quotient together.
  if (hx < 0) {
    y[0] = -y[0];
    y[1] = -y[1];
    return -n;
  }
  return n;
}

// fdlibm's __kernel_sin on [-pi/4, pi/4]; y is the tail of x, used when iy is 1.
double kernelSin(double x, double y, int iy) {
  constexpr double S1 = bitsToDouble(0xBFC5555555555549);
  constexpr double S2 = bitsToDouble(0x3F8111111110F8A6);
  constexpr double S3 = bitsToDouble(0xBF2A01A019C161D5);
  constexpr double S4 = bitsToDouble(0x3EC71DE357B1FE7D);
  constexpr double S5 = bitsToDouble(0xBE5AE5E68A2B9CEB);
  constexpr double S6 = bitsToDouble(0x3DE5D93A5ACFD57C);
  const std::int32_t ix = highWord(x) & 0x7fffffff;
  if (ix < 0x3e400000) {  // |x| < 2^-27
    // The cubic term is too small to change x here, and returning x itself keeps the sign of a
    // zero.
    if (static_cast<int>(x) == 0) return x;
  }
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  if (iy == 0) return x + v * (S1 + z * r);
  // Beyond the polynomial in x, this adds y * (1 - x*x/2), the tail times the leading terms of
  // cos(x).
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// fdlibm's __kernel_cos on [-pi/4, pi/4].
double kernelCos(double x, double y) {
  constexpr double C1 = bitsToDouble(0x3FA555555555554C);
  constexpr double C2 = bitsToDouble(0xBF56C16C16C15177);
  constexpr double C3 = bitsToDouble(0x3EFA01A019CB1590);
  constexpr double C4 = bitsToDouble(0xBE927E4F809C52AD);
  constexpr double C5 = bitsToDouble(0x3E21EE9EBDB4B1C4);
  constexpr double C6 = bitsToDouble(0xBDA8FAE9BE8838D4);
  const std::int32_t ix = highWord(x) & 0x7fffffff;
  if (ix < 0x3e400000) {
    // x*x/2 is below 2^-55 here, too little to move the result off 1.
    if (static_cast<int>(x) == 0) return 1.0;
  }
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  if (ix < 0x3FD33333) return 1.0 - (0.5 * z - (z * r - x * y));  // |x| < 0.3
  // qx = |x|/4 (high word only), or 0.28125 above 0.78125.
  const double qx = ix > 0x3fe90000 ? 0.28125 : fromWords(static_cast<std::uint32_t>(ix - 0x00200000), 0);
  // Taking qx from both 1 and x*x/2 leaves a exact and makes the rounded term small. For x = 0.5,
  // qx is 0.125, a is 0.875 and hz is 0, so only the polynomial part is left to add.
  const double hz = 0.5 * z - qx;
  const double a = 1.0 - qx;
  return a - (hz - (z * r - x * y));
}

}  // namespace

double FdLibmTrig::Sin::compute(double x) {
  const std::int32_t ix = highWord(x) & 0x7fffffff;
  if (ix <= 0x3fe921fb) return kernelSin(x, 0.0, 0);
  if (ix >= 0x7ff00000) return x - x;
  double y[2];
  const int n = remPio2(x, y);
  // Each quarter turn swaps sine and cosine, and two turns flip the sign. n may be negative: -1 &
  // 3 is 3, one quarter turn back. For the double nearest pi, n is 2 and the remainder about
  // -1.22e-16, so the negated sine is positive.
  switch (n & 3) {
    case 0:
      return kernelSin(y[0], y[1], 1);
    case 1:
      return kernelCos(y[0], y[1]);
    case 2:
      return -kernelSin(y[0], y[1], 1);
    default:
      return -kernelCos(y[0], y[1]);
  }
}

double FdLibmTrig::Cos::compute(double x) {
  const std::int32_t ix = highWord(x) & 0x7fffffff;
  if (ix <= 0x3fe921fb) return kernelCos(x, 0.0);
  if (ix >= 0x7ff00000) return x - x;
  double y[2];
  const int n = remPio2(x, y);
  // The same quarter turns, one step ahead of the sine: cos(r + pi/2) is -sin(r). For x = 10, n =
  // 6 selects -cos(0.575), about -0.839.
  switch (n & 3) {
    case 0:
      return kernelCos(y[0], y[1]);
    case 1:
      return -kernelSin(y[0], y[1], 1);
    case 2:
      return -kernelCos(y[0], y[1]);
    default:
      return kernelSin(y[0], y[1], 1);
  }
}

}  // namespace vaxo::util
