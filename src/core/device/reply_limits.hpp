#pragma once
// How large a simulated module's stored identity may grow. The identity
// (name, family, firmware, hardware and Ethernet info, sender id) travels
// whole in the reply to a lookup, and a reply that does not fit one frame is
// never sent: a module whose identity outgrew a frame could no longer be
// found. Everything else a reply can carry (feedback, commands, I/O pins,
// debug values, the two times) is bounded by the protocol and fits in
// kReserve; only an echo, whose size its requester chooses, is left out,
// and its failure is the requester's own.

#include <cstdint>

#include "protocol/frame_format.hpp"

namespace vaxo::core::device {

struct ReplyLimits {
  // Both sub-address fields of a reply header at their widest.
  static constexpr std::int32_t kMaxHeaderSize = 6;
  // Room kept for the bounded parts of a reply besides the identity.
  static constexpr std::int32_t kReserve = 4096;
  // The most the stored identity may take, encoded.
  static constexpr std::int32_t kMaxIdentitySize = protocol::FrameFormat::kMaxPayload - kMaxHeaderSize - kReserve;
  // How much the length prefixes enclosing a changed part (Settings.name in
  // settings, settings in the root message) can grow with it: each from one
  // byte to the three a frame-sized length needs.
  static constexpr std::int32_t kEnclosingGrowth = 4;
};

}  // namespace vaxo::core::device
