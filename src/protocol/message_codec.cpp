#include "protocol/message_codec.hpp"

#include "util/errors.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::protocol {

// Through the base class only the measuring writers are reachable, so the
// size is taken twice here; the generated classes go through the template.
std::size_t MessageCodec::encode(const wirelet::ProtoMessage& message, std::span<std::byte> out) {
  const auto size = static_cast<std::size_t>(message.getSerializedSize());
  if (size > out.size()) throw vaxo::util::IllegalArgumentError("Message does not fit into buffer");
  wirelet::ProtoMessage::toByteArray(message, out.first(size));
  return size;
}

std::vector<std::byte> MessageCodec::encode(const wirelet::ProtoMessage& message) { return message.toByteArray(); }

void MessageCodec::mergeFrom(std::span<const std::byte> bytes, wirelet::ProtoMessage& message) {
  wirelet::ProtoSource source(bytes);
  message.mergeFrom(source);
}

}  // namespace vaxo::protocol
