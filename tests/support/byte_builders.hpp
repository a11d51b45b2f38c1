#pragma once
// Bytes for test inputs and expectations: from listed values, from text,
// from a pattern, and to and from the hexadecimal text of the test tables
// ("08 AC 02"). Test support only.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::testing {

// {0x08, 0xAC, 0x02} as bytes; each value is taken modulo 256.
inline std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  out.reserve(values.size());
  for (const int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// The same as a fixed-size array, for code that works on std::array.
template <std::size_t N>
std::array<std::byte, N> byteArray(const unsigned (&values)[N]) {
  std::array<std::byte, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::byte>(values[i]);
  return out;
}

// The characters of a text, byte for byte.
inline std::vector<std::byte> bytesOf(std::string_view text) {
  const std::span<const std::byte> view = std::as_bytes(std::span<const char>(text.data(), text.size()));
  return {view.begin(), view.end()};
}

// n bytes counting up from 0, wrapping at 256.
inline std::vector<std::byte> countingBytes(std::size_t n) {
  std::vector<std::byte> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::byte>(i & 0xFF);
  return out;
}

// Byte i is a fixed function of i and the seed that repeats only every 251
// bytes, so a byte read from the wrong offset shows, and two seeds give two
// different runs.
inline std::vector<std::byte> patternBytes(std::size_t size, unsigned seed = 3) {
  std::vector<std::byte> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::byte>((i * 7 + seed) % 251);
  return out;
}

// "08 AC 02" -> {0x08, 0xAC, 0x02}; blanks between the digits are ignored,
// anything else that is not a hex digit, or an odd count of digits, throws.
inline std::vector<std::byte> fromHex(std::string_view text) {
  std::vector<std::byte> out;
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      throw std::invalid_argument("not hex: " + std::string(text));
    }
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::byte>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex digit count: " + std::string(text));
  return out;
}

// {0x08, 0xAC, 0x02} -> "08 AC 02".
inline std::string toHex(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::byte b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[std::to_integer<unsigned>(b) >> 4];
    text += kDigits[std::to_integer<unsigned>(b) & 0xF];
  }
  return text;
}

// The canonical spelling of a hex text, for readable failure messages.
inline std::string normalHex(std::string_view text) { return toHex(fromHex(text)); }

}  // namespace vaxo::testing
