#pragma once
// How generated messages measure and write their nested messages: through
// the concrete (final) class, so that a parent's size and write passes call
// each child directly instead of through the virtual functions of
// ProtoMessage. Every generated class befriends this class; nothing else
// should use it, since writeFields trusts the cached sizes below it (encode
// through protocol::MessageCodec or the frame writer, which measure first).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "protocol/protos/run_limits.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_message.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/varint_store.hpp"

namespace vaxo::protocol::protos {

// The generated writers' bounds hold for this runtime: a varint store
// reaches no further past a value's largest encoding (5 bytes for 32 bits,
// 10 for 64) than the runs allow for, a tag and length test fits in the
// slack, and the presence word has a bit for every field.
static_assert(wirelet::VarintStore::kReach32 <= 5 + kStoreOvershoot);
static_assert(wirelet::VarintStore::kReach64 <= 10 + kStoreOvershoot);
static_assert(wirelet::VarintStore::kReach32 <= kRawWriterSlack);
static_assert(sizeof(decltype(std::declval<const wirelet::ProtoMessage&>().getPresenceBits())) * 8 ==
              kMaxFieldsPerMessage);

// A message class made by our generator (it befriends MessageInternals).
template <class M>
concept GeneratedMessage = std::derived_from<M, wirelet::ProtoMessage> && requires { typename M::FieldNames; };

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
  // The fields of a message measured just before, through the sink.
  template <class M>
  static void writeMeasured(const M& message, wirelet::ProtoSink& output) {
    message.M::writeMeasuredTo(output);
  }
  // A nested message's length prefix and fields.
  template <class M>
  static void writeNested(const M& message, wirelet::ProtoSink& output) {
    output.writeUInt32NoTag(static_cast<std::uint32_t>(cachedSize(message)));
    message.M::writeMeasuredTo(output);
  }
  // Stores the varint of value at p, which has room for 10 bytes, and
  // returns its end.
  static std::byte* putVarint(std::byte* p, std::uint64_t value) noexcept {
    while (value >= 0x80) {
      *p++ = static_cast<std::byte>(value | 0x80);
      value >>= 7;
    }
    *p++ = static_cast<std::byte>(value);
    return p;
  }
  // Copies the bytes to p and returns their end.
  static std::byte* putBytes(std::byte* p, std::span<const std::byte> bytes) noexcept {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p + bytes.size();
  }
  // The raw writer of a message: its fields at p, none past end; returns
  // the end of what it wrote.
  template <class M>
  static std::byte* writeRaw(const M& message, std::byte* p, std::byte* end) {
    return message.M::writeRawTo(p, end);
  }
  // A nested message's length prefix and fields through the raw writer;
  // p has room for the prefix.
  template <class M>
  static std::byte* writeNestedRaw(const M& message, std::byte* p, std::byte* end) {
    const std::int32_t size = cachedSize(message);
    p = putVarint(p, static_cast<std::uint32_t>(size));
    std::byte* const start = p;
    p = message.M::writeRawTo(p, end);
    if (p - start != size) failChanged();
    return p;
  }
  // Room a raw writer wants past the measured size (see run_limits.hpp).
  static constexpr std::size_t kRawSlack = kRawWriterSlack;

  // IllegalStateError: the raw writer found less room, or wrote another
  // count, than the measurement promised.
  static void checkRoom(const std::byte* p, const std::byte* end, std::size_t n) {
    if (static_cast<std::size_t>(end - p) < n) failChanged();
  }
  [[noreturn]] static void failChanged() {
    throw vaxo::util::IllegalStateError("Message size changed after it was measured");
  }

  MessageInternals() = delete;
};

}  // namespace vaxo::protocol::protos
