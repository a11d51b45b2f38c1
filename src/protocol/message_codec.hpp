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
  // Merges a message's bytes into message (not cleared first); the errors
  // of the binary reader pass on, and message keeps what was merged before.
  static void mergeFrom(std::span<const std::byte> bytes, wirelet::ProtoMessage& message);

  MessageCodec() = delete;
};

}  // namespace vaxo::protocol
