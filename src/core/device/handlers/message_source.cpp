#include "core/device/handlers/message_source.hpp"

#include <array>

#include <fmt/format.h>

#include "util/errors.hpp"

namespace vaxo::core::device::handlers {
namespace {

constexpr std::array kProtocols = {MessageSource::Protocol::UDP, MessageSource::Protocol::TCP};

class UnsupportedResponse final : public MessageSource::ResponseMethod {
 public:
  void sendResponse(std::int32_t /*subAddress*/, const MessageSource::RootMessage& /*message*/) override {
    throw util::UnsupportedOperationError();
  }
  std::string toString() const override { return "UnsupportedResponse"; }
};

std::string addressText(const std::optional<util::SocketAddress>& address) {
  return address ? address->toString() : std::string("null");
}

std::size_t mix(std::size_t seed, std::size_t value) noexcept {
  return seed * 31 + value;
}

std::size_t hashOf(const std::optional<util::SocketAddress>& address) noexcept {
  if (!address) return 0;
  std::size_t h = address->port();
  for (const std::uint8_t b : address->address().bytes()) h = mix(h, b);
  return h;
}

}  // namespace

std::string MessageSource::ResponseMethod::toString() const {
  return fmt::format("ResponseMethod@{}", static_cast<const void*>(this));
}

std::span<const MessageSource::Protocol> MessageSource::protocolValues() noexcept { return kProtocols; }

std::string_view name(MessageSource::Protocol protocol) {
  return protocol == MessageSource::Protocol::UDP ? "UDP" : "TCP";
}

MessageSource::ResponseMethod& BasicMessageSource::unsupportedResponse() {
  static UnsupportedResponse instance;
  return instance;
}

BasicMessageSource::BasicMessageSource(Protocol protocol, std::optional<util::SocketAddress> remoteAddress,
                                       std::int32_t remoteSubAddress, std::optional<util::SocketAddress> localAddress,
                                       std::int32_t localSubAddress, std::int64_t rxTimestamp,
                                       ResponseMethod* onResponse)
    : protocol_(protocol),
      remoteAddress_(remoteAddress),
      remoteSubAddress_(remoteSubAddress),
      localAddress_(localAddress),
      localSubAddress_(localSubAddress),
      rxTimestamp_(rxTimestamp),
      onResponse_(onResponse != nullptr ? onResponse : &unsupportedResponse()) {}

std::string BasicMessageSource::toString() const {
  return fmt::format(
      "BasicMessageSource(protocol={}, remoteAddress={}, remoteSubAddress={}, localAddress={}, localSubAddress={}, "
      "rxTimestamp={}, onResponse={})",
      name(protocol_), addressText(remoteAddress_), remoteSubAddress_, addressText(localAddress_), localSubAddress_,
      rxTimestamp_, onResponse_->toString());
}

std::size_t BasicMessageSource::hashCode() const noexcept {
  std::size_t h = static_cast<std::size_t>(protocol_);
  h = mix(h, hashOf(remoteAddress_));
  h = mix(h, static_cast<std::size_t>(static_cast<std::uint32_t>(remoteSubAddress_)));
  h = mix(h, hashOf(localAddress_));
  h = mix(h, static_cast<std::size_t>(static_cast<std::uint32_t>(localSubAddress_)));
  h = mix(h, static_cast<std::size_t>(static_cast<std::uint64_t>(rxTimestamp_)));
  return mix(h, std::hash<const void*>{}(onResponse_));
}

}  // namespace vaxo::core::device::handlers
