#pragma once
// A connection joins the in-process channels to a datagram transport: it
// consumes the outgoing frames of an "output-bytes" channel and sends each
// to the destination its event names, and it publishes every datagram it
// receives as an input event into its output channel. onStart opens the
// transport and onShutdown releases it, both on the consumer thread of the
// outgoing channel.
//
// The two event types are template parameters, so the transport does not
// depend on how the event records are written. What a connection needs of
// them:
//   outgoing: getDestination() -> std::optional<util::SocketAddress>,
//             getContent() -> std::span<const std::byte> (the frame);
//   incoming: a TimestampedEvent with setBytes(std::span<const std::byte>),
//             setRxTimestamp(std::int64_t), setSource(util::SocketAddress).

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/ipc/event_subscriber.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network {

template <typename E>
concept OutgoingDatagram = requires(const E& event) {
  { event.getDestination() } -> std::convertible_to<std::optional<util::SocketAddress>>;
  { event.getContent() } -> std::convertible_to<std::span<const std::byte>>;
};

template <typename E>
concept IncomingDatagram = std::derived_from<E, TimestampedEvent> &&
    requires(E& event, std::span<const std::byte> bytes, std::int64_t time, const util::SocketAddress& source) {
  event.setBytes(bytes);
  event.setRxTimestamp(time);
  event.setSource(source);
};

template <OutgoingDatagram Out, IncomingDatagram In>
class Connection : public EventTransformer<Out, In> {};

// The kinds of connection a device lookup can be given.
class ConnectionFactory {
 public:
  static const ConnectionFactory UDP;
  static const ConnectionFactory Imitation;

  constexpr std::int32_t ordinal() const { return ordinal_; }
  constexpr std::string_view name() const { return name_; }
  static constexpr std::array<ConnectionFactory, 2> values();

  constexpr friend bool operator==(const ConnectionFactory& a, const ConnectionFactory& b) {
    return a.ordinal_ == b.ordinal_;
  }

 private:
  constexpr ConnectionFactory(std::int32_t ordinal, std::string_view name) : ordinal_(ordinal), name_(name) {}

  std::int32_t ordinal_;
  std::string_view name_;
};

inline constexpr ConnectionFactory ConnectionFactory::UDP{0, "UDP"};
inline constexpr ConnectionFactory ConnectionFactory::Imitation{1, "Imitation"};

constexpr std::array<ConnectionFactory, 2> ConnectionFactory::values() { return {UDP, Imitation}; }

}  // namespace vaxo::core::ipc::network
