#pragma once
// Wire bytes written as hexadecimal text in the test tables ("08 AC 02").

#include <cstddef>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::testing {

// "08 AC 02" -> {0x08, 0xAC, 0x02}; spaces are ignored.
inline std::vector<std::byte> fromHex(std::string_view text) {
  std::vector<std::byte> out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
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
  if (high >= 0) throw std::invalid_argument("odd hex: " + std::string(text));
  return out;
}

// {0x08, 0xAC, 0x02} -> "08 AC 02".
inline std::string toHex(std::span<const std::byte> bytes) {
  std::string out;
  for (std::byte b : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(b));
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

}  // namespace vaxo::testing
