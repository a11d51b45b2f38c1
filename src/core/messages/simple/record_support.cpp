/*
 * Computes the hashes and builds the texts that records need for strings, identifier lists and
 * payload arrays. Hashing runs in unsigned 32-bit arithmetic, where overflow wraps, and is cast to
 * signed only at the end. The append functions add to the caller's string and leave what it
 * already holds.
 */
#include "core/messages/simple/record_support.hpp"

#include <fmt/format.h>

#include "core/messages/double_text.hpp"

namespace vaxo::core::messages::simple::support {
namespace {

// Depends on the address alone, so equal contents in two arrays hash differently and the value
// changes between runs.
std::int32_t identityHash(const void* object) noexcept { return fold(reinterpret_cast<std::uintptr_t>(object)); }

}  // namespace

// For "ab" this gives 31 * 97 + 98 = 3105; an empty text gives 0.
std::int32_t hashText(std::string_view text) noexcept {
  std::uint32_t h = 0;
  const auto unit = [&h](std::uint32_t u) { h = 31 * h + u; };
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    const std::size_t left = text.size() - i;
    std::uint32_t cp = b0;
    // The tests on the bytes left keep a sequence cut off at the end from being read past it: a
    // final lone 0xC3 counts as the unit 195.
    std::size_t n = 1;
    // Texts are UTF-8; a stray byte counts as one unit of its own value.
    if (b0 >= 0xF0 && left >= 4) {
      cp = (b0 & 0x07U) << 18 | (static_cast<std::uint8_t>(text[i + 1]) & 0x3FU) << 12 |
           (static_cast<std::uint8_t>(text[i + 2]) & 0x3FU) << 6 | (static_cast<std::uint8_t>(text[i + 3]) & 0x3FU);
      n = 4;
    } else if (b0 >= 0xE0 && left >= 3) {
      cp = (b0 & 0x0FU) << 12 | (static_cast<std::uint8_t>(text[i + 1]) & 0x3FU) << 6 |
           (static_cast<std::uint8_t>(text[i + 2]) & 0x3FU);
      n = 3;
    } else if (b0 >= 0xC0 && left >= 2) {
      cp = (b0 & 0x1FU) << 6 | (static_cast<std::uint8_t>(text[i + 1]) & 0x3FU);
      n = 2;
    }
    if (cp >= 0x10000) {
      // Above 0xFFFF a code point counts as two surrogates: U+1F600 leaves 0xF600, which gives
      // 0xD83D and then 0xDE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
    i += n;
  }
  return static_cast<std::int32_t>(h);
}

std::int32_t hashIds(const std::vector<vaxo::util::UniqueIdentifier>& ids) noexcept {
  // Starting from 1 makes the length count: an empty list gives 1, a single id with hash 0 gives
  // 31.
  std::uint32_t h = 1;
  for (const auto& id : ids) h = 31 * h + static_cast<std::uint32_t>(id.hashCode());
  return static_cast<std::int32_t>(h);
}

std::int32_t hashByteArrays(const std::vector<ByteArray>& arrays) noexcept {
  std::uint32_t h = 1;
  // A null array adds 0, yet still multiplies the hash by 31.
  for (const auto& array : arrays) h = 31 * h + static_cast<std::uint32_t>(array ? identityHash(array.get()) : 0);
  return static_cast<std::int32_t>(h);
}

void appendReal(std::string& out, double value) { appendDouble(out, value); }

void appendIpv4(std::string& out, const vaxo::util::IpAddress& address) {
  out += '/';
  out += address.toString();
}

void appendIds(std::string& out, const std::vector<vaxo::util::UniqueIdentifier>& ids) {
  out += '[';
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out += ", ";
    out += ids[i].toString();
  }
  out += ']';
}

void appendByteArrays(std::string& out, const std::vector<ByteArray>& arrays) {
  out += '[';
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    if (i != 0) out += ", ";
    if (arrays[i]) {
      // The unsigned cast prints a negative hash without a minus sign: -1 becomes ffffffff.
      fmt::format_to(std::back_inserter(out), "byte[]@{:x}", static_cast<std::uint32_t>(identityHash(arrays[i].get())));
    } else {
      out += "null";
    }
  }
  out += ']';
}

}  // namespace vaxo::core::messages::simple::support
