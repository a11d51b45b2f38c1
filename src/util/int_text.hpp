#pragma once
// Reading a signed 32-bit integer from text the way every text field of the
// program's own formats is read: an optional "+" or "-", then one or more
// ASCII digits of the radix (letters of either case), nothing else, the value
// within the signed 32-bit range. Shared by the address and version parsers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaxo::util::int_text {

// The value, or an empty optional when text is not such a number.
// radix is 2 to 36.
std::optional<std::int32_t> parseInt(std::string_view text, int radix);

// The number-format text for text that parseInt refused:
// For input string: "zz" under radix 16 (no radix part for radix 10).
std::string formatErrorMessage(std::string_view text, int radix);

}  // namespace vaxo::util::int_text
