/*
 * Appends text to a byte buffer, either raw or as a quoted string with JSON escapes. Quoting first
 * copies straight into space set aside for the whole text. The first byte that needs an escape or
 * a replacement ends that pass: the buffer is cut back to what was written, and the rest is
 * appended piece by piece.
 */
#include "wirelet/string_encoding.hpp"

#include <cstring>

#include "wirelet/utf8.hpp"

namespace vaxo::wirelet {
namespace {

// The letter after the backslash of a two-byte escape; 0 selects \u00XX.
constexpr std::array<char, 128> kEscapeLetters = [] {
  std::array<char, 128> letters{};
  letters['"'] = '"';
  letters['\\'] = '\\';
  letters['\b'] = 'b';
  letters['\f'] = 'f';
  letters['\n'] = 'n';
  letters['\r'] = 'r';
  letters['\t'] = 't';
  return letters;
}();

constexpr std::array<bool, 128> kSafeAscii = [] {
  std::array<bool, 128> safe{};
  for (unsigned c = 0x20; c <= 0x7D; ++c) safe[c] = c != '"' && c != '\\';
  return safe;
}();

void append(RepeatedByte& output, const void* bytes, std::size_t count) {
  // array() is read only after addLength() has made room, so the pointer fits the storage that
  // holds the new bytes.
  const std::int32_t at = output.addLength(static_cast<std::int32_t>(count));
  std::memcpy(output.array() + at, bytes, count);
}

void appendByte(RepeatedByte& output, std::uint8_t value) { output.add(static_cast<std::int8_t>(value)); }

}  // namespace

void StringEncoding::writeQuotedUtf8(const Utf8String& value, RepeatedByte& output) {
  if (value.hasBytes()) {
    writeQuotedUtf8(value.bytes(), output);
  } else {
    writeQuotedUtf8(std::string_view(value.getString()), output);
  }
}

void StringEncoding::writeQuotedUtf8(std::span<const std::byte> bytes, RepeatedByte& output) {
  const std::size_t n = bytes.size();
  const std::int32_t start = output.addLength(static_cast<std::int32_t>(n + 2));
  std::int8_t* buffer = output.array() + start;
  buffer[0] = '"';
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = in[i];
    if (b < 0x80) {
      if (!kSafeAscii[b]) break;
      buffer[1 + i] = static_cast<std::int8_t>(b);
      ++i;
      continue;
    }
    const int sequence = Utf8::sequenceAt(bytes, i);
    if (sequence < 0) break;
    std::memcpy(buffer + 1 + i, in + i, static_cast<std::size_t>(sequence));
    i += static_cast<std::size_t>(sequence);
  }
  // Empty input arrives here at once and yields just the two quotes.
  if (i == n) {
    buffer[1 + n] = '"';
    return;
  }
  // From the first byte that needs an escape or a replacement on: append with growth.
  output.setLength(start + 1 + static_cast<std::int32_t>(i));
  // buffer is not used from here on, since appending may move the storage. For a"b the first pass
  // stops at i = 1 with the opening quote and a kept; the escape, b and the closing quote follow,
  // six bytes in all.
  while (i < n) {
    const std::uint8_t b = in[i];
    if (b < 0x80) {
      if (kSafeAscii[b]) {
        appendByte(output, b);
      } else {
        writeEscapedAscii(b, output);
      }
      ++i;
      continue;
    }
    const int sequence = Utf8::sequenceAt(bytes, i);
    if (sequence > 0) {
      append(output, in + i, static_cast<std::size_t>(sequence));
      i += static_cast<std::size_t>(sequence);
    } else {
      // One U+FFFD replaces the whole rejected run, whose length is -sequence.
      append(output, "\xEF\xBF\xBD", 3);
      i += static_cast<std::size_t>(-sequence);
    }
  }
  appendByte(output, '"');
}

void StringEncoding::writeEscapedAscii(std::uint8_t code, RepeatedByte& output) {
  // The mask keeps the lookup inside the table; the codes passed above are below 0x80 and not
  // changed by it.
  const char letter = kEscapeLetters[code & 0x7F];
  if (letter != 0) {
    const char escape[2] = {'\\', letter};
    append(output, escape, 2);
    return;
  }
  const char escape[6] = {'\\', 'u', HEX_DIGITS[(code >> 12) & 0xF], HEX_DIGITS[(code >> 8) & 0xF],
                          HEX_DIGITS[(code >> 4) & 0xF], HEX_DIGITS[code & 0xF]};
  append(output, escape, 6);
}

// Adds no quotes or escapes, so the text must already be in its final form.
void StringEncoding::writeRawAscii(std::string_view text, RepeatedByte& output) {
  output.reserve(static_cast<std::int32_t>(text.size()));
  append(output, text.data(), text.size());
}

}  // namespace vaxo::wirelet
