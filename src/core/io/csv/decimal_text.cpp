#include "core/io/csv/decimal_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <string_view>

#include "wirelet/schubfach.hpp"

namespace vaxo::core::io::csv {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::string_view kInfinity = "\u221E";

std::uint64_t pow10(std::int32_t e) { return static_cast<std::uint64_t>(wirelet::Schubfach::MathUtils::pow10(e)); }

std::uint64_t pow5(std::int32_t e) {
  std::uint64_t p = 1;
  for (std::int32_t i = 0; i < e; ++i) p *= 5;
  return p;
}

// Below 2^(52 - 4 * digits) a double's spacing is narrower than a unit of
// the last kept place, so no tie can sit between the double and its
// shortest digits: rounding the exact binary value gives the same text.
constexpr auto kExactRoundingLimits = [] {
  std::array<double, DecimalText::kMaxFractionDigits + 1> limits{};
  double limit = 4503599627370496.0;  // 2^52
  for (double& entry : limits) {
    entry = limit;
    limit /= 16;
  }
  return limits;
}();

// The binary parts of a finite double > 0: magnitude = c * 2^k.
struct Binary {
  std::uint64_t c;
  std::int32_t k;
};

Binary binaryOf(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased = static_cast<std::int32_t>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};
  return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// Sign of magnitude - tie * 10^-(digits + 1), exactly, for tie < 2^63.
int compareWithTie(double magnitude, std::uint64_t tie, std::int32_t digits) {
  const Binary b = binaryOf(magnitude);
  // c * 2^k * 10^(d+1) against tie, that is c * 5^(d+1) * 2^j.
  const Wide scaled = static_cast<Wide>(b.c) * pow5(digits + 1);
  const std::int32_t j = b.k + digits + 1;
  Wide left = scaled;
  Wide right = tie;
  if (j >= 0) {
    if (j >= 128 || scaled > (~Wide{0} >> j)) return 1;
    left = scaled << j;
  } else {
    const std::int32_t shift = -j;
    if (shift >= 128 || right > (~Wide{0} >> shift)) return -1;
    right = right << shift;
  }
  return left < right ? -1 : (left > right ? 1 : 0);
}

char* putUnsigned(char* at, std::uint64_t value) {
  return std::to_chars(at, at + std::numeric_limits<std::uint64_t>::digits10 + 1, value).ptr;
}

// Integer digits, then the fraction (below 10^digits) without trailing zeros.
char* putFixed(char* at, std::uint64_t integerPart, std::uint64_t fraction, std::int32_t digits) {
  at = putUnsigned(at, integerPart);
  if (fraction == 0) return at;
  *at++ = '.';
  for (std::uint64_t unit = pow10(digits - 1); fraction != 0; unit /= 10) {
    *at++ = static_cast<char>('0' + fraction / unit);
    fraction %= unit;
  }
  return at;
}

char* putUnits(char* at, std::uint64_t units, std::int32_t digits) {
  const std::uint64_t scale = pow10(digits);
  return putFixed(at, units / scale, units % scale, digits);
}

// Integer parts below 100 (most of a log's values) without the general
// conversion.
char* putSmallUnsigned(char* at, std::uint64_t value) {
  if (value < 10) {
    *at = static_cast<char>('0' + value);
    return at + 1;
  }
  if (value < 100) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
  }
  return putUnsigned(at, value);
}

// The text of every fraction of three digits after the integer part: the
// point and the digits without trailing zeros, nothing for zero.
struct FractionText {
  char text[4];
  std::uint32_t length;
};

constexpr auto kThousandths = [] {
  std::array<FractionText, 1000> table{};
  for (std::uint32_t f = 1; f < 1000; ++f) {
    FractionText& entry = table[f];
    entry.text[0] = '.';
    entry.text[1] = static_cast<char>('0' + f / 100);
    entry.text[2] = static_cast<char>('0' + f / 10 % 10);
    entry.text[3] = static_cast<char>('0' + f % 10);
    entry.length = f % 10 != 0 ? 4 : (f % 100 != 0 ? 3 : 2);
  }
  return table;
}();

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Below its exact-rounding limit a magnitude's text comes straight from the
// integer count of last-place units in its exact binary value, rounded
// half-even: one multiplication and a shift, digits written with constant
// divisors, no decimal conversion.
template <std::int32_t Digits>
char* putExact(char* at, double magnitude) {
  constexpr std::uint64_t kScale = kPowersOfTen[Digits];
  const Binary b = binaryOf(magnitude);
  // Below the limit c * 2^k < 2^52, so k < 0. With c < 2^53, a scale of at
  // most 2^10 keeps c * scale within 64 bits.
  const auto shift = static_cast<std::uint32_t>(-b.k);
  std::uint64_t units = 0;
  if (kScale <= 1024 && shift < 64) {
    const std::uint64_t scaled = b.c * kScale;
    const std::uint64_t kept = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    units = kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
  } else if (shift < 128) {
    const Wide scaled = static_cast<Wide>(b.c) * kScale;
    const Wide kept = scaled >> shift;
    const Wide rest = scaled & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    units = static_cast<std::uint64_t>(kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0));
  }
  at = putSmallUnsigned(at, units / kScale);
  if constexpr (Digits == 3) {
    const FractionText& text = kThousandths[units % kScale];
    std::memcpy(at, text.text, sizeof text.text);
    return at + text.length;
  } else if constexpr (Digits > 0) {
    std::uint64_t fraction = units % kScale;
    if (fraction == 0) return at;
    *at++ = '.';
    std::int32_t kept = Digits;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --kept;
    }
    for (std::int32_t i = kept - 1; i >= 0; --i) {
      at[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    at += kept;
  }
  return at;
}

using ExactWriter = char* (*)(char*, double);

constexpr ExactWriter kExactWriters[] = {putExact<0>, putExact<1>, putExact<2>, putExact<3>, putExact<4>,
                                         putExact<5>, putExact<6>, putExact<7>, putExact<8>, putExact<9>};
static_assert(std::size(kExactWriters) == DecimalText::kMaxFractionDigits + 1);

// The rule's own steps for any finite magnitude > 0: the shortest digits,
// rounded half-even at the last kept place, a digit tie settled by the
// exact binary value.
char* putFromShortest(char* at, double magnitude, std::int32_t digits) {
  const wirelet::Schubfach::Decimal decimal = wirelet::Schubfach::shortest(magnitude);
  auto significand = static_cast<std::uint64_t>(decimal.significand);
  std::int32_t exponent = decimal.exponent;
  while (significand % 10 == 0) {
    significand /= 10;
    ++exponent;
  }
  if (exponent >= 0) {
    at = putUnsigned(at, significand);
    return std::fill_n(at, exponent, '0');
  }
  if (exponent >= -digits) {
    const std::uint64_t scale = pow10(-exponent);
    return putFixed(at, significand / scale, significand % scale * pow10(digits + exponent), digits);
  }
  const std::int32_t dropped = -exponent - digits;
  std::uint64_t kept = 0;
  bool roundUp = false;
  // Significands stay below 10^17, so beyond 17 dropped digits all is dropped.
  if (dropped <= 17) {
    const std::uint64_t scale = pow10(dropped);
    kept = significand / scale;
    const std::uint64_t rest = significand % scale;
    const std::uint64_t half = scale / 2;
    if (rest != half) {
      roundUp = rest > half;
    } else {
      const int side = compareWithTie(magnitude, kept * 10 + 5, digits);
      roundUp = side > 0 || (side == 0 && kept % 2 == 1);
    }
  }
  return putUnits(at, kept + (roundUp ? 1 : 0), digits);
}

// Sign, infinities and zero, then the digits of the magnitude.
template <bool ExactShortcut>
char* putValue(char* at, double value, std::int32_t fractionDigits) {
  if (std::isnan(value)) return at;
  const std::int32_t digits = std::clamp(fractionDigits, 0, DecimalText::kMaxFractionDigits);
  if (std::signbit(value)) *at++ = '-';
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return std::copy(kInfinity.begin(), kInfinity.end(), at);
  if (magnitude == 0) {
    *at++ = '0';
    return at;
  }
  if (ExactShortcut && magnitude < kExactRoundingLimits[static_cast<std::size_t>(digits)]) {
    // The CSV files' three digits without the indirect call.
    if (digits == 3) return putExact<3>(at, magnitude);
    return kExactWriters[static_cast<std::size_t>(digits)](at, magnitude);
  }
  return putFromShortest(at, magnitude, digits);
}

}  // namespace

char* DecimalText::put(char* at, double value, std::int32_t fractionDigits) {
  return putValue<true>(at, value, fractionDigits);
}

char* DecimalText::putByShortestDigits(char* at, double value, std::int32_t fractionDigits) {
  return putValue<false>(at, value, fractionDigits);
}

}  // namespace vaxo::core::io::csv
