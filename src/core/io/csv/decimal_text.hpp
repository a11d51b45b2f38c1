#pragma once
// The one number rule of the text files: a double as plain decimal text
// with at most a given number of fraction digits (the CSV files take 3,
// other writers more). The digits start from the shortest decimal string
// that reads back as the same double and are rounded half-even at the last
// kept place; a string that ends in a lone 5 there is a tie only when the
// double equals it exactly, otherwise the side of the tie on which the
// binary value lies decides. Rounding may carry into the integer part.
// Trailing zeros are dropped, and the point with them; exponent notation is
// never used; a hyphen-minus precedes every negative sign (also -0 and
// values that round to zero); infinities are the sign "∞" (UTF-8). NaN
// writes nothing: each format says what stands for it. The process locale
// takes no part. Stateless; any thread.
//
//   char text[DecimalText::kMaxSize];
//   std::string_view(text, DecimalText::put(text, 0.0625, 3) - text);  // "0.062"

#include <cstddef>
#include <cstdint>

namespace vaxo::core::io::csv {

class DecimalText {
 public:
  DecimalText() = delete;

  static constexpr std::int32_t kMaxFractionDigits = 9;
  // '-', the 309 digits of the largest double, '.', the fraction digits.
  static constexpr std::size_t kMaxSize = 1 + 309 + 1 + kMaxFractionDigits;

  // Writes the text at `at` and returns its end; fractionDigits from 0 to
  // kMaxFractionDigits (others are held at those bounds). `at` must have
  // room for kMaxSize characters: bytes past the end may be overwritten.
  static char* put(char* at, double value, std::int32_t fractionDigits);

  // The same text by the rule's steps for every value, from the shortest
  // digits, without put's shortcut from the exact binary value where that
  // cannot differ; what the shortcut is checked against.
  static char* putByShortestDigits(char* at, double value, std::int32_t fractionDigits);
};

}  // namespace vaxo::core::io::csv
