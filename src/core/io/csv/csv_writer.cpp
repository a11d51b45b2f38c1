#include "core/io/csv/csv_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "wirelet/schubfach.hpp"

namespace vaxo::core::io::csv {

namespace {

constexpr std::size_t kInitialRoom = 100;
constexpr std::int32_t kFractionDigits = 3;
constexpr std::string_view kInfinity = "\u221E";

void appendUnsigned(std::string& out, std::uint64_t value) {
  char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

std::uint64_t pow10(std::int32_t e) { return static_cast<std::uint64_t>(wirelet::Schubfach::MathUtils::pow10(e)); }

// Sign of magnitude - tie * 10^-4, exactly, for a finite magnitude > 0 with
// tie < 2^63: the binary value c * 2^k against the decimal tie.
int compareWithTie(double magnitude, std::uint64_t tie) {
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  const auto c = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  // c * 2^(exponent - 53) * 10^4 against tie, that is c * 625 * 2^j.
  const std::uint64_t scaled = c * 625;
  const std::int32_t j = exponent - 53 + 4;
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

// Integer digits, then up to three fraction digits without trailing zeros.
void appendFixed(std::string& out, std::uint64_t integerPart, std::uint64_t thousandths) {
  appendUnsigned(out, integerPart);
  if (thousandths == 0) return;
  char fraction[kFractionDigits] = {static_cast<char>('0' + thousandths / 100),
                                    static_cast<char>('0' + thousandths / 10 % 10),
                                    static_cast<char>('0' + thousandths % 10)};
  std::size_t length = kFractionDigits;
  while (fraction[length - 1] == '0') --length;
  out.push_back('.');
  out.append(fraction, length);
}

// The shortest round-trip digits s * 10^e of the magnitude, rounded at the
// third fraction digit. A digit string that ends in a lone 5 there is a tie
// only when the double is exactly that decimal; otherwise the side of the
// tie on which the binary value lies decides.
void appendMagnitude(std::string& out, double magnitude) {
  const wirelet::Schubfach::Decimal decimal = wirelet::Schubfach::shortest(magnitude);
  auto significand = static_cast<std::uint64_t>(decimal.significand);
  std::int32_t exponent = decimal.exponent;
  while (significand % 10 == 0) {
    significand /= 10;
    ++exponent;
  }
  if (exponent >= 0) {
    appendUnsigned(out, significand);
    out.append(static_cast<std::size_t>(exponent), '0');
    return;
  }
  if (exponent >= -kFractionDigits) {
    const std::uint64_t scale = pow10(-exponent);
    appendFixed(out, significand / scale, significand % scale * pow10(kFractionDigits + exponent));
    return;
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
  appendFixed(out, thousandths / 1000, thousandths % 1000);
}

}  // namespace

CsvWriter::CsvWriter() { line_.reserve(kInitialRoom); }

CsvWriter& CsvWriter::startLine() noexcept {
  line_.clear();
  return *this;
}

CsvWriter& CsvWriter::addField(std::string_view text) {
  line_.append(text);
  line_.push_back(',');
  return *this;
}

CsvWriter& CsvWriter::addValue(std::int64_t value) {
  char digits[std::numeric_limits<std::int64_t>::digits10 + 2];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line_.append(digits, end);
  line_.push_back(',');
  return *this;
}

CsvWriter& CsvWriter::addValue(double value) {
  if (!std::isnan(value)) {
    if (std::signbit(value)) line_.push_back('-');
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
      line_.append(kInfinity);
    } else if (magnitude == 0) {
      line_.push_back('0');
    } else {
      appendMagnitude(line_, magnitude);
    }
  }
  line_.push_back(',');
  return *this;
}

CsvWriter& CsvWriter::finishLine() {
  if (!line_.empty() && line_.back() == ',') line_.pop_back();
  line_.push_back('\n');
  return *this;
}

CsvWriter& CsvWriter::writeAscii(binary::raw::BufferedOutputChannel& channel) {
  channel.write(std::as_bytes(std::span(line_.data(), line_.size())));
  return *this;
}

}  // namespace vaxo::core::io::csv
