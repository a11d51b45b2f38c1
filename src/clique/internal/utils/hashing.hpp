#pragma once
// The hash and text-form helpers behind the value objects of the styling
// library: hashes combine as 31 × result + field hash (wrapping 32-bit
// arithmetic), a text hashes over its UTF-16 code units, and absent values
// hash as 0. Pure functions.

#include <cstdint>
#include <string>
#include <string_view>

namespace vaxo::clique::internal::utils {

constexpr std::int32_t combineHash(std::int32_t result, std::int32_t value) {
  return static_cast<std::int32_t>(31U * static_cast<std::uint32_t>(result) + static_cast<std::uint32_t>(value));
}

constexpr std::int32_t hashBool(bool value) { return value ? 1231 : 1237; }

// Over the UTF-16 code units of UTF-8 text (malformed bytes count as U+FFFD).
std::int32_t hashText(std::string_view utf8);

// "true" or "false".
constexpr std::string_view boolText(bool value) { return value ? "true" : "false"; }

// The UTF-8 encoding of one code point (U+FFFD for a value beyond U+10FFFF).
std::string encodeUtf8(char32_t codePoint);

}  // namespace vaxo::clique::internal::utils
