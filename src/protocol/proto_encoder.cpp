#include "protocol/proto_encoder.hpp"

#include <exception>
#include <stdexcept>
#include <string>

#include "core/util/errors.hpp"
#include "protocol/frame_format.hpp"

namespace vaxo::protocol {

namespace {

// Clears the encoder's sink on every way out of a call.
class SinkRelease {
 public:
  explicit SinkRelease(wirelet::ProtoSink& sink) noexcept : sink_(sink) {}
  ~SinkRelease() { sink_.clear(); }
  SinkRelease(const SinkRelease&) = delete;
  SinkRelease& operator=(const SinkRelease&) = delete;

 private:
  wirelet::ProtoSink& sink_;
};

}  // namespace

std::int32_t ProtoEncoder::writeDelimitedTo(const SubHeader& header, const RootMessage& message,
                                            wirelet::ProtoSink& sink) {
  const std::int32_t headerSize = header.computeSerializedSize();
  const std::int32_t messageSize = message.getSerializedSize();
  const std::int64_t payload = std::int64_t{headerSize} + messageSize;
  if (payload > FrameFormat::kMaxPayload) {
    throw core::util::IllegalArgumentError("Message too large for a frame: " + std::to_string(payload) + " bytes");
  }
  if (sink.spaceLeft() < FrameFormat::kLengthSize + payload) {
    throw core::util::IllegalArgumentError("Message does not fit into buffer");
  }
  const std::int64_t start = sink.position();
  sink.writeRawByte(static_cast<std::uint8_t>(payload >> 8));
  sink.writeRawByte(static_cast<std::uint8_t>(payload & 0xFF));
  static_cast<const wirelet::ProtoMessage&>(header).writeTo(sink);
  static_cast<const wirelet::ProtoMessage&>(message).writeTo(sink);
  return static_cast<std::int32_t>(sink.position() - start);
}

std::int32_t ProtoEncoder::writeDelimitedTo(std::span<std::byte> buffer, std::int32_t length, std::int32_t subAddress,
                                            const RootMessage& message) {
  header_.clear();
  header_.setDestSubAddress(subAddress);
  if (length < 0 || static_cast<std::size_t>(length) > buffer.size()) throw core::util::IndexOutOfBoundsError("");
  sink_.setOutput(buffer.first(static_cast<std::size_t>(length)));
  const SinkRelease release(sink_);
  try {
    return writeDelimitedTo(header_, message, sink_);
  } catch (const wirelet::OutOfSpaceException& e) {
    std::throw_with_nested(std::runtime_error(e.what()));
  }
}

}  // namespace vaxo::protocol
