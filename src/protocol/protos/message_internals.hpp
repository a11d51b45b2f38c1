#pragma once
// How generated messages measure and write their nested messages: through
// the concrete (final) class, so that a parent's size and write passes call
// each child directly instead of through the virtual functions of
// ProtoMessage. Every generated class befriends this class; nothing else
// should use it, since writeFields trusts the cached sizes below it (encode
// through protocol::MessageCodec or the frame writer, which measure first).

#include <cstdint>

#include "wirelet/proto_sink.hpp"

namespace vaxo::protocol::protos {

class MessageInternals {
 public:
  // Computes the message's size (its children's on the way) and stores it
  // as its cached size.
  template <class M>
  static std::int32_t measure(const M& message) {
    message.cachedSize_ = message.M::computeSerializedSize();
    return message.cachedSize_;
  }
  // The cached size, measured first when it is not known.
  template <class M>
  static std::int32_t cachedSize(const M& message) {
    return message.cachedSize_ >= 0 ? message.cachedSize_ : measure(message);
  }
  // A nested message's length prefix and fields.
  template <class M>
  static void writeNested(const M& message, wirelet::ProtoSink& output) {
    output.writeUInt32NoTag(static_cast<std::uint32_t>(cachedSize(message)));
    message.M::writeTo(output);
  }

  MessageInternals() = delete;
};

}  // namespace vaxo::protocol::protos
