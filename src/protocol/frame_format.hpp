#pragma once
// The frame: how one protocol message travels in a UDP datagram, back to
// back on the firmware programmer's TCP connection, and in logs.
//
//   offset  size     content
//   0       2        payload length L, big-endian: the bytes that follow
//   2       0 to 6   sub-address header: source field, then destination field
//   2 + H   L - H    the root message's fields (wire format)
//
// A frame is exactly 2 + L bytes. A header field is its tag byte (0x10
// source, 0x20 destination: field numbers 2 and 4 with wire type varint,
// which the root message does not define and skips) and the sub-address as a
// varint; a field is written only for a sub-address of 1 to 16383 (2 bytes up
// to 127, 3 above), so a frame addressed to sub-address 0 has no header.
// Readers take the first occurrence of each header field; the root message's
// parser skips any later one.
//
// Every reader takes L as an unsigned 16-bit number; a writer refuses a
// header plus message longer than kMaxPayload rather than store the low 16
// bits of its length.
//
//   00 02 08 01                     root {sender_id: 1}, no header
//   00 04 20 05 08 01               destination 5
//   00 08 10 AC 02 20 FF 7F 08 01   source 300, destination 16383

#include <cstdint>

namespace vaxo::protocol {

struct FrameFormat {
  // Bytes of the length prefix.
  static constexpr std::int32_t kLengthSize = 2;
  // The largest L: header plus message.
  static constexpr std::int32_t kMaxPayload = 0xFFFF;
  static constexpr std::uint8_t kSourceTag = 0x10;
  static constexpr std::uint8_t kDestinationTag = 0x20;
  // Sub-addresses are 0 to 16383; 0 is a plain module and is never written.
  static constexpr std::int32_t kMaxSubAddress = 16383;
  // The destination that reaches every module behind one endpoint.
  static constexpr std::int32_t kAllDevices = 16383;
};

}  // namespace vaxo::protocol
