#pragma once
// Varints (see wire_format.hpp) stored into memory whose room the caller has
// already tested: the one encoder of the format's variable-length numbers,
// shared by the sink and by the generated messages' cursor writers.
//
// store32 and store64 may touch more bytes than the varint takes: store32
// stores a value of four bytes or more as one 8-byte word, store64 stores
// every value of two bytes or more as that word and the two bytes after it,
// and the bytes after the varint's end are left undefined. The caller therefore needs kReach32 or kReach64
// bytes of room; storeExact touches only the varint's own bytes.
// Stateless; any thread may call any member.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "wirelet/byte_util.hpp"

namespace vaxo::wirelet {

class VarintStore {
 public:
  // Bytes store32 and store64 may touch.
  static constexpr std::size_t kReach32 = 8;
  static constexpr std::size_t kReach64 = 10;

  static constexpr std::int32_t size32(std::uint32_t value) noexcept {
    return static_cast<std::int32_t>((std::bit_width(value | 1u) * 9 + 64) / 64);
  }
  static constexpr std::int32_t size64(std::uint64_t value) noexcept {
    return static_cast<std::int32_t>((std::bit_width(value | 1u) * 9 + 64) / 64);
  }

  // Both return the end of the varint. One byte (tags, small counters and
  // enums) takes a short branch. Longer values are stored without a branch
  // on their length, which varies from field to field, so that a length
  // loop would mispredict on most of them; store32, which holds lengths and
  // measured sizes, still takes two and three bytes apart, while 64-bit
  // values (identifiers, times, sign-extended numbers) spread over every
  // length and gain nothing from a guess.
  static std::byte* store32(std::byte* p, std::uint32_t value) noexcept {
    if (value < 0x80) [[likely]] {
      *p = static_cast<std::byte>(value);
      return p + 1;
    }
    if (value < 0x4000) return storeTwoBytes(p, value);
    if (value < 0x200000) return storeThreeBytes(p, value);
    const std::int32_t n = size32(value);
    ByteUtil::writeUnsafeLittleEndian64(p, spreadGroups(value) | kContinuation[n]);
    return p + n;
  }
  static std::byte* store64(std::byte* p, std::uint64_t value) noexcept {
    if (value < 0x80) [[likely]] {
      *p = static_cast<std::byte>(value);
      return p + 1;
    }
    const std::int32_t n = size64(value);
    ByteUtil::writeUnsafeLittleEndian64(p, spreadGroups(value) | kContinuation[n]);
    // Bytes 8 and 9: bits 56-62 with bit 63 as their continuation bit, then bit 63 alone.
    ByteUtil::writeUnsafeLittleEndian16(p + 8, static_cast<std::uint16_t>((value >> 56) | ((value >> 63) << 8)));
    return p + n;
  }
  // Byte by byte, nothing past the varint's end: for the last bytes of a region.
  static std::byte* storeExact(std::byte* p, std::uint64_t value) noexcept {
    while (value >= 0x80) {
      *p++ = static_cast<std::byte>(value | 0x80);
      value >>= 7;
    }
    *p++ = static_cast<std::byte>(value);
    return p;
  }

  VarintStore() = delete;

 private:
  // The continuation bits of a varint of n bytes, within its first 8 bytes.
  static constexpr std::uint64_t kContinuation[11] = {
      0,
      0,
      0x0000000000000080,
      0x0000000000008080,
      0x0000000000808080,
      0x0000000080808080,
      0x0000008080808080,
      0x0000808080808080,
      0x0080808080808080,
      0x8080808080808080,
      0x8080808080808080,
  };
  // The low 56 bits as eight 7-bit groups, group i in byte i.
  static constexpr std::uint64_t spreadGroups(std::uint64_t x) noexcept {
    x = (x & 0x000000000FFFFFFFull) | ((x & 0x00FFFFFFF0000000ull) << 4);
    x = (x & 0x00003FFF00003FFFull) | ((x & 0x0FFFC0000FFFC000ull) << 2);
    return (x & 0x007F007F007F007Full) | ((x & 0x3F803F803F803F80ull) << 1);
  }
  static std::byte* storeTwoBytes(std::byte* p, std::uint32_t value) noexcept {
    p[0] = static_cast<std::byte>(value | 0x80);
    p[1] = static_cast<std::byte>(value >> 7);
    return p + 2;
  }
  // The commonest longer values (counters, positions, sizes): three
  // groups spread with two shifts instead of the general word's six.
  static std::byte* storeThreeBytes(std::byte* p, std::uint32_t value) noexcept {
    ByteUtil::writeUnsafeLittleEndian32(
        p, (value & 0x7Fu) | ((value << 1) & 0x7F00u) | ((value << 2) & 0x7F0000u) | 0x8080u);
    return p + 3;
  }
};

}  // namespace vaxo::wirelet
