#include "importers/number_text.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

#include "util/errors.hpp"

namespace vaxo::importers {

namespace {

[[noreturn]] void fail(std::string_view token) {
  throw vaxo::util::NumberFormatError(fmt::format("For input string: \"{}\"", token));
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Scans digits with an optional point between them; true when at least one
// digit was seen. `firstNonZero` receives the position of the first non-zero
// digit relative to the point (1 = the first integer digit), or INT64_MIN
// when every digit is zero.
template <class IsDigitFn>
bool scanMantissa(std::string_view s, std::size_t& at, IsDigitFn digit, std::int64_t& firstNonZero) {
  bool any = false;
  std::int64_t integerDigits = 0;
  bool seenPoint = false;
  std::int64_t fractionDigits = 0;
  firstNonZero = std::numeric_limits<std::int64_t>::min();
  while (at < s.size()) {
    const char c = s[at];
    if (digit(c)) {
      any = true;
      if (seenPoint) {
        ++fractionDigits;
        if (c != '0' && firstNonZero == std::numeric_limits<std::int64_t>::min()) firstNonZero = 1 - fractionDigits;
      } else {
        ++integerDigits;
        if (c != '0' && firstNonZero == std::numeric_limits<std::int64_t>::min()) firstNonZero = -integerDigits;
      }
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
    ++at;
  }
  // An integer digit's position counted from the left: turn it into one
  // counted from the point.
  if (firstNonZero != std::numeric_limits<std::int64_t>::min() && firstNonZero < 0) {
    firstNonZero = integerDigits + firstNonZero + 1;
  }
  return any;
}

// Reads an optional sign and digits; false when there are no digits. The
// value saturates, which is enough to tell an overflow's direction.
bool scanExponent(std::string_view s, std::size_t& at, std::int64_t& value) {
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
  const std::size_t start = at;
  value = 0;
  while (at < s.size() && isDigit(s[at])) {
    if (value < 1'000'000'000) value = value * 10 + (s[at] - '0');
    ++at;
  }
  if (negative) value = -value;
  return at > start;
}

// Powers of ten that float and double hold exactly.
constexpr float kFloatPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr double kDoublePowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common token of a mesh file, [-]digits[.digits] with few digits, in
// one correctly rounded division of two exact values (Clinger's fast
// path): the digits fit the significand and the power of ten is exact.
// False when the token is of another form; the full reader decides then.
template <class T>
bool parseSimple(std::string_view s, T& value) {
  constexpr std::uint64_t kMaxExact = std::is_same_v<T, float> ? (1u << 24) : (std::uint64_t{1} << 53);
  constexpr std::size_t kMaxPower = std::is_same_v<T, float> ? 10 : 22;
  std::size_t at = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) ++at;
  std::uint64_t digits = 0;
  std::size_t fraction = 0;
  bool seenPoint = false;
  bool any = false;
  for (; at < s.size(); ++at) {
    const char c = s[at];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (digits >= kMaxExact) return false;
      any = true;
      if (seenPoint) ++fraction;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      return false;
    }
  }
  if (!any || fraction > kMaxPower) return false;
  T magnitude = static_cast<T>(digits);
  if constexpr (std::is_same_v<T, float>) {
    magnitude /= kFloatPowers[fraction];
  } else {
    magnitude /= kDoublePowers[fraction];
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

template <class T>
T parseReal(std::string_view token) {
  T simple{};
  if (parseSimple(token, simple)) return simple;
  const std::string_view s = trimmed(token);
  std::size_t at = 0;
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
  const std::string_view rest = s.substr(at);
  const T sign = negative ? T(-1) : T(1);
  if (rest == "NaN") return std::numeric_limits<T>::quiet_NaN();
  if (rest == "Infinity") return sign * std::numeric_limits<T>::infinity();

  const bool hex = rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
  std::size_t numberStart = at;
  std::int64_t firstNonZero = 0;
  std::int64_t exponent = 0;
  if (hex) {
    at += 2;
    numberStart = at;
    if (!scanMantissa(s, at, isHexDigit, firstNonZero)) fail(token);
    if (at >= s.size() || (s[at] != 'p' && s[at] != 'P')) fail(token);
    ++at;
    if (!scanExponent(s, at, exponent)) fail(token);
  } else {
    if (!scanMantissa(s, at, isDigit, firstNonZero)) fail(token);
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
      ++at;
      if (!scanExponent(s, at, exponent)) fail(token);
    }
  }
  const std::size_t numberEnd = at;
  if (at < s.size() && (s[at] == 'f' || s[at] == 'F' || s[at] == 'd' || s[at] == 'D')) ++at;
  if (at != s.size()) fail(token);

  T value{};
  const char* first = s.data() + numberStart;
  const char* last = s.data() + numberEnd;
  const auto [end, error] =
      std::from_chars(first, last, value, hex ? std::chars_format::hex : std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // All-zero digits never get here; the decimal (or binary) position of
    // the first significant digit tells an overflow from an underflow.
    value = exponent + firstNonZero > 0 ? std::numeric_limits<T>::infinity() : T(0);
  } else if (error != std::errc() || end != last) {
    fail(token);
  }
  return sign * value;
}

}  // namespace

float parseFloat(std::string_view token) { return parseReal<float>(token); }
double parseDouble(std::string_view token) { return parseReal<double>(token); }

std::int32_t parseInt(std::string_view token) {
  std::string_view s = token;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) fail(token);
  std::int64_t value = 0;
  for (const char c : s) {
    if (!isDigit(c)) fail(token);
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) fail(token);
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) fail(token);
  return static_cast<std::int32_t>(value);
}

}  // namespace vaxo::importers
