/*
 * Checks the conversion of doubles and floats to short decimals against fixed values and against
 * std::to_chars. For the comparison, our significand and exponent lose their trailing zeros and
 * the peer's scientific text is parsed back into the same form, so both sides are plain digits
 * with the exponent of the last one. Fixed tables pin the raw decimals, the sink interface and the
 * integer helpers, while random and systematic sweeps feed positive, finite, nonzero values to the
 * comparison.
 */
#include "wirelet/schubfach.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace vaxo::wirelet {
namespace {

// Millions in an optimised build; a tenth in the sanitizer (debug) build.
#ifdef NDEBUG
constexpr int kRandomValues = 3'000'000;
#else
constexpr int kRandomValues = 300'000;
#endif

// Digits without trailing zeros and the exponent of their last digit.
struct Digits {
  std::uint64_t digits;
  std::int32_t exponent;
  // Number of decimal digits in the field digits; agreesWithPeer uses it to recognise one- and
  // two-digit results.
  int count;
  bool operator==(const Digits&) const = default;
};

// The significand must not be zero, since 0 % 10 is 0 and the loop would not end. For 0.1,
// 10000000000000000E-17 loses 16 zeros and becomes 1E-1 with a count of 1.
Digits normalised(Schubfach::Decimal d) {
  std::uint64_t f = static_cast<std::uint64_t>(d.significand);
  std::int32_t e = d.exponent;
  while (f % 10 == 0) {
    f /= 10;
    ++e;
  }
  int count = 0;
  for (std::uint64_t rest = f; rest != 0; rest /= 10) ++count;
  return {f, e, count};
}

// The digits of std::to_chars's scientific text ("d.ddde-x"), with the
// precision given or shortest.
template <class F>
Digits peerDigits(F value, int precision = -1) {
  // Room for 17 digits, the point and the exponent, plus the terminator, which to_chars does not
  // write and atoi needs below.
  char text[64];
  const auto result = precision < 0 ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific)
                                    : std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                                                    precision);
  *result.ptr = '\0';
  std::uint64_t f = 0;
  int count = 0;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') {
      f = f * 10 + static_cast<std::uint64_t>(*p - '0');
      ++count;
    }
  }
  // The exponent in the text belongs to the first digit; subtracting count - 1 moves it to the
  // last. "1.25e-03" gives f = 125 and count = 3, so e = -3 - 2 = -5.
  std::int32_t e = std::atoi(p + 1) - (count - 1);
  // A fixed precision can leave a trailing zero, as in "5.0e-01", which normalised() would have
  // removed; here 50E-2 becomes 5E-1.
  while (count > 1 && f % 10 == 0) {
    f /= 10;
    ++e;
    --count;
  }
  return {f, e, count};
}

// Ours must give the peer's shortest digits, except where one digit would do:
// then the nearest two-digit decimal. Returns false (after reporting) on a
// difference; counts the one-digit cases.
template <class F>
bool agreesWithPeer(F value, int& oneDigitCases) {
  const Digits ours = normalised(Schubfach::shortest(value));
  const Digits peer = peerDigits(value);
  if (ours == peer) return true;
  // For the smallest double the peer's shortest form is 5E-324 and ours is 49E-325. Precision 1
  // asks the peer for two digits, 4.9e-324, and those agree with ours.
  if (peer.count == 1 && ours.count <= 2 && ours == peerDigits(value, 1)) {
    ++oneDigitCases;
    return true;
  }
  ADD_FAILURE() << std::hexfloat << value << ": ours " << ours.digits << "E" << ours.exponent << ", peer "
                << peer.digits << "E" << peer.exponent;
  return false;
}

// The expected value is significand * 10^exponent exactly as shortest() returns it, before any
// zeros are stripped.
struct DoubleCase {
  double value;
  std::int64_t significand;
  std::int32_t exponent;
};

TEST(SchubfachTest, DecimalsOfDoubles) {
  // 0.1 is expected as 10000000000000000E-17, trailing zeros included, whereas 1200.0 comes back
  // as 1200E0. 2^60 = 1152921504606846976 is cut to 11529215046068470E2, which is enough to tell
  // it from its neighbours.
  const DoubleCase cases[] = {
      {std::numeric_limits<double>::denorm_min(), 49, -325},
      {2 * std::numeric_limits<double>::denorm_min(), 99, -325},
      {std::numeric_limits<double>::min(), 22250738585072014, -324},
      {std::numeric_limits<double>::max(), 17976931348623157, 292},
      {0.1, 10000000000000000, -17},
      {0.3, 30000000000000000, -17},
      {std::ldexp(1.0, 60), 11529215046068470, 2},
      {std::ldexp(1.0, 53), 9007199254740992, 0},
      {1e23, 10000000000000000, 7},
      {1.0, 1, 0},      // the integer shortcut
      {1200.0, 1200, 0},
  };
  for (const DoubleCase& c : cases) {
    const Schubfach::Decimal d = Schubfach::shortest(c.value);
    EXPECT_EQ(d.significand, c.significand) << c.value;
    EXPECT_EQ(d.exponent, c.exponent) << c.value;
  }
}

TEST(SchubfachTest, DecimalsOfFloats) {
  struct FloatCase {
    float value;
    std::int64_t significand;
    std::int32_t exponent;
  };
  // Float significands are shorter: 0.1f is 100000000E-9, with 9 digits instead of 17. 16777216 is
  // 2^24 and comes back whole.
  const FloatCase cases[] = {
      {std::numeric_limits<float>::denorm_min(), 14, -46},
      {std::numeric_limits<float>::min(), 11754944, -45},
      {std::numeric_limits<float>::max(), 34028235, 31},
      {0.1f, 100000000, -9},
      {16777216.0f, 16777216, 0},
  };
  for (const FloatCase& c : cases) {
    const Schubfach::Decimal d = Schubfach::shortest(c.value);
    EXPECT_EQ(d.significand, c.significand) << c.value;
    EXPECT_EQ(d.exponent, c.exponent) << c.value;
  }
}

TEST(SchubfachTest, SinkReceivesTheDecimalOnceWithTheSign) {
  struct Sink : Schubfach::DoubleEncoder, Schubfach::FloatEncoder {
    int calls = 0;
    bool negative = false;
    std::int64_t f = 0;
    std::int32_t e = 0;
    void encodeDouble(bool n, std::int64_t significand, std::int32_t exponent) override {
      ++calls;
      negative = n;
      f = significand;
      e = exponent;
    }
    // Forwards to encodeDouble, so that one counter and one set of fields record both kinds of
    // call.
    void encodeFloat(bool n, std::int32_t significand, std::int32_t exponent) override {
      encodeDouble(n, significand, exponent);
    }
  } sink;
  // 0.1 = 0x1.999999999999ap-4: c = 0x1999999999999a, q = -56.
  Schubfach::DoubleToDecimal::toDecimal(true, -56, 0x1999999999999a, 0, sink);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_TRUE(sink.negative);
  EXPECT_EQ(sink.f, 10000000000000000);
  EXPECT_EQ(sink.e, -17);
  // The smallest float: t = 1 below the tiny limit, passed as 10 with dk = -1.
  Schubfach::FloatToDecimal::toDecimal(false, -149, 10, -1, sink);
  // The counter runs on from the first conversion, so 2 means exactly one further call.
  EXPECT_EQ(sink.calls, 2);
  EXPECT_FALSE(sink.negative);
  // 2^-149 is about 1.4E-45. The scaled input 10 alone would give 14E-45, and dk = -1 lowers the
  // exponent to -46.
  EXPECT_EQ(sink.f, 14);
  EXPECT_EQ(sink.e, -46);
}

TEST(SchubfachTest, TableEntriesFollowTheirDefinition) {
  // floor(10^-k * 2^-r) + 1 with 2^125 <= it < 2^126, split at bit 63;
  // computed with exact rational arithmetic.
  struct Entry {
    std::int32_t k;
    std::int64_t g1;
    std::int64_t g0;
  };
  // For k = 0 the entry is 2^125 + 1, so g1 = 2^62 and g0 = 1. For k = 1 it is floor(0.1 * 2^128)
  // + 1: g1 is the whole part of 1.6 * 2^62, and the remaining 0.4 fills g0.
  constexpr Entry kEntries[] = {
      {-324, 5696189077778435540, 6557778377634271669}, {-100, 5271098971615261612, 1607514078628538134},
      {-1, 5764607523034234880, 1},                     {0, std::int64_t{1} << 62, 1},
      {1, 7378697629483820646, 3689348814741910324},    {17, 6646139978924579364, 4787255685089141233},
      {292, 9204188850495057447, 5294608251188331487},
  };
  for (const Entry& entry : kEntries) {
    EXPECT_EQ(Schubfach::MathUtils::g1(entry.k), entry.g1) << entry.k;
    EXPECT_EQ(Schubfach::MathUtils::g0(entry.k), entry.g0) << entry.k;
  }
  EXPECT_EQ(Schubfach::MathUtils::pow10(17), 100000000000000000);
}

TEST(SchubfachTest, IntegerEstimatesAreExactOverTheirRange) {
  for (std::int32_t q = -1100; q <= 1100; ++q) {
    // Rounding down, not towards zero, matters here: log10(2^-1) is about -0.30, so q = -1 must
    // give -1. The three-quarters form gives -1 already at q = 0, as 0.75 is below 1.
    const auto floorLog10Pow2 = static_cast<std::int32_t>(std::floor(q * std::log10(2.0L)));
    EXPECT_EQ(Schubfach::MathUtils::flog10pow2(q), floorLog10Pow2) << q;
    const auto floorLog10ThreeQuarters = static_cast<std::int32_t>(std::floor(std::log10(0.75L) + q * std::log10(2.0L)));
    EXPECT_EQ(Schubfach::MathUtils::flog10threeQuartersPow2(q), floorLog10ThreeQuarters) << q;
  }
  // The same holds for this estimate: 10^1 gives 3 and 10^-1 gives -4. The range includes the k
  // values of the table test above.
  for (std::int32_t e = -330; e <= 330; ++e) {
    const auto floorLog2Pow10 = static_cast<std::int32_t>(std::floor(e * std::log2(10.0L)));
    EXPECT_EQ(Schubfach::MathUtils::flog2pow10(e), floorLog2Pow10) << e;
  }
}

TEST(SchubfachTest, RandomDoublesMatchToChars) {
  // The fixed seed repeats the engine's sequence on each run. The numbers drawn through
  // uniform_int_distribution below may still differ between standard libraries.
  std::mt19937_64 random(20260101);
  int oneDigit = 0;
  int failures = 0;
  // Stopping at ten failures keeps a systematic error from flooding the output.
  for (int i = 0; i < kRandomValues && failures < 10; ++i) {
    // Random bits, not random numbers, spread the exponents evenly from subnormals to the largest
    // values. The mask clears the sign, which Digits does not hold.
    const double value = std::bit_cast<double>(random() & 0x7fffffffffffffffu);
    // Infinity and NaN have no decimal digits, and zero would not get out of the loop in
    // normalised().
    if (!std::isfinite(value) || value == 0) continue;
    if (!agreesWithPeer(value, oneDigit)) ++failures;
  }
  // Uniform doubles with few digits, where the shortest form is short.
  std::uniform_int_distribution<int> digits(1, 999);
  std::uniform_int_distribution<int> exponents(-320, 305);
  for (int i = 0; i < kRandomValues / 4 && failures < 10; ++i) {
    const double value = std::strtod((std::to_string(digits(random)) + "e" + std::to_string(exponents(random))).c_str(),
                                     nullptr);
    if (value == 0 || !std::isfinite(value)) continue;
    if (!agreesWithPeer(value, oneDigit)) ++failures;
  }
  EXPECT_EQ(failures, 0);
}

TEST(SchubfachTest, RandomFloatsMatchToChars) {
  std::mt19937 random(20260102);
  int oneDigit = 0;
  int failures = 0;
  for (int i = 0; i < kRandomValues && failures < 10; ++i) {
    // The engine's result type may be wider than 32 bits, while bit_cast needs equal sizes, hence
    // the cast.
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7fffffffu);
    if (!std::isfinite(value) || value == 0) continue;
    if (!agreesWithPeer(value, oneDigit)) ++failures;
  }
  EXPECT_EQ(failures, 0);
}

TEST(SchubfachTest, EveryClassOfBitPatterns) {
  int oneDigit = 0;
  int failures = 0;
  // The parameter is generic so that a float stays a float and takes the float conversion; the
  // casts in the calls below choose the type.
  auto check = [&](auto value) {
    if (!agreesWithPeer(value, oneDigit)) ++failures;
  };
  // Every power of two, and its neighbours: the narrow lower interval.
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    check(p);
    // Below the smallest subnormal lies zero, which the comparison cannot take.
    if (p > std::numeric_limits<double>::denorm_min()) check(std::nextafter(p, 0.0));
    // The top exponent is left out because 2 * p would overflow.
    if (e < 1023) check(std::nextafter(p, 2 * p));
  }
  for (int e = -149; e <= 127; ++e) {
    const float p = std::ldexp(1.0f, e);
    check(p);
    if (p > std::numeric_limits<float>::denorm_min()) check(std::nextafter(p, 0.0f));
    if (e < 127) check(std::nextafter(p, 2 * p));
  }
  // Powers of ten and their neighbours.
  for (int e = -323; e <= 308; ++e) {
    // 1e-323 rounds to twice the smallest double, so its lower neighbour is still above zero.
    const double p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
    check(p);
    check(std::nextafter(p, 0.0));
    check(std::nextafter(p, std::numeric_limits<double>::infinity()));
  }
  // Subnormals: the smallest ones (where a tiny significand is scaled) in
  // full, and every float subnormal in strides.
  for (std::uint64_t t = 1; t < 5000; ++t) check(std::bit_cast<double>(t));
  // The stride is odd, so the low bits still take every pattern.
  for (std::uint32_t t = 1; t < (1u << 23); t += 7) check(std::bit_cast<float>(t));
  // Integers, around 2^53 where the shortcut stops, and around 2^24.
  for (std::int64_t i = 1; i < 100000; ++i) check(static_cast<double>(i));
  // Above 2^53 doubles are 2 apart, so steps of 2 stay exact on both sides of it.
  for (std::int64_t i = -1000; i <= 1000; ++i) check(static_cast<double>((std::int64_t{1} << 53) + 2 * i));
  for (std::int32_t i = 1; i < (1 << 24) + 1000; i += 97) check(static_cast<float>(i));
  // The extremes.
  check(std::numeric_limits<double>::max());
  check(std::numeric_limits<double>::min());
  check(std::nextafter(std::numeric_limits<double>::min(), 0.0));
  check(std::numeric_limits<float>::max());
  check(std::numeric_limits<float>::min());
  check(std::nextafter(std::numeric_limits<float>::min(), 0.0f));
  EXPECT_EQ(failures, 0);
  // The smallest subnormals of both kinds are among the one-digit cases.
  EXPECT_GT(oneDigit, 2);
}

}  // namespace
}  // namespace vaxo::wirelet
