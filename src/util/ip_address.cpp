/*
 * Packs raw IPv6 bytes into an address value and writes addresses as text, with the socket form
 * built around the address's own text.
 */
#include "util/ip_address.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <cstring>

namespace vaxo::util {

IpAddress IpAddress::v6(std::span<const std::byte, 16> bytes, std::uint32_t scopeId) {
  IpAddress a;
  std::memcpy(a.bytes_.data(), bytes.data(), a.bytes_.size());
  a.scopeId_ = scopeId;
  // A default address is V4, so without this toString would print only the first four bytes.
  a.family_ = Family::V6;
  return a;
}

std::string IpAddress::toString() const {
  if (isV4()) return fmt::format("{}.{}.{}.{}", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
  char text[INET6_ADDRSTRLEN];
  in6_addr raw;
  std::memcpy(&raw, bytes_.data(), sizeof raw);
  ::inet_ntop(AF_INET6, &raw, text, sizeof text);  // cannot fail for AF_INET6 with this buffer
  if (scopeId_ == 0) return text;
  return fmt::format("{}%{}", text, scopeId_);
}

std::string SocketAddress::toString() const {
  if (address_.isV4()) return fmt::format("{}:{}", address_.toString(), port_);
  // Brackets keep the port apart from the address's own colons: [fe80::1%3]:80.
  return fmt::format("[{}]:{}", address_.toString(), port_);
}

}  // namespace vaxo::util
