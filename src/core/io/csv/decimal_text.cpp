#include "core/io/csv/decimal_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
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

// Units of the last kept place of a magnitude below the exact-rounding
// limit, rounded half-even from its exact binary value.
std::uint64_t exactUnits(double magnitude, std::int32_t digits) {
  const Binary b = binaryOf(magnitude);
  const Wide scaled = static_cast<Wide>(b.c) * pow10(digits);
  if (b.k >= 0) return static_cast<std::uint64_t>(scaled << b.k);  // integers from 2^52 on
  const std::int32_t shift = -b.k;
  if (shift >= 128) return 0;  // below half a unit
  const Wide kept = scaled >> shift;
  const Wide rest = scaled & ((Wide{1} << shift) - 1);
  const Wide half = Wide{1} << (shift - 1);
  return static_cast<std::uint64_t>(kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0));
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

char* putMagnitude(char* at, double magnitude, std::int32_t digits) {
  if (magnitude < kExactRoundingLimits[static_cast<std::size_t>(digits)]) {
    return putUnits(at, exactUnits(magnitude, digits), digits);
  }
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

}  // namespace

char* DecimalText::put(char* at, double value, std::int32_t fractionDigits) {
  if (std::isnan(value)) return at;
  const std::int32_t digits = std::clamp(fractionDigits, 0, kMaxFractionDigits);
  if (std::signbit(value)) *at++ = '-';
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return std::copy(kInfinity.begin(), kInfinity.end(), at);
  if (magnitude == 0) {
    *at++ = '0';
    return at;
  }
  return putMagnitude(at, magnitude, digits);
}

}  // namespace vaxo::core::io::csv
