#include "protocol/message_codec.hpp"

#include "core/util/errors.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::protocol {

std::size_t MessageCodec::encode(const wirelet::ProtoMessage& message, std::span<std::byte> out) {
  const auto size = static_cast<std::size_t>(message.getSerializedSize());
  if (size > out.size()) throw core::util::IllegalArgumentError("Message does not fit into buffer");
  wirelet::ProtoSink sink(out.first(size));
  message.writeTo(sink);
  sink.checkNoSpaceLeft();
  return size;
}

std::vector<std::byte> MessageCodec::encode(const wirelet::ProtoMessage& message) {
  std::vector<std::byte> bytes(static_cast<std::size_t>(message.getSerializedSize()));
  wirelet::ProtoSink sink(bytes);
  message.writeTo(sink);
  sink.checkNoSpaceLeft();
  return bytes;
}

std::size_t MessageCodec::writeMeasured(const wirelet::ProtoMessage& message, std::span<std::byte> out) {
  wirelet::ProtoSink sink(out);
  message.writeTo(sink);
  sink.checkNoSpaceLeft();
  return out.size();
}

void MessageCodec::mergeFrom(std::span<const std::byte> bytes, wirelet::ProtoMessage& message) {
  wirelet::ProtoSource source(bytes);
  message.mergeFrom(source);
}

}  // namespace vaxo::protocol
