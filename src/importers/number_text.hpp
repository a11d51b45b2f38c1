#pragma once
// The number syntax of OBJ and MTL tokens. Floats: surrounding characters up
// to U+0020 ignored, an optional sign, then decimal digits with an optional
// fraction and exponent, or the words NaN and Infinity (exact case), or the
// hexadecimal form 0x1.8p3 with its power-of-two exponent; an optional
// trailing f, F, d or D. Each is read straight to the nearest float or double
// (std::from_chars, never the C library's locale-dependent parsers); a
// magnitude beyond the range gives an infinity, one below it a zero.
// Integers: an optional + or -, decimal digits, within int32.
// Anything else fails with NumberFormatError naming the token. Stateless.

#include <cstdint>
#include <string_view>

namespace vaxo::importers {

float parseFloat(std::string_view token);
double parseDouble(std::string_view token);
std::int32_t parseInt(std::string_view token);

}  // namespace vaxo::importers
