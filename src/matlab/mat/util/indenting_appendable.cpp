/*
 * Appends text under a per-line length cap and formats doubles as short decimal text.
 */
#include "matlab/mat/util/indenting_appendable.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vaxo::matlab::mat::util {

// Characters 1 to 158 of a line are stored. The 159th is replaced by the mark, which takes the
// count to 161, so the rest is dropped until a line feed. A line of exactly 158 gets no mark.
void IndentingAppendable::append0(char c) {
  if (c == '\n') {
    target_ += c;
    lineLength_ = 0;
  } else if (lineLength_ >= kMaxLineLength) {
    // the rest of an overflowing line is dropped
  } else if (lineLength_ > kMaxLineLength - static_cast<std::int32_t>(kOverflow.size())) {
    target_ += kOverflow;
    lineLength_ += static_cast<std::int32_t>(kOverflow.size());
  } else {
    target_ += c;
    ++lineLength_;
  }
}

std::string doubleToText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Negative zero is not less than 0, so its sign has to be read from the sign bit.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits and their exponent, from to_chars.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // The copy gives atoi the terminating null that the view lacks; atoi also accepts the plus sign
  // in "+03".
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  std::string out = value < 0 ? "-" : "";
  if (exponent >= -3 && exponent < 7) {
    if (exponent < 0) {
      out += "0.";
      // 0.00123 has digits 123 and exponent -3, so two zeros follow the point.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      // 1200 has digits 12 and four whole places, giving "1200.0"; 1234.5 has digits 12345 and is
      // split after the fourth.
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
      }
    }
  } else {
    out += digits[0];
    out += '.';
    out += digits.size() > 1 ? digits.substr(1) : "0";
    out += 'E';
    out += std::to_string(exponent);
  }
  return out;
}

}  // namespace vaxo::matlab::mat::util
