/*
 * Turns a finite binary floating-point value into a short decimal that reads back to it, and lays
 * that decimal out as text. shortest() splits the bits into c * 2^q, answers smaller whole numbers
 * directly and hands the rest to decimal(). There the value and both ends of its rounding interval
 * are scaled by a power of ten from kG, and the candidates are compared as integers.
 * appendFloatingText() deals with NaN, infinity and zero first, since shortest() does not test for
 * them. The tables are built at compile time and only read afterwards.
 */
#include "wirelet/schubfach.hpp"

#include <array>
#include <cmath>
#include <bit>
#include <cstddef>

namespace vaxo::wirelet {
namespace {

__extension__ using Uint128 = unsigned __int128;

constexpr std::uint64_t kMask63 = (std::uint64_t{1} << 63) - 1;
constexpr std::uint64_t kMask32 = (std::uint64_t{1} << 32) - 1;

// ---------------------------------------------------------------------------
// The table of scaled powers of ten, derived from its definition at compile
// time with exact multi-word arithmetic, so no constant is copied by hand.

constexpr int kLimbs = 20;  // 1280 bits: 10^324 needs 1077, 2^1095 the most

struct Big {
  std::uint64_t w[kLimbs]{};
  int used = 1;  // limbs at and above this one are zero
};

// A product plus the carry stays below 2^128, so one limb of carry is enough. A final carry opens
// a new limb, for which b must have room.
constexpr void multiplySmall(Big& b, std::uint64_t m) {
  Uint128 carry = 0;
  for (int i = 0; i < b.used; ++i) {
    const Uint128 p = static_cast<Uint128>(b.w[i]) * m + carry;
    b.w[i] = static_cast<std::uint64_t>(p);
    carry = p >> 64;
  }
  if (carry != 0) b.w[b.used++] = static_cast<std::uint64_t>(carry);
}

// Long division from the top limb down. The rest is below d at each step, so the partial quotient
// fits in 64 bits.
constexpr void divideSmall(Big& b, std::uint64_t d) {
  Uint128 rest = 0;
  for (int i = b.used - 1; i >= 0; --i) {
    const Uint128 cur = (rest << 64) | b.w[i];
    b.w[i] = static_cast<std::uint64_t>(cur / d);
    rest = cur % d;
  }
  while (b.used > 1 && b.w[b.used - 1] == 0) --b.used;
}

constexpr int bitLength(const Big& b) {
  return (b.used - 1) * 64 + (64 - std::countl_zero(b.w[b.used - 1]));
}

// The 128 bits of b starting at bit `from`.
constexpr Uint128 bitsFrom(const Big& b, int from) {
  Uint128 out = 0;
  for (int bit = 0; bit < 128; bit += 64) {
    const int at = from + bit;
    const int limb = at / 64;
    const int shift = at % 64;
    std::uint64_t part = limb < kLimbs ? b.w[limb] >> shift : 0;
    // With shift 0 the next limb adds nothing, and shifting it by 64 would be undefined.
    if (shift != 0 && limb + 1 < kLimbs) part |= b.w[limb + 1] << (64 - shift);
    out |= static_cast<Uint128>(part) << bit;
  }
  return out;
}

constexpr std::uint64_t kTenTo19 = 10'000'000'000'000'000'000u;

constexpr std::uint64_t powerOfTen(int e) {
  std::uint64_t p = 1;
  for (int i = 0; i < e; ++i) p *= 10;
  return p;
}

constexpr int kEntries = Schubfach::MathUtils::kMaxK - Schubfach::MathUtils::kMinK + 1;

// Splits the 126-bit g into 63-bit halves, so both stay non-negative as signed words. Entry k
// starts at 2 * (k + 324), which puts k = 0 at 648.
constexpr void store(std::array<std::int64_t, 2 * kEntries>& table, int k, Uint128 g) {
  const auto at = static_cast<std::size_t>(2 * (k - Schubfach::MathUtils::kMinK));
  table[at] = static_cast<std::int64_t>(g >> 63);
  table[at + 1] = static_cast<std::int64_t>(static_cast<std::uint64_t>(g) & kMask63);
}

// One pass over i fills both k = -i and k = i, since the bit length of 10^i sets the scale of both
// entries. Adding 1 to the floor puts each entry just above the exact beta.
constexpr std::array<std::int64_t, 2 * kEntries> makeTable() {
  std::array<std::int64_t, 2 * kEntries> table{};
  Big power;  // 10^i
  power.w[0] = 1;
  for (int i = 0; i <= -Schubfach::MathUtils::kMinK; ++i) {
    const int length = bitLength(power);
    // k = -i: beta = 10^i * 2^-r, its integer part taken from the top 126 bits.
    Uint128 beta = length >= 126 ? bitsFrom(power, length - 126) : bitsFrom(power, 0) << (126 - length);
    store(table, -i, beta + 1);
    // k = i: beta = 2^(125 + length) / 10^i; dividing step by step by factors
    // of 10^i gives the same floor as one exact division.
    if (i > 0 && i <= Schubfach::MathUtils::kMaxK) {
      Big scaled;
      // 10^i lies between 2^(length - 1) and 2^length, so the quotient lands between 2^125 and
      // 2^126.
      const int top = 125 + length;
      scaled.used = top / 64 + 1;
      scaled.w[top / 64] = std::uint64_t{1} << (top % 64);
      int rest = i;
      for (; rest >= 19; rest -= 19) divideSmall(scaled, kTenTo19);
      if (rest > 0) divideSmall(scaled, powerOfTen(rest));
      store(table, i, bitsFrom(scaled, 0) + 1);
    }
    multiplySmall(power, 10);
  }
  return table;
}

constexpr std::array<std::int64_t, 2 * kEntries> kG = makeTable();

static_assert(kG[2 * 324] == std::int64_t{1} << 62 && kG[2 * 324 + 1] == 1, "10^0 must scale to 2^125 + 1");

constexpr std::array<std::int64_t, 18> kPow10 = [] {
  std::array<std::int64_t, 18> p{};
  std::int64_t v = 1;
  for (auto& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}();

// ---------------------------------------------------------------------------

using MathUtils = Schubfach::MathUtils;

// k is not checked here; it must lie from kMinK to kMaxK.
inline std::int64_t tableG1(std::int32_t k) { return kG[static_cast<std::size_t>(2 * (k - MathUtils::kMinK))]; }
inline std::int64_t tableG0(std::int32_t k) { return kG[static_cast<std::size_t>(2 * (k - MathUtils::kMinK) + 1)]; }

inline std::uint64_t multiplyHigh(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>((static_cast<Uint128>(a) * b) >> 64);
}

// floor(g * cp / 2^127) with g = g1 * 2^63 + g0, made odd when inexact. All
// operands are non-negative, so the unsigned products equal the signed ones.
inline std::int64_t roundToOdd(std::uint64_t g1, std::uint64_t g0, std::uint64_t cp) {
  const std::uint64_t a = multiplyHigh(g0, cp);
  const Uint128 y = static_cast<Uint128>(g1) * cp;
  const auto b = static_cast<std::uint64_t>(y);
  const auto d = static_cast<std::uint64_t>(y >> 64);
  const std::uint64_t z = (b >> 1) + a;
  const std::uint64_t p = d + (z >> 63);
  // The sum reaches 2^63 just when the low 63 bits of z are not all zero: 0 gives 0, 1 gives 1.
  // The top bit of z was already carried into p.
  return static_cast<std::int64_t>(p | (((z & kMask63) + kMask63) >> 63));
}

// Computes floor(g * cp / 2^95) from a single 64-bit factor. Bit 31 of a falls under the mask too,
// but when it is set the result is already odd.
inline std::int32_t roundToOdd(std::uint64_t g, std::uint64_t cp) {
  const std::uint64_t a = multiplyHigh(g, cp);
  return static_cast<std::int32_t>((a >> 31) | (((a & kMask32) + kMask32) >> 32));
}

constexpr std::int64_t kDoubleHiddenBit = std::int64_t{1} << 52;
constexpr std::int32_t kDoubleMinExponent = -1074;
constexpr std::int32_t kFloatHiddenBit = 1 << 23;
constexpr std::int32_t kFloatMinExponent = -149;

}  // namespace

// vb, vbl and vbr are four times the value and its interval ends, divided by 10^k and rounded to
// odd. They are compared with multiples of four and with an even midpoint, so a dropped remainder
// cannot pass for equality.
Schubfach::Decimal Schubfach::DoubleToDecimal::decimal(std::int32_t q, std::int64_t c, std::int32_t dk) noexcept {
  // When c is odd the ends of the rounding interval do not read back.
  const std::int64_t odd = c & 1;
  // In quarters of 2^q the midpoints to the neighbours are whole numbers, 4c + 2 above and 4c - 2
  // below.
  const std::int64_t cb = c << 2;
  const std::int64_t cbr = cb + 2;
  std::int64_t cbl;
  std::int32_t k;
  // At the smallest exponent the values below are spaced as widely as those above, so 2^52 has an
  // even interval there.
  if (c != kDoubleHiddenBit || q == kDoubleMinExponent) {
    cbl = cb - 2;
    k = MathUtils::flog10pow2(q);
  } else {
    // A power of two: the next lower value lies only half as far away.
    cbl = cb - 1;
    k = MathUtils::flog10threeQuartersPow2(q);
  }
  // Cancels the binary scale of the table entry. h comes out from 2 to 5, so with c below 2^53 the
  // shifted operands stay below 2^60.
  const std::int32_t h = q + MathUtils::flog2pow10(-k) + 2;
  const auto g1 = static_cast<std::uint64_t>(tableG1(k));
  const auto g0 = static_cast<std::uint64_t>(tableG0(k));
  const std::int64_t vb = roundToOdd(g1, g0, static_cast<std::uint64_t>(cb) << h);
  const std::int64_t vbl = roundToOdd(g1, g0, static_cast<std::uint64_t>(cbl) << h);
  const std::int64_t vbr = roundToOdd(g1, g0, static_cast<std::uint64_t>(cbr) << h);

  // For 0.1, c = 7205759403792794, q = -56 and k = -17. Then vb = 40000000000000003, vbl =
  // 39999999999999999 and vbr = 40000000000000005, so s = 10^16. sp10 equals s and lies inside,
  // tp10 does not, and the result is 10^16 * 10^-17.
  const std::int64_t s = vb >> 2;
  if (s >= 100) {
    // 10 * floor(s / 10), by a reciprocal multiply.
    const std::int64_t sp10 =
        10 * static_cast<std::int64_t>(multiplyHigh(static_cast<std::uint64_t>(s), 1844674407370955168u));
    const std::int64_t tp10 = sp10 + 10;
    const bool upin = vbl + odd <= sp10 << 2;
    const bool wpin = (tp10 << 2) + odd <= vbr;
    // dk is left out because shortest() passes -1 only with c up to 20, where s is at most 98.
    if (upin != wpin) return {upin ? sp10 : tp10, k};
  }
  const std::int64_t t = s + 1;
  const bool uin = vbl + odd <= s << 2;
  const bool win = (t << 2) + odd <= vbr;
  if (uin != win) return {uin ? s : t, k + dk};
  // Both candidates or neither lie inside, so the nearer wins and a tie goes to the even one. The
  // smallest double arrives as c = 10, q = -1074, dk = -1: k = -324, vb = 197, s = 49 and cmp =
  // -1, giving 49 * 10^-325.
  const std::int64_t cmp = vb - ((s + t) << 1);
  return {cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k + dk};
}

void Schubfach::DoubleToDecimal::toDecimal(bool negative, std::int32_t q, std::int64_t c, std::int32_t dk,
                                           DoubleEncoder& sink) {
  const Decimal d = decimal(q, c, dk);
  sink.encodeDouble(negative, d.significand, d.exponent);
}

Schubfach::Decimal Schubfach::FloatToDecimal::decimal(std::int32_t q, std::int32_t c, std::int32_t dk) noexcept {
  const std::int64_t odd = c & 1;
  const std::int64_t cb = static_cast<std::int64_t>(c) << 2;
  const std::int64_t cbr = cb + 2;
  std::int64_t cbl;
  std::int32_t k;
  if (c != kFloatHiddenBit || q == kFloatMinExponent) {
    cbl = cb - 2;
    k = MathUtils::flog10pow2(q);
  } else {
    cbl = cb - 1;
    k = MathUtils::flog10threeQuartersPow2(q);
  }
  // h is 33 to 36 here, so with c below 2^24 the operands stay below 2^62.
  const std::int32_t h = q + MathUtils::flog2pow10(-k) + 33;
  const auto g = static_cast<std::uint64_t>(tableG1(k)) + 1;
  const std::int64_t vb = roundToOdd(g, static_cast<std::uint64_t>(cb) << h);
  const std::int64_t vbl = roundToOdd(g, static_cast<std::uint64_t>(cbl) << h);
  const std::int64_t vbr = roundToOdd(g, static_cast<std::uint64_t>(cbr) << h);

  const std::int64_t s = vb >> 2;
  if (s >= 100) {
    // 1717986919 is 2^34 / 10 rounded up, so the shift yields floor(s / 10): s = 105 gives 10, and
    // sp10 is 100.
    const std::int64_t sp10 = 10 * static_cast<std::int64_t>((static_cast<std::uint64_t>(s) * 1717986919u) >> 34);
    const std::int64_t tp10 = sp10 + 10;
    const bool upin = vbl + odd <= sp10 << 2;
    const bool wpin = (tp10 << 2) + odd <= vbr;
    if (upin != wpin) return {upin ? sp10 : tp10, k};
  }
  const std::int64_t t = s + 1;
  const bool uin = vbl + odd <= s << 2;
  const bool win = (t << 2) + odd <= vbr;
  if (uin != win) return {uin ? s : t, k + dk};
  const std::int64_t cmp = vb - ((s + t) << 1);
  return {cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k + dk};
}

void Schubfach::FloatToDecimal::toDecimal(bool negative, std::int32_t q, std::int32_t c, std::int32_t dk,
                                          FloatEncoder& sink) {
  const Decimal d = decimal(q, c, dk);
  sink.encodeFloat(negative, static_cast<std::int32_t>(d.significand), d.exponent);
}

Schubfach::Decimal Schubfach::shortest(double magnitude) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto bq = static_cast<std::int32_t>((bits >> 52) & 0x7ff);
  const auto t = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 52) - 1));
  if (bq == 0) {
    // Scaling a tiny subnormal significand by ten keeps the estimates exact.
    if (t < 3) return DoubleToDecimal::decimal(kDoubleMinExponent, 10 * t, -1);
    return DoubleToDecimal::decimal(kDoubleMinExponent, t, 0);
  }
  const std::int64_t c = kDoubleHiddenBit | t;
  const std::int32_t n = 1075 - bq;
  // A whole number has n zero bits at the bottom of c: 3.0 has n = 51 and c = 3 * 2^51, so c >> n
  // is 3.
  if (0 < n && n < 53 && (c & ((std::int64_t{1} << n) - 1)) == 0) return {c >> n, 0};
  return DoubleToDecimal::decimal(-n, c, 0);
}

Schubfach::Decimal Schubfach::shortest(float magnitude) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const auto bq = static_cast<std::int32_t>((bits >> 23) & 0xff);
  const auto t = static_cast<std::int32_t>(bits & ((1u << 23) - 1));
  if (bq == 0) {
    // The scaled c is at most 70 and s at most 98, which stays below the branch that ignores dk.
    if (t < 8) return FloatToDecimal::decimal(kFloatMinExponent, 10 * t, -1);
    return FloatToDecimal::decimal(kFloatMinExponent, t, 0);
  }
  const std::int32_t c = kFloatHiddenBit | t;
  const std::int32_t n = 150 - bq;
  if (0 < n && n < 24 && (c & ((1 << n) - 1)) == 0) return {c >> n, 0};
  return FloatToDecimal::decimal(-n, c, 0);
}

std::int64_t Schubfach::MathUtils::g1(std::int32_t k) noexcept { return tableG1(k); }
std::int64_t Schubfach::MathUtils::g0(std::int32_t k) noexcept { return tableG0(k); }
std::int64_t Schubfach::MathUtils::pow10(std::int32_t e) noexcept { return kPow10[static_cast<std::size_t>(e)]; }

namespace {

// Both float kinds print as the shortest decimal that reads back: plain from
// 10^-3 up to below 10^7 with at least one fraction digit, else scientific.
template <class F>
void appendFloatingText(std::string& out, F value) {
  // NaN comes before the sign test because it may carry a sign bit, which is not printed.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::signbit(value)) out += '-';
  const F magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    out += "Infinity";
    return;
  }
  if (magnitude == 0) {
    out += "0.0";
    return;
  }
  Schubfach::Decimal d = Schubfach::shortest(magnitude);
  // Ends because the significand is not zero here; 10^16 * 10^-17 becomes 1 * 10^-1.
  while (d.significand % 10 == 0) {
    d.significand /= 10;
    ++d.exponent;
  }
  const std::string digits = std::to_string(d.significand);
  const auto n = static_cast<std::int32_t>(digits.size());
  const std::int32_t point = d.exponent + n;  // value = 0.digits * 10^point
  // 0.001 has point -2 and prints plain, while 0.0001 has point -3 and becomes 1.0E-4. 9999999 has
  // point 7, while 10^7 has point 8 and becomes 1.0E7.
  if (point > -3 && point <= 7) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (n <= point) {
      out += digits;
      out.append(static_cast<std::size_t>(point - n), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out += '.';
      out.append(digits, static_cast<std::size_t>(point));
    }
    return;
  }
  out += digits[0];
  out += '.';
  if (n > 1) {
    out.append(digits, 1);
  } else {
    out += '0';
  }
  out += 'E';
  // One digit stands before the point here, not none as in 0.digits, hence the 1 taken off.
  out += std::to_string(point - 1);
}

}  // namespace

void Schubfach::appendText(std::string& out, double value) { appendFloatingText(out, value); }
void Schubfach::appendText(std::string& out, float value) { appendFloatingText(out, value); }

}  // namespace vaxo::wirelet
