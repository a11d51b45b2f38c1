#include "core/messages/double_text.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "wirelet/schubfach.hpp"

namespace vaxo::core::messages {

namespace {

// The layout of a shortest decimal of either width.
void appendDecimal(std::string& out, wirelet::Schubfach::Decimal decimal) {
  auto [significand, exponent] = decimal;
  while (significand % 10 == 0) {
    significand /= 10;
    ++exponent;
  }
  const std::string digits = std::to_string(significand);
  const auto count = static_cast<std::int32_t>(digits.size());
  // The decimal exponent of the first digit: value = d.ddd * 10^scientific.
  const std::int32_t scientific = exponent + count - 1;
  if (scientific >= -3 && scientific < 7) {
    if (scientific < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-scientific - 1), '0');
      out += digits;
    } else if (count <= scientific + 1) {
      out += digits;
      out.append(static_cast<std::size_t>(scientific + 1 - count), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(scientific + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(scientific + 1));
    }
    return;
  }
  out += digits[0];
  out += '.';
  if (count > 1) {
    out.append(digits, 1);
  } else {
    out += '0';
  }
  out += 'E';
  out += std::to_string(scientific);
}

template <class T>
void appendNumber(std::string& out, T value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::signbit(value)) out += '-';
  const T magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    out += "Infinity";
    return;
  }
  if (magnitude == 0) {
    out += "0.0";
    return;
  }
  appendDecimal(out, wirelet::Schubfach::shortest(magnitude));
}

}  // namespace

void appendDouble(std::string& out, double value) { appendNumber(out, value); }

void appendFloat(std::string& out, float value) { appendNumber(out, value); }

std::string floatToString(float value) {
  std::string out;
  appendFloat(out, value);
  return out;
}

std::string doubleToString(double value) {
  std::string out;
  appendDouble(out, value);
  return out;
}

}  // namespace vaxo::core::messages
