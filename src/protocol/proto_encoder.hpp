#pragma once
// Writes frames (see frame_format.hpp) of a root message with its
// sub-address header.
//
// The message is measured first (its cached size and every nested one are
// refreshed), then the room is checked, then the frame is written: a frame
// that does not fit writes nothing. The buffer form writes through the
// messages' raw writers (a cursor checked field by field against the
// frame's end); the sink form through the sink. An encoder owns its header
// and reuses it for every frame; it keeps no caller memory. One thread at a
// time.
//
//   ProtoEncoder encoder;
//   const std::int32_t n = encoder.writeDelimitedTo(buffer, size, subAddress, root);

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"
#include "wirelet/proto_sink.hpp"

namespace vaxo::protocol {

class ProtoEncoder {
 public:
  using RootMessage = protos::core::RootMessage;

  ProtoEncoder() = default;
  ProtoEncoder(const ProtoEncoder&) = delete;
  ProtoEncoder& operator=(const ProtoEncoder&) = delete;

  // Writes one frame at the sink's position with the header's written
  // fields; returns its size, 2 + L. IllegalArgumentError "Message too
  // large for a frame: N bytes" when header plus message exceed the 65535
  // bytes a frame length can state, "Message does not fit into buffer" when
  // the sink has less room; nothing is written then.
  static std::int32_t writeDelimitedTo(const SubHeader& header, const RootMessage& message, wirelet::ProtoSink& sink);
  // Writes one frame at buffer[0], within its first `length` bytes,
  // addressed to the destination sub-address and without a source. Also
  // IllegalArgumentError "SubAddress out of range: N" and
  // IndexOutOfBoundsError for a length outside the buffer, both before
  // anything is written; IllegalStateError "Message size changed after it
  // was measured" should the message not write what it measured.
  std::int32_t writeDelimitedTo(std::span<std::byte> buffer, std::int32_t length, std::int32_t subAddress,
                                const RootMessage& message);

 private:
  SubHeader header_;
};

}  // namespace vaxo::protocol
