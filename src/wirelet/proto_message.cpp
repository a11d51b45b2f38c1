#include "wirelet/proto_message.hpp"

#include <stdexcept>

#include "util/errors.hpp"
#include "wirelet/json_sink.hpp"
#include "wirelet/proto_sink.hpp"

namespace vaxo::wirelet {

void ProtoMessage::writeTo(JsonSink&) const {
  throw vaxo::util::IllegalStateError("Generated message does not implement JSON output");
}

void ProtoMessage::writeTo(ProtoSink& output) const {
  getSerializedSize();
  writeMeasuredTo(output);
}

std::string ProtoMessage::toString() const {
  JsonSink sink = JsonSink::newPrettyInstance();
  sink.writeMessageSilent(*this);
  return sink.toString();
}

// Writes a measured message into a region it must fill.
void ProtoMessage::writeExactly(const ProtoMessage& message, ProtoSink& sink) {
  try {
    message.writeMeasuredTo(sink);
    sink.checkNoSpaceLeft();
  } catch (const vaxo::util::IoError&) {
    std::throw_with_nested(std::runtime_error("Serializing to a byte array threw an IOException (should never happen)."));
  }
}

std::vector<std::byte> ProtoMessage::toByteArray() const {
  std::vector<std::byte> bytes(static_cast<std::size_t>(getSerializedSize()));
  ProtoSink sink(bytes);
  writeExactly(*this, sink);
  return bytes;
}

void ProtoMessage::toByteArray(const ProtoMessage& message, std::span<std::byte> region) {
  toByteArray(message, region, 0, static_cast<std::int64_t>(region.size()));
}

void ProtoMessage::toByteArray(const ProtoMessage& message, std::span<std::byte> array, std::int64_t offset,
                               std::int64_t length) {
  ProtoSink sink;
  sink.setOutput(array, offset, length);
  message.getSerializedSize();  // nested sizes must be fresh before writing
  writeExactly(message, sink);
}

}  // namespace vaxo::wirelet
