#pragma once
// Where one request came from and how to answer it: the transport, the
// requester's address and sub-address, the sub-address the request was sent
// to, its receive time (event clock microseconds) and the response method
// that sends a reply back.
//
// BasicMessageSource is the plain value form. Its owner (the UDP device
// server) keeps one and rewrites its fields before every request; it is not
// thread-safe. Without a response method it holds one that always fails
// with UnsupportedOperationError. The response method is borrowed: its owner
// keeps it alive while the source refers to it.
//
//   BasicMessageSource source(Protocol::UDP, requester, 0, std::nullopt, 2, Timestamp::now(), &server);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/protos/core/root_message.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::device::handlers {

class MessageSource {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  // The transport a request came by; only UDP sources are made here.
  enum class Protocol : std::int32_t { UDP = 0, TCP = 1 };
  // Both constants in ordinal order.
  static std::span<const Protocol> protocolValues() noexcept;

  // Sends one reply of the module at a sub-address to the requester.
  class ResponseMethod {
   public:
    virtual ~ResponseMethod() = default;
    virtual void sendResponse(std::int32_t subAddress, const RootMessage& message) = 0;
    // The method's text inside a source's text.
    virtual std::string toString() const;

   protected:
    ResponseMethod() = default;
    ResponseMethod(const ResponseMethod&) = default;
    ResponseMethod& operator=(const ResponseMethod&) = default;
  };

  virtual ~MessageSource() = default;

  virtual Protocol protocol() const = 0;
  // Absent only between requests.
  virtual const std::optional<util::SocketAddress>& remoteAddress() const = 0;
  // The requester's own sub-address: the frame's source field, 0 when absent.
  virtual std::int32_t remoteSubAddress() const = 0;
  // The address the request arrived at; absent in this system.
  virtual const std::optional<util::SocketAddress>& localAddress() const = 0;
  // The sub-address the request was sent to: the frame's destination, 0 when absent.
  virtual std::int32_t localSubAddress() const = 0;
  virtual std::int64_t rxTimestamp() const = 0;
  virtual ResponseMethod& onResponse() const = 0;

 protected:
  MessageSource() = default;
  MessageSource(const MessageSource&) = default;
  MessageSource& operator=(const MessageSource&) = default;
};

// "UDP" or "TCP".
std::string_view name(MessageSource::Protocol protocol);

class BasicMessageSource final : public MessageSource {
 public:
  // The method used when none is given: sendResponse fails with
  // UnsupportedOperationError (no message).
  static ResponseMethod& unsupportedResponse();

  BasicMessageSource() = default;
  BasicMessageSource(Protocol protocol, std::optional<util::SocketAddress> remoteAddress,
                     std::int32_t remoteSubAddress, std::optional<util::SocketAddress> localAddress,
                     std::int32_t localSubAddress, std::int64_t rxTimestamp, ResponseMethod* onResponse);

  Protocol protocol() const override { return protocol_; }
  const std::optional<util::SocketAddress>& remoteAddress() const override { return remoteAddress_; }
  std::int32_t remoteSubAddress() const override { return remoteSubAddress_; }
  const std::optional<util::SocketAddress>& localAddress() const override { return localAddress_; }
  std::int32_t localSubAddress() const override { return localSubAddress_; }
  std::int64_t rxTimestamp() const override { return rxTimestamp_; }
  ResponseMethod& onResponse() const override { return *onResponse_; }

  BasicMessageSource& setProtocol(Protocol protocol) {
    protocol_ = protocol;
    return *this;
  }
  BasicMessageSource& setRemoteAddress(std::optional<util::SocketAddress> address) {
    remoteAddress_ = address;
    return *this;
  }
  BasicMessageSource& setRemoteSubAddress(std::int32_t subAddress) {
    remoteSubAddress_ = subAddress;
    return *this;
  }
  BasicMessageSource& setLocalAddress(std::optional<util::SocketAddress> address) {
    localAddress_ = address;
    return *this;
  }
  BasicMessageSource& setLocalSubAddress(std::int32_t subAddress) {
    localSubAddress_ = subAddress;
    return *this;
  }
  BasicMessageSource& setRxTimestamp(std::int64_t rxTimestamp) {
    rxTimestamp_ = rxTimestamp;
    return *this;
  }
  // nullptr: the unsupported method.
  BasicMessageSource& setOnResponse(ResponseMethod* onResponse) {
    onResponse_ = onResponse != nullptr ? onResponse : &unsupportedResponse();
    return *this;
  }

  // "BasicMessageSource(protocol=UDP, remoteAddress=127.0.0.1:16665, ...)",
  // an absent address written "null".
  std::string toString() const;
  // Combines all seven fields, consistent with ==.
  std::size_t hashCode() const noexcept;

  // All seven fields equal; addresses by value, the response method by identity.
  friend bool operator==(const BasicMessageSource& a, const BasicMessageSource& b) noexcept {
    return a.protocol_ == b.protocol_ && a.remoteAddress_ == b.remoteAddress_ &&
           a.remoteSubAddress_ == b.remoteSubAddress_ && a.localAddress_ == b.localAddress_ &&
           a.localSubAddress_ == b.localSubAddress_ && a.rxTimestamp_ == b.rxTimestamp_ &&
           a.onResponse_ == b.onResponse_;
  }

 private:
  Protocol protocol_ = Protocol::UDP;
  std::optional<util::SocketAddress> remoteAddress_;
  std::int32_t remoteSubAddress_ = 0;
  std::optional<util::SocketAddress> localAddress_;
  std::int32_t localSubAddress_ = 0;
  std::int64_t rxTimestamp_ = 0;
  ResponseMethod* onResponse_ = &unsupportedResponse();  // borrowed, never null
};

}  // namespace vaxo::core::device::handlers

template <>
struct std::hash<vaxo::core::device::handlers::BasicMessageSource> {
  std::size_t operator()(const vaxo::core::device::handlers::BasicMessageSource& source) const noexcept {
    return source.hashCode();
  }
};
