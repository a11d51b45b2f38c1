#pragma once
// JSON string literals appended to a JSON output buffer (a RepeatedByte):
// double quotes, escapes and UTF-8.
//
// Copied as is: U+0020 to U+007D except the quotation mark and the
// backslash, and well-formed UTF-8 sequences of two to four bytes.
// Escaped: " \ and \b \f \n \r \t by letter; every other code below U+0020,
// the tilde U+007E and U+007F as \u00XX with lower-case hex digits.
// Replaced: each maximal malformed UTF-8 subpart (from a string field whose
// bytes came off the wire) by U+FFFD, so the output is always well-formed.
//
// Optimistic: the whole literal is reserved for the all-plain case at once
// and copied with one table test per byte; only from the first byte that
// needs an escape or a replacement does it fall back to appending with
// growth. Stateless, constant tables; any thread may call.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "wirelet/repeated_field.hpp"
#include "wirelet/utf8_string.hpp"

namespace vaxo::wirelet {

class StringEncoding {
 public:
  StringEncoding() = delete;

  static constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

  // The quoted literal of a text.
  static void writeQuotedUtf8(std::string_view text, RepeatedByte& output) {
    writeQuotedUtf8(std::as_bytes(std::span<const char>(text.data(), text.size())), output);
  }
  // The quoted literal of a string field's value: its bytes when current, else its text.
  static void writeQuotedUtf8(const Utf8String& value, RepeatedByte& output);
  // The quoted literal of UTF-8 bytes.
  static void writeQuotedUtf8(std::span<const std::byte> bytes, RepeatedByte& output);
  // The escape of one code below 128.
  static void writeEscapedAscii(std::uint8_t code, RepeatedByte& output);
  // The low 8 bits of each character, no quotes, no escaping (for ASCII texts).
  static void writeRawAscii(std::string_view text, RepeatedByte& output);
};

}  // namespace vaxo::wirelet
