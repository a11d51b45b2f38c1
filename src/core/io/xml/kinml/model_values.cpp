#include "core/io/xml/kinml/model_values.hpp"

#include <cstdlib>

#include "wirelet/schubfach.hpp"

namespace vaxo::core::io::xml::kinml::values {

void appendNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    out += "Infinity";
    return;
  }
  if (magnitude == 0.0) {
    out += "0.0";
    return;
  }
  const wirelet::Schubfach::Decimal decimal = wirelet::Schubfach::shortest(magnitude);
  std::string digits = std::to_string(decimal.significand);
  std::int32_t exponent = decimal.exponent;
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  // The value is d1.d2d3... * 10^scientific.
  const std::int32_t scientific = static_cast<std::int32_t>(digits.size()) - 1 + exponent;
  if (scientific >= -3 && scientific < 7) {
    if (scientific < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-scientific - 1), '0');
      out += digits;
    } else {
      const auto integerDigits = static_cast<std::size_t>(scientific + 1);
      if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, integerDigits);
        out += '.';
        out.append(digits, integerDigits, std::string::npos);
      }
    }
    return;
  }
  out += digits[0];
  out += '.';
  if (digits.size() > 1) {
    out.append(digits, 1, std::string::npos);
  } else {
    out += '0';
  }
  out += 'E';
  out += std::to_string(scientific);
}

std::string numberText(double value) {
  std::string out;
  appendNumber(out, value);
  return out;
}

std::string text(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    appendNumber(out, values[i]);
  }
  out += ']';
  return out;
}

}  // namespace vaxo::core::io::xml::kinml::values
