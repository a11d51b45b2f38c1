#include "util/int_text.hpp"

#include <fmt/format.h>

namespace vaxo::util::int_text {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::optional<std::int32_t> parseInt(std::string_view text, int radix) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate the magnitude in 64 bits; stop as soon as it leaves the range
  // so that a long digit run cannot overflow the accumulator.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = digitValue(text[i]);
    if (digit >= radix) return std::nullopt;
    magnitude = magnitude * radix + digit;
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string formatErrorMessage(std::string_view text, int radix) {
  if (radix == 10) return fmt::format("For input string: \"{}\"", text);
  return fmt::format("For input string: \"{}\" under radix {}", text, radix);
}

}  // namespace vaxo::util::int_text
