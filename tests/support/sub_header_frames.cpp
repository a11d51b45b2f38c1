/*
 * Encodes header and message into one oversized buffer that is then cut to length, and decodes the
 * two in the same order.
 */
#include "sub_header_frames.hpp"

#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "wirelet/proto_sink.hpp"

namespace vaxo::testing {

std::vector<std::byte> frameOf(const protocol::protos::core::RootMessage& message, std::int32_t destination,
                               std::int32_t source) {
  protocol::SubHeader header;
  if (destination != 0) header.setDestSubAddress(destination);
  if (source != 0) header.setSourceSubAddress(source);
  // Room for a message of any datagram size.
  std::vector<std::byte> frame(70000);
  wirelet::ProtoSink sink(frame);
  // The encoder's return value is the length written, so the cut leaves no zero bytes behind the
  // frame.
  frame.resize(static_cast<std::size_t>(protocol::ProtoEncoder::writeDelimitedTo(header, message, sink)));
  return frame;
}

DecodedFrame decodeFrame(std::span<const std::byte> frame) {
  DecodedFrame decoded;
  protocol::ProtoDecoder decoder;
  decoder.mergeDelimitedHeaderFrom(frame, 0, static_cast<std::int64_t>(frame.size()), decoded.header);
  // No offset is passed: the decoder goes on from where the header ended, so the header must be
  // read first.
  decoder.mergeDelimitedFrom(frame, decoded.message);
  return decoded;
}

}  // namespace vaxo::testing
