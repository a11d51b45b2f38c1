#pragma once
// Encoding and decoding of one whole message without a frame (a log's
// user-state entries, tests, tools). Encoding always measures the message
// first, which refreshes the cached size of every nested message that the
// writer relies on; the generated classes do not expose their bare writer
// for that reason.
//
//   std::vector<std::byte> bytes = MessageCodec::encode(state);
//   MessageCodec::mergeFrom(bytes, state.clear());

#include <cstddef>
#include <span>
#include <vector>

#include "protocol/protos/message_internals.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_message.hpp"

namespace vaxo::protocol {

class MessageCodec {
 public:
  // Writes the message at the front of out and returns the bytes written.
  // IllegalArgumentError "Message does not fit into buffer" when out is
  // shorter, before anything is written.
  static std::size_t encode(const wirelet::ProtoMessage& message, std::span<std::byte> out);
  // The message's bytes, exactly its size.
  static std::vector<std::byte> encode(const wirelet::ProtoMessage& message);
  // The same for a generated class known here: written through its raw
  // writer when out has kRawSlack bytes to spare (the same bytes without a
  // sink), else through a sink. IllegalStateError "Message size changed
  // after it was measured" if it does not write what it measured.
  template <protos::GeneratedMessage M>
  static std::size_t encode(const M& message, std::span<std::byte> out) {
    using protos::MessageInternals;
    const auto size = static_cast<std::size_t>(MessageInternals::measure(message));
    if (size > out.size()) throw vaxo::util::IllegalArgumentError("Message does not fit into buffer");
    if (out.size() - size < MessageInternals::kRawSlack) return writeMeasured(message, out.first(size));
    if (MessageInternals::writeRaw(message, out.data(), out.data() + out.size()) != out.data() + size) {
      MessageInternals::failChanged();
    }
    return size;
  }
  template <protos::GeneratedMessage M>
  static std::vector<std::byte> encode(const M& message) {
    using protos::MessageInternals;
    const auto size = static_cast<std::size_t>(MessageInternals::measure(message));
    std::vector<std::byte> bytes(size + MessageInternals::kRawSlack);
    if (MessageInternals::writeRaw(message, bytes.data(), bytes.data() + bytes.size()) != bytes.data() + size) {
      MessageInternals::failChanged();
    }
    bytes.resize(size);
    return bytes;
  }

  // Merges a message's bytes into message (not cleared first); the errors
  // of the binary reader pass on, and message keeps what was merged before.
  static void mergeFrom(std::span<const std::byte> bytes, wirelet::ProtoMessage& message);

  MessageCodec() = delete;

 private:
  // Writes a measured message through a sink over exactly its size.
  template <protos::GeneratedMessage M>
  static std::size_t writeMeasured(const M& message, std::span<std::byte> out) {
    wirelet::ProtoSink sink(out);
    protos::MessageInternals::writeMeasured(message, sink);
    sink.checkNoSpaceLeft();
    return out.size();
  }
};

}  // namespace vaxo::protocol
