#include "protocol/proto_encoder.hpp"

#include <stdexcept>
#include <string>

#include "protocol/frame_format.hpp"
#include "protocol/protos/message_internals.hpp"
#include "util/errors.hpp"

namespace vaxo::protocol {


namespace {

// Header plus message, checked against what a frame length can state.
std::int64_t payloadSize(std::int32_t headerSize, std::int32_t messageSize) {
  const std::int64_t payload = std::int64_t{headerSize} + messageSize;
  if (payload > FrameFormat::kMaxPayload) {
    throw vaxo::util::IllegalArgumentError("Message too large for a frame: " + std::to_string(payload) + " bytes");
  }
  return payload;
}

}  // namespace

std::int32_t ProtoEncoder::writeDelimitedTo(const SubHeader& header, const RootMessage& message,
                                            wirelet::ProtoSink& sink) {
  const std::int64_t payload = payloadSize(header.computeSerializedSize(), message.getSerializedSize());
  if (sink.spaceLeft() < FrameFormat::kLengthSize + payload) {
    throw vaxo::util::IllegalArgumentError("Message does not fit into buffer");
  }
  const std::int64_t start = sink.position();
  sink.writeRawByte(static_cast<std::uint8_t>(payload >> 8));
  sink.writeRawByte(static_cast<std::uint8_t>(payload & 0xFF));
  header.writeTo(sink);
  protos::MessageInternals::writeMeasured(message, sink);
  return static_cast<std::int32_t>(sink.position() - start);
}

std::int32_t ProtoEncoder::writeDelimitedTo(std::span<std::byte> buffer, std::int32_t length, std::int32_t subAddress,
                                            const RootMessage& message) {
  using protos::MessageInternals;
  header_.clear();
  header_.setDestSubAddress(subAddress);
  if (length < 0 || static_cast<std::size_t>(length) > buffer.size()) throw vaxo::util::IndexOutOfBoundsError("");
  const std::int32_t headerSize = header_.computeSerializedSize();
  const std::int64_t payload = payloadSize(headerSize, MessageInternals::measure(message));
  if (length < FrameFormat::kLengthSize + payload) {
    throw vaxo::util::IllegalArgumentError("Message does not fit into buffer");
  }
  if (length - (FrameFormat::kLengthSize + payload) < static_cast<std::int64_t>(MessageInternals::kRawSlack)) {
    // Too tight for the raw writer's room checks: through a sink, exactly.
    wirelet::ProtoSink sink(buffer.first(static_cast<std::size_t>(FrameFormat::kLengthSize + payload)));
    return writeDelimitedTo(header_, message, sink);
  }
  std::byte* p = buffer.data();
  *p++ = static_cast<std::byte>(payload >> 8);
  *p++ = static_cast<std::byte>(payload & 0xFF);
  if (headerSize > 0) {
    *p++ = std::byte{FrameFormat::kDestinationTag};
    p = MessageInternals::putVarint(p, static_cast<std::uint32_t>(subAddress));
  }
  std::byte* const end = buffer.data() + FrameFormat::kLengthSize + payload;
  if (MessageInternals::writeRaw(message, p, buffer.data() + length) != end) MessageInternals::failChanged();
  return static_cast<std::int32_t>(FrameFormat::kLengthSize + payload);
}

}  // namespace vaxo::protocol
