#include "core/io/csv/csv_writer.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>

#include "wirelet/schubfach.hpp"

namespace vaxo::core::io::csv {

namespace {

constexpr std::size_t kInitialRoom = 100;
constexpr std::int32_t kFractionDigits = 3;
constexpr std::string_view kInfinity = "\u221E";
// '-', the 309 digits of the largest double, ','.
constexpr std::size_t kMaxDecimalField = 311;
// Below 2^40 a rounding of the shortest digits is the rounding of the exact
// binary value: no tie of the digits sits between the two (the rounding
// interval of such a double is far narrower than a thousandth), and a digit
// tie is settled by the exact value in both.
constexpr double kExactRoundingLimit = 1099511627776.0;

std::uint64_t pow10(std::int32_t e) { return static_cast<std::uint64_t>(wirelet::Schubfach::MathUtils::pow10(e)); }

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

// Sign of magnitude - tie * 10^-4, exactly, for tie < 2^63.
int compareWithTie(double magnitude, std::uint64_t tie) {
  const Binary b = binaryOf(magnitude);
  // c * 2^k * 10^4 against tie, that is c * 625 * 2^j; c * 625 < 2^63.
  const std::uint64_t scaled = b.c * 625;
  const std::int32_t j = b.k + 4;
  std::uint64_t left = scaled;
  std::uint64_t right = tie;
  if (j >= 0) {
    if (j >= 64 || scaled > (std::numeric_limits<std::uint64_t>::max() >> j)) return 1;
    left = scaled << j;
  } else {
    const std::int32_t shift = -j;
    if (shift >= 64 || tie > (std::numeric_limits<std::uint64_t>::max() >> shift)) return -1;
    right = tie << shift;
  }
  return left < right ? -1 : (left > right ? 1 : 0);
}

// Thousandths of a magnitude below kExactRoundingLimit, rounded half-even
// from its exact binary value: c * 1000 * 2^k with c * 1000 < 2^63.
std::uint64_t exactThousandths(double magnitude) {
  const Binary b = binaryOf(magnitude);
  const std::uint64_t scaled = b.c * 1000;
  const std::int32_t shift = -b.k;  // positive below the limit
  if (shift >= 64) return 0;        // below half a thousandth
  const std::uint64_t kept = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
}

char* putUnsigned(char* at, std::uint64_t value) {
  return std::to_chars(at, at + std::numeric_limits<std::uint64_t>::digits10 + 1, value).ptr;
}

// Integer digits, then up to three fraction digits without trailing zeros.
char* putFixed(char* at, std::uint64_t integerPart, std::uint64_t thousandths) {
  at = putUnsigned(at, integerPart);
  if (thousandths == 0) return at;
  *at++ = '.';
  *at++ = static_cast<char>('0' + thousandths / 100);
  const std::uint64_t rest = thousandths % 100;
  if (rest == 0) return at;
  *at++ = static_cast<char>('0' + rest / 10);
  if (rest % 10 != 0) *at++ = static_cast<char>('0' + rest % 10);
  return at;
}

// The shortest round-trip digits s * 10^e of the magnitude, rounded at the
// third fraction digit. A digit string that ends in a lone 5 there is a tie
// only when the double is exactly that decimal; otherwise the side of the
// tie on which the binary value lies decides.
char* putMagnitude(char* at, double magnitude) {
  if (magnitude < kExactRoundingLimit) {
    const std::uint64_t thousandths = exactThousandths(magnitude);
    return putFixed(at, thousandths / 1000, thousandths % 1000);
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
  if (exponent >= -kFractionDigits) {
    const std::uint64_t scale = pow10(-exponent);
    return putFixed(at, significand / scale, significand % scale * pow10(kFractionDigits + exponent));
  }
  const std::int32_t dropped = -exponent - kFractionDigits;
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
      const int side = compareWithTie(magnitude, kept * 10 + 5);
      roundUp = side > 0 || (side == 0 && kept % 2 == 1);
    }
  }
  const std::uint64_t thousandths = kept + (roundUp ? 1 : 0);
  return putFixed(at, thousandths / 1000, thousandths % 1000);
}

}  // namespace

CsvWriter::CsvWriter() : line_(std::make_unique_for_overwrite<char[]>(kInitialRoom)), capacity_(kInitialRoom) {}

char* CsvWriter::tail(std::size_t n) {
  if (capacity_ - size_ < n) {
    const std::size_t capacity = std::max(capacity_ * 2, size_ + n);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    std::copy_n(line_.get(), size_, grown.get());
    line_ = std::move(grown);
    capacity_ = capacity;
  }
  return line_.get() + size_;
}

CsvWriter& CsvWriter::startLine() noexcept {
  size_ = 0;
  return *this;
}

CsvWriter& CsvWriter::addField(std::string_view text) {
  char* at = std::copy(text.begin(), text.end(), tail(text.size() + 1));
  *at = ',';
  size_ += text.size() + 1;
  return *this;
}

CsvWriter& CsvWriter::addValue(std::int64_t value) {
  constexpr std::size_t kMaxIntegerField = std::numeric_limits<std::int64_t>::digits10 + 3;
  char* const start = tail(kMaxIntegerField);
  char* end = std::to_chars(start, start + kMaxIntegerField, value).ptr;
  *end++ = ',';
  size_ += static_cast<std::size_t>(end - start);
  return *this;
}

CsvWriter& CsvWriter::addValue(double value) {
  char* const start = tail(kMaxDecimalField);
  char* at = start;
  if (!std::isnan(value)) {
    if (std::signbit(value)) *at++ = '-';
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
      at = std::copy(kInfinity.begin(), kInfinity.end(), at);
    } else if (magnitude == 0) {
      *at++ = '0';
    } else {
      at = putMagnitude(at, magnitude);
    }
  }
  *at++ = ',';
  size_ += static_cast<std::size_t>(at - start);
  return *this;
}

CsvWriter& CsvWriter::finishLine() {
  if (size_ > 0 && line_[size_ - 1] == ',') --size_;
  *tail(1) = '\n';
  ++size_;
  return *this;
}

CsvWriter& CsvWriter::writeAscii(binary::raw::BufferedOutputChannel& channel) {
  channel.write(std::as_bytes(std::span(line_.get(), size_)));
  return *this;
}

}  // namespace vaxo::core::io::csv
