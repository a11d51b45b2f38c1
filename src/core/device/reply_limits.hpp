#pragma once
// How large a simulated module's stored identity may grow. The identity
// (name, family, firmware, hardware and Ethernet info, sender id) travels
// whole in the reply to a lookup, and a lookup reads datagrams of at most
// kMaxDatagram bytes, dropping longer ones: a module whose replies outgrew
// that could no longer be found. Everything else a reply can carry
// (feedback, commands, I/O pins, debug values, the two times) is bounded by
// the protocol and fits in kReserve; only an echo, whose size its requester
// chooses, is left out, and its failure is the requester's own.

#include <cstdint>

#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"
#include "protocol/frame_format.hpp"

namespace vaxo::core::device {

struct ReplyLimits {
  // The longest datagram a lookup reads.
  static constexpr std::int32_t kMaxDatagram =
      static_cast<std::int32_t>(ipc::network::ReconnectingUdpUnboundNio::kMaxDatagramSize);
  // Both sub-address fields of a reply header at their widest.
  static constexpr std::int32_t kMaxHeaderSize = 6;
  // Room kept for the bounded parts of a reply besides the identity: 826
  // bytes at their widest (every pin at a ten-byte varint), and the two
  // times and positions at theirs.
  static constexpr std::int32_t kReserve = 900;
  // The most the stored identity may take, encoded.
  static constexpr std::int32_t kMaxIdentitySize =
      kMaxDatagram - protocol::FrameFormat::kLengthSize - kMaxHeaderSize - kReserve;
  // How much the length prefixes enclosing a changed part (Settings.name in
  // settings, settings in the root message) can grow with it: each from one
  // byte to the two a datagram-sized length needs.
  static constexpr std::int32_t kEnclosingGrowth = 2;

  // The longest datagram a reply of a module with an identity of that size
  // can take: more than kMaxDatagram exactly when the identity is too large.
  static constexpr std::int64_t longestReply(std::int64_t identitySize) {
    return protocol::FrameFormat::kLengthSize + kMaxHeaderSize + identitySize + kReserve;
  }
};

}  // namespace vaxo::core::device
