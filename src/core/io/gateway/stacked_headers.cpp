#include "core/io/gateway/stacked_headers.hpp"

#include <cstdint>

#include "protocol/frame_format.hpp"

namespace vaxo::core::io::gateway {

// Invariant: `at` never passes `end`, and `end` never passes the frame.
std::optional<int> countStackedHeaders(std::span<const std::byte> frame) {
  using protocol::FrameFormat;
  constexpr std::size_t kPrefix = FrameFormat::kLengthSize;
  if (frame.size() < kPrefix) return std::nullopt;
  const std::size_t declared = std::to_integer<std::size_t>(frame[0]) << 8 | std::to_integer<std::size_t>(frame[1]);
  if (declared > frame.size() - kPrefix) return std::nullopt;
  const std::size_t end = kPrefix + declared;
  std::size_t at = kPrefix;
  int destinations = 0;
  while (at < end) {
    const auto tag = std::to_integer<std::uint8_t>(frame[at]);
    if (tag != FrameFormat::kSourceTag && tag != FrameFormat::kDestinationTag) break;
    if (tag == FrameFormat::kDestinationTag) ++destinations;
    ++at;
    // A sub-address is a varint of at most 5 bytes.
    std::size_t length = 0;
    for (;;) {
      if (at >= end || length == 5) return std::nullopt;
      ++length;
      if ((std::to_integer<std::uint8_t>(frame[at++]) & 0x80) == 0) break;
    }
  }
  return destinations;
}

}  // namespace vaxo::core::io::gateway
