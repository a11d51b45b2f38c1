#pragma once
// The protocol-buffer binary wire format, as every message of the system is
// encoded: a field is a tag, the varint (field number << 3) | wire type,
// followed by its value.
//
//   wire type 0  varint: 7 value bits per byte, least significant group first,
//                bit 7 set on every byte but the last; at most 10 bytes
//   wire type 1  8 bytes little-endian (fixed64, double)
//   wire type 2  varint byte length, then that many bytes (string, bytes,
//                nested message, packed repeated scalars)
//   wire type 3  start of a group, closed by the same field number with
//                wire type 4 (only skipped: no message of the system has groups)
//   wire type 5  4 bytes little-endian (fixed32, float)
//   wire types 6 and 7, and field number 0, are invalid.
//
// Signed 32-bit values are sign-extended to 10-byte varints; sint values are
// zig-zag encoded, (v << 1) ^ (v >> 63). Generated code writes each tag as
// precomputed raw bytes: one byte for field numbers up to 15, two bytes up to
// 2047 (written as one little-endian 16-bit value).

#include <cstdint>

namespace vaxo::wirelet {

class WireFormat {
 public:
  static constexpr int WIRETYPE_VARINT = 0;
  static constexpr int WIRETYPE_FIXED64 = 1;
  static constexpr int WIRETYPE_LENGTH_DELIMITED = 2;
  static constexpr int WIRETYPE_START_GROUP = 3;
  static constexpr int WIRETYPE_END_GROUP = 4;
  static constexpr int WIRETYPE_FIXED32 = 5;
  static constexpr int TAG_TYPE_BITS = 3;
  static constexpr std::uint32_t TAG_TYPE_MASK = 7;

  // Nested messages (and skipped groups) may open this many levels below the top.
  static constexpr std::int32_t DEFAULT_RECURSION_LIMIT = 64;
  static constexpr int MAX_VARINT_SIZE = 10;

  static constexpr std::uint32_t makeTag(int fieldNumber, int wireType) noexcept {
    return (static_cast<std::uint32_t>(fieldNumber) << TAG_TYPE_BITS) | static_cast<std::uint32_t>(wireType);
  }
  static constexpr int getTagWireType(std::uint32_t tag) noexcept { return static_cast<int>(tag & TAG_TYPE_MASK); }
  static constexpr int getTagFieldNumber(std::uint32_t tag) noexcept {
    return static_cast<int>(tag >> TAG_TYPE_BITS);
  }

  // The tag's varint bytes as one little-endian number: the byte itself for a
  // one-byte tag, the 16-bit value written by writeRawLittleEndian16 for a
  // two-byte tag (field 100, wire type 2: 0x06A2, the bytes A2 06).
  static constexpr std::uint32_t tagBytes(std::uint32_t tag) noexcept {
    return tag < 0x80 ? tag : ((tag & 0x7F) | 0x80) | ((tag >> 7) << 8);
  }

  static constexpr std::uint32_t encodeZigZag32(std::int32_t v) noexcept {
    return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
  }
  static constexpr std::uint64_t encodeZigZag64(std::int64_t v) noexcept {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
  }
  static constexpr std::int32_t decodeZigZag32(std::uint32_t n) noexcept {
    return static_cast<std::int32_t>((n >> 1) ^ (~(n & 1) + 1));
  }
  static constexpr std::int64_t decodeZigZag64(std::uint64_t n) noexcept {
    return static_cast<std::int64_t>((n >> 1) ^ (~(n & 1) + 1));
  }
};

}  // namespace vaxo::wirelet
