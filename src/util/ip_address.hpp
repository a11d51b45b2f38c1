#pragma once
// An IPv4 or IPv6 address, and a socket address (an IP address and a port).
// Plain trivially copyable values, equal when all their parts are equal;
// built from numbers and bytes only, never from a name look-up (text is
// parsed by SocketAddresses). Shared freely between threads.
//
//   SocketAddress(IpAddress::v4(0x7F000001), 16665).toString()  // "127.0.0.1:16665"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vaxo::util {

class IpAddress {
 public:
  enum class Family : std::uint8_t { V4, V6 };

  // 0.0.0.0.
  constexpr IpAddress() = default;
  // From the 32-bit value whose most significant byte is the first part.
  static constexpr IpAddress v4(std::uint32_t value) {
    IpAddress a;
    for (std::size_t i = 0; i < 4; ++i) a.bytes_[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return a;
  }
  // From 16 bytes in network order; scopeId names the interface of a
  // link-local address (0 for none).
  static IpAddress v6(std::span<const std::byte, 16> bytes, std::uint32_t scopeId = 0);

  constexpr Family family() const { return family_; }
  constexpr bool isV4() const { return family_ == Family::V4; }
  // The IPv4 value, most significant byte first; 0 for an IPv6 address.
  constexpr std::uint32_t toV4() const {
    if (!isV4()) return 0;
    return std::uint32_t{bytes_[0]} << 24 | std::uint32_t{bytes_[1]} << 16 | std::uint32_t{bytes_[2]} << 8 | bytes_[3];
  }
  // The address bytes in network order: 4 for IPv4, 16 for IPv6.
  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), isV4() ? 4U : 16U}; }
  constexpr std::uint32_t scopeId() const { return scopeId_; }

  // Dotted decimal for IPv4; the compressed colon form for IPv6, followed by
  // "%" and the scope number when there is one.
  std::string toString() const;

  constexpr friend bool operator==(const IpAddress&, const IpAddress&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};  // network order; only 4 used for IPv4
  std::uint32_t scopeId_ = 0;
  Family family_ = Family::V4;
};

class SocketAddress {
 public:
  constexpr SocketAddress() = default;
  constexpr SocketAddress(IpAddress address, std::uint16_t port) : address_(address), port_(port) {}

  constexpr const IpAddress& address() const { return address_; }
  constexpr std::uint16_t port() const { return port_; }

  // "address:port", with the address in brackets for IPv6.
  std::string toString() const;

  constexpr friend bool operator==(const SocketAddress&, const SocketAddress&) = default;

 private:
  IpAddress address_;
  std::uint16_t port_ = 0;
};

}  // namespace vaxo::util
