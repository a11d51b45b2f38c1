/*
 * Reads, prints, packs and hashes module addresses. forString tries the strict IPv4 reader first
 * and then the IPv6 one, and both feed the constructor, which checks the sub-address range. toLong
 * and fromLong convert between an address and its 62-bit packed form, which exists for IPv4 only,
 * while hashing and printing cover both families.
 */
#include "core/ipc/network/device_address.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <array>
#include <cstring>
#include <optional>

#include "util/errors.hpp"

namespace vaxo::core::ipc::network {
namespace {

// The unsigned comparison covers both ends of the range at once: -1 becomes 4294967295 and is
// refused like 16384.
std::int32_t checkedSubAddress(std::int32_t subAddress) {
  if (static_cast<std::uint32_t>(subAddress) > static_cast<std::uint32_t>(DeviceAddress::kMaxSubAddress)) {
    throw util::IllegalArgumentError(fmt::format("SubAddress out of range: {}", subAddress));
  }
  return subAddress;
}

// Exactly four decimal parts of 0 to 255, no leading zeros, nothing else.
std::optional<std::uint32_t> parseIpv4(std::string_view text) {
  std::uint32_t value = 0;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const std::size_t begin = at;
    std::uint32_t number = 0;
    // Stopping after three digits keeps number at 999 or less, so it cannot overflow. A fourth
    // digit stays unread and fails as a missing dot or as trailing text.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - begin < 3) {
      number = number * 10 + static_cast<std::uint32_t>(text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - begin;
    if (digits == 0 || number > 255 || (digits > 1 && text[begin] == '0')) return std::nullopt;
    value = value << 8 | number;
  }
  if (at != text.size()) return std::nullopt;
  return value;
}

std::optional<util::IpAddress> parseIpv6(std::string_view text) {
  // Plain colon-hexadecimal forms (with "::" and a dotted IPv4 tail); no
  // zone suffix, no brackets.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN || text.find('%') != std::string_view::npos) {
    return std::nullopt;
  }
  // inet_pton needs a terminated string, which a string_view does not promise. The size check
  // above leaves room for the final zero.
  char terminated[INET6_ADDRSTRLEN] = {};
  text.copy(terminated, text.size());
  std::array<std::byte, 16> bytes{};
  if (::inet_pton(AF_INET6, terminated, bytes.data()) != 1) return std::nullopt;
  // An IPv4-mapped literal names the IPv4 address.
  static constexpr std::byte kMapped[12] = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0},
                                            std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0},
                                            std::byte{0}, std::byte{0}, std::byte{0xFF}, std::byte{0xFF}};
  if (std::memcmp(bytes.data(), kMapped, sizeof kMapped) == 0) {
    std::uint32_t v4 = 0;
    for (std::size_t i = 12; i < 16; ++i) v4 = v4 << 8 | std::to_integer<std::uint32_t>(bytes[i]);
    return util::IpAddress::v4(v4);
  }
  return util::IpAddress::v6(bytes);
}

std::string ipText(const util::IpAddress& address) {
  if (address.isV4()) return address.toString();
  const auto bytes = address.bytes();
  std::string text = "[";
  for (std::size_t group = 0; group < 8; ++group) {
    if (group > 0) text.push_back(':');
    // Two bytes form one group, high byte first: 0x20 and 0x01 print as "2001", and a zero group
    // as "0". The brackets keep the colons of the address apart from the one before the port.
    const unsigned value = static_cast<unsigned>(bytes[2 * group]) << 8 | bytes[2 * group + 1];
    text += fmt::format("{:x}", value);
  }
  if (address.scopeId() != 0) text += fmt::format("%{}", address.scopeId());
  text.push_back(']');
  return text;
}

}  // namespace

DeviceAddress::DeviceAddress(const util::SocketAddress& socketAddress, std::int32_t subAddress)
    : socketAddress_(socketAddress), subAddress_(checkedSubAddress(subAddress)) {}

DeviceAddress DeviceAddress::forString(std::string_view text) {
  if (const auto v4 = parseIpv4(text)) return DeviceAddress(util::SocketAddress(util::IpAddress::v4(*v4), kDefaultPort), 0);
  if (const auto v6 = parseIpv6(text)) return DeviceAddress(util::SocketAddress(*v6, kDefaultPort), 0);
  throw util::IllegalArgumentError(fmt::format("'{}' is not an IP string literal.", text));
}

std::uint64_t DeviceAddress::toLong(const util::SocketAddress& socketAddress, std::int32_t subAddress) {
  if (!socketAddress.address().isV4()) {
    throw util::IllegalArgumentError("Only IPv4 addresses can be coerced to an integer.");
  }
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(subAddress) & 0x3FFFU) << 48) |
         (static_cast<std::uint64_t>(socketAddress.port()) << 32) | socketAddress.address().toV4();
}

DeviceAddress DeviceAddress::fromLong(std::uint64_t packed) {
  // The narrowing casts cut out the fields: the low 32 bits are the address, the next 16 the port.
  // The 14-bit mask below means the constructor's range check cannot fail here.
  const util::SocketAddress socket(util::IpAddress::v4(static_cast<std::uint32_t>(packed)),
                                   static_cast<std::uint16_t>(packed >> 32));
  return DeviceAddress(socket, static_cast<std::int32_t>((packed >> 48) & 0x3FFFU));
}

std::int32_t DeviceAddress::hashCode() const {
  std::uint32_t addressHash = 0;
  if (getAddress().isV4()) {
    addressHash = getAddress().toV4();
  } else {
    for (const std::uint8_t b : getAddress().bytes()) addressHash = addressHash * 31U + b;
    addressHash += getAddress().scopeId();
  }
  return static_cast<std::int32_t>(addressHash + getPort() + 31U * static_cast<std::uint32_t>(subAddress_));
}

std::string DeviceAddress::toString() const {
  return fmt::format("/{}:{};{}", ipText(getAddress()), getPort(), subAddress_);
}

}  // namespace vaxo::core::ipc::network
