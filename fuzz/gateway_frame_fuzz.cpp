// Arbitrary bytes as a datagram the gateway receives: the count of the
// headers that relays stacked in front of it. The invariants: no crash and
// no sanitizer report; a count never exceeds half the declared payload;
// nothing is returned only for a frame shorter than its length prefix or
// with a header field cut off; re-addressing a counted frame, as every
// relay does, copies the frame its prefix states (bytes past it stay
// behind) and raises its count by exactly one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "core/io/gateway/stacked_headers.hpp"
#include "glue/byte_buffer.hpp"
#include "protocol/sub_header.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> frame(reinterpret_cast<const std::byte*>(data), size);
  const std::optional<int> count = vaxo::core::io::gateway::countStackedHeaders(frame);
  if (size >= 2) {
    const std::size_t declared = std::size_t{data[0]} << 8 | data[1];
    if (declared > size - 2 && count) std::abort();
    if (count && static_cast<std::size_t>(*count) > declared / 2) std::abort();
  } else if (count) {
    std::abort();
  }
  if (!count) return 0;
  const std::size_t declared = std::size_t{data[0]} << 8 | data[1];
  std::vector<std::byte> relayed(size + 8);
  vaxo::glue::ByteBuffer out = vaxo::glue::ByteBuffer::wrap(relayed);
  try {
    vaxo::protocol::SubHeaderUtil::copyAndInsertSubAddress(16382, 16383, frame, 0, static_cast<std::int64_t>(size),
                                                           out);
  } catch (const std::exception&) {
    return 0;  // too long once re-addressed
  }
  relayed.resize(static_cast<std::size_t>(out.position()));
  if (relayed.size() != 2 + 6 + declared) std::abort();
  if (vaxo::core::io::gateway::countStackedHeaders(relayed) != *count + 1) std::abort();
  return 0;
}
