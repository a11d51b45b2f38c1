#pragma once
// One module on the network: the UDP endpoint that answers for it and the
// 14-bit sub-address that picks it among the devices behind that endpoint
// (0 the endpoint's own module, 1..16382 single devices behind a gateway or
// simulator, 16383 all of them). A trivially copyable value, shared freely
// between threads.
//
// Packed form (IPv4 only): the address as a big-endian number in bits
// 0-31, the port in bits 32-47, the sub-address in bits 48-61. For IPv4
// addresses equal values and equal packed forms coincide, so the packed
// value is the key of address maps, caches and logs.
//
//   DeviceAddress::forString("10.0.0.5").toString()  // "/10.0.0.5:16665;0"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network {

class DeviceAddress {
 public:
  static constexpr std::uint16_t kDefaultPort = 16665;
  static constexpr std::int32_t kMaxSubAddress = 16383;
  // The sub-address that stands for every device behind one endpoint.
  static constexpr std::int32_t kAllDevices = kMaxSubAddress;

  // IllegalArgumentError "SubAddress out of range: <n>" outside 0..16383.
  DeviceAddress(const util::SocketAddress& socketAddress, std::int32_t subAddress);

  // The module at an IP literal, port 16665, sub-address 0. The text is a
  // dotted-decimal IPv4 literal (four parts 0-255, no leading zeros) or an
  // IPv6 literal; names are never looked up. IllegalArgumentError
  // "'<text>' is not an IP string literal." otherwise.
  static DeviceAddress forString(std::string_view text);

  // IllegalArgumentError "Only IPv4 addresses can be coerced to an
  // integer." for an IPv6 address. The sub-address contributes its low 14
  // bits.
  static std::uint64_t toLong(const util::SocketAddress& socketAddress, std::int32_t subAddress);
  std::uint64_t toLong() const { return toLong(socketAddress_, subAddress_); }
  // The inverse of toLong; bits 62-63 are ignored.
  static DeviceAddress fromLong(std::uint64_t packed);

  const util::SocketAddress& getSocketAddress() const { return socketAddress_; }
  const util::IpAddress& getAddress() const { return socketAddress_.address(); }
  std::uint16_t getPort() const { return socketAddress_.port(); }
  std::int32_t getSubAddress() const { return subAddress_; }

  // For IPv4: the address read as a signed number + port + 31 * sub-address,
  // in wrapping 32-bit arithmetic.
  std::int32_t hashCode() const;

  // "/" address ":" port ";" sub-address; IPv6 as eight groups of lower-case
  // hexadecimal in brackets, without "::" shortening.
  std::string toString() const;

  friend bool operator==(const DeviceAddress&, const DeviceAddress&) = default;

 private:
  util::SocketAddress socketAddress_;
  std::int32_t subAddress_;
};

}  // namespace vaxo::core::ipc::network

template <>
struct std::hash<vaxo::core::ipc::network::DeviceAddress> {
  std::size_t operator()(const vaxo::core::ipc::network::DeviceAddress& address) const noexcept {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(address.hashCode()));
  }
};
