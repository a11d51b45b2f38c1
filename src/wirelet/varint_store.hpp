#pragma once
// Varints (see wire_format.hpp) stored into memory whose room the caller has
// already tested: the one encoder of the format's variable-length numbers,
// shared by the sink and by the generated messages' cursor writers.
//
// store32 and store64 may touch more bytes than the varint takes: store32
// stores a value of four bytes or more as one 8-byte word, store64 stores
// every value, one byte long or ten, as that word and the two bytes after
// it, and the bytes after the varint's end are left undefined. The caller
// therefore needs kReach32 or kReach64 bytes of room (storeInt32: kReach64);
// storeExact touches only the varint's own bytes.
// Stateless; any thread may call any member.

#include <array>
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

  // All return the end of the varint. store32, for lengths, sizes and tags,
  // takes one, two and three bytes apart (one byte in a short branch), the
  // lengths those mostly have. store64 stores every value the same way,
  // without a branch: 64-bit values (identifiers, times, addresses,
  // sign-extended numbers) spread over every length, so that a branch on
  // the length, even on one byte against more, mispredicts on a good part
  // of them and costs more than the word it would save.
  static std::byte* store32(std::byte* p, std::uint32_t value) noexcept {
    if (value < 0x80) [[likely]] {
      *p = static_cast<std::byte>(value);
      return p + 1;
    }
    if (value < 0x4000) return storeTwoBytes(p, value);
    if (value < 0x200000) return storeThreeBytes(p, value);
    const unsigned top = highestBit(value);
    ByteUtil::writeUnsafeLittleEndian64(p, spreadGroups(value) | kByHighestBit.continuation[top]);
    return p + kByHighestBit.length[top];
  }
  static std::byte* store64(std::byte* p, std::uint64_t value) noexcept {
    const unsigned top = highestBit(value);
    ByteUtil::writeUnsafeLittleEndian64(p, spreadGroups(value) | kByHighestBit.continuation[top]);
    // Bytes 8 and 9: the top byte of the value is byte 8 as it stands (bits
    // 56-62, with bit 63 where byte 8's continuation bit goes), and bit 63
    // alone is byte 9.
    const std::uint64_t high = value >> 56;
    ByteUtil::writeUnsafeLittleEndian16(p + 8, static_cast<std::uint16_t>(high + ((high & 0x80) << 1)));
    return p + kByHighestBit.length[top];
  }

  // An int32 or enum number: a non-negative one as store32 stores it (most
  // are one byte), a negative one as its 64-bit sign extension, ten bytes.
  static std::byte* storeInt32(std::byte* p, std::int32_t value) noexcept {
    if (value >= 0) [[likely]] return store32(p, static_cast<std::uint32_t>(value));
    return store64(p, static_cast<std::uint64_t>(std::int64_t{value}));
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
  // The index of the value's highest set bit (0 for 0 and 1): it indexes
  // the varint's length and its continuation bits, so that both are one
  // bit scan and two loads folded into the instructions that use them.
  static unsigned highestBit(std::uint64_t value) noexcept {
    return static_cast<unsigned>(std::bit_width(value | 1u)) - 1;
  }
  // One object, so that both columns are reached from one base address.
  struct ByHighestBit {
    // The bytes of the varint.
    std::array<std::uint64_t, 64> length;
    // Its continuation bits within the first 8 bytes: one on every byte but
    // the last, up to byte 7 (byte 8's comes with the value's top byte).
    std::array<std::uint64_t, 64> continuation;
  };
  static constexpr ByHighestBit kByHighestBit = [] {
    ByHighestBit table{};
    for (std::size_t bit = 0; bit < 64; ++bit) {
      table.length[bit] = bit / 7 + 1;
      for (std::size_t byte = 0; byte < bit / 7 && byte < 8; ++byte) {
        table.continuation[bit] |= std::uint64_t{0x80} << (8 * byte);
      }
    }
    return table;
  }();
  // The low 56 bits as eight 7-bit groups, group i in byte i. Each step
  // moves the upper half of every field up by s bits; the first shifts and
  // masks, the others add the half to itself (x + h * (2^s - 1)), which
  // takes fewer instructions than masking both halves apart.
  static constexpr std::uint64_t spreadGroups(std::uint64_t x) noexcept {
    x = (x & 0x000000000FFFFFFFull) | ((x & 0x00FFFFFFF0000000ull) << 4);
    x += (x & 0x0FFFC0000FFFC000ull) * 3;
    return x + (x & 0x3F803F803F803F80ull);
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
