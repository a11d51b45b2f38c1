#pragma once
// Frames as a client sends them to a server of modules over UDP: the
// sub-address header, then the root message, written and read with the
// library's own frame coder (frame_format.hpp). The programs' tests build
// their requests with frameOf and read the answers with decodeFrame.
// Test support only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"

namespace vaxo::testing {

// A frame of `message` to the destination sub-address from the source one;
// a sub-address of 0 is left out of the header.
std::vector<std::byte> frameOf(const protocol::protos::core::RootMessage& message, std::int32_t destination,
                               std::int32_t source = 0);

struct DecodedFrame {
  protocol::SubHeader header;
  protocol::protos::core::RootMessage message;
};

// The header and message of the frame at the start of the bytes; the
// decoder's exceptions for a malformed one pass through.
DecodedFrame decodeFrame(std::span<const std::byte> frame);

}  // namespace vaxo::testing
