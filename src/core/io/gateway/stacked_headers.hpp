#pragma once
// How many sub-address headers a frame carries in front of its message.
// Re-addressing (SubHeaderUtil::copyAndInsertSubAddress) puts a new header
// in front and keeps the old one behind it, so a frame that went through n
// gateways carries its sender's header and n more: the count is the number
// of relays a frame has seen, which is what keeps gateways that reach each
// other from passing one datagram around without end.
//
// The frame is borrowed for the call; nothing is read outside it or past
// its declared length. A header field cut off by the end of the frame makes
// the frame malformed (nothing is returned).

#include <cstddef>
#include <optional>
#include <span>

namespace vaxo::core::io::gateway {

// The number of destination fields in the run of header fields (source and
// destination sub-address, in any order) at the start of the frame's
// payload; nothing when the frame is shorter than its length prefix or a
// field of that run is cut off.
std::optional<int> countStackedHeaders(std::span<const std::byte> frame);

}  // namespace vaxo::core::io::gateway
