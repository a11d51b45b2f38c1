#pragma once
// Turns the packed numbers of datagrams, logs and messages back into the
// values of device identity: IPv4 addresses, socket addresses, device
// addresses, MAC addresses and module identifiers.
//
// The values are small trivially copyable objects over their packed
// numbers, so each operation computes its result from the number and
// returns it by value: no table, no lock, no allocation, nothing kept
// between calls, and any thread may call any operation. Results are
// compared by value; nothing here has an identity worth testing.
//
// An absent identifier is std::nullopt, not a special value: a module that
// really reports identifier 0 stays a module with an identifier. NO_ID is
// what an absent identifier shows as where a value has to stand in for it.
//
// Packed forms (bit 0 the least significant):
//   IPv4 address     32 bits, first octet in bits 24-31
//   socket address   address in bits 0-31, port in bits 32-47
//   device address   as the socket address, sub-address in bits 48-61
//   MAC address      48-bit value in bits 0-47; bits 48-63 must be zero
//   identifier       the 64-bit value
//
//   const MacAddress mac = MacAddressCache::fromLong(root.hasMac(), root.getMac());
//   const UniqueIdentifier id = UniqueIdCache::fromLong(root.hasId(), root.getId())
//                                   .value_or(UniqueIdCache::NO_ID);

#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/ipc/network/device_address.hpp"
#include "util/ip_address.hpp"
#include "util/mac_address.hpp"
#include "util/unique_identifier.hpp"

namespace vaxo::core::cache {

// What makes returning by value free of allocation and safe across threads.
static_assert(std::is_trivially_copyable_v<util::IpAddress>);
static_assert(std::is_trivially_copyable_v<util::SocketAddress>);
static_assert(std::is_trivially_copyable_v<ipc::network::DeviceAddress>);
static_assert(std::is_trivially_copyable_v<util::MacAddress>);
static_assert(std::is_trivially_copyable_v<util::UniqueIdentifier>);

class InetAddressCache {
 public:
  InetAddressCache() = delete;

  // 0.0.0.0.
  static constexpr util::IpAddress ZERO_ADDRESS{};

  // The packed form. IllegalArgumentError "Only IPv4 addresses can be
  // coerced to an integer." for an IPv6 or missing address.
  static std::int32_t coerceToInt(const util::IpAddress& address);
  static std::int32_t coerceToInt(const std::optional<util::IpAddress>& address);

  // The IPv4 address of a packed value; 0 gives ZERO_ADDRESS.
  static constexpr util::IpAddress fromCoercedInt(std::int32_t packed) {
    return util::IpAddress::v4(static_cast<std::uint32_t>(packed));
  }
};

class SocketAddressCache {
 public:
  SocketAddressCache() = delete;

  // The address itself, once it is known to be IPv4: the receive path's
  // check that a sender has a packed form. IllegalArgumentError as
  // coerceToInt for anything else.
  static util::SocketAddress getCached(const util::SocketAddress& address);

  // The socket address of bits 0-47; bits 48-63 (a device address's
  // sub-address) take no part.
  static constexpr util::SocketAddress fromLong(std::uint64_t packed) {
    return util::SocketAddress(util::IpAddress::v4(static_cast<std::uint32_t>(packed)),
                               static_cast<std::uint16_t>(packed >> 32));
  }
};

class DeviceAddressCache {
 public:
  DeviceAddressCache() = delete;

  // The device address of a packed value; bits 62-63 are ignored.
  static ipc::network::DeviceAddress fromLong(std::uint64_t packed);
};

class MacAddressCache {
 public:
  MacAddressCache() = delete;

  // FF:FF:FF:FF:FF:FF: an absent or unusable MAC address. MacAddress's
  // checking constructor is not constexpr; its one member is the packed
  // value, so the constant is that value's bit pattern.
  static constexpr util::MacAddress INVALID_MAC = std::bit_cast<util::MacAddress>(std::int64_t{0xFFFFFFFFFFFF});

  // INVALID_MAC when the field is absent (the value unread) or when any of
  // bits 48-63 is set; the latter also writes "Received invalid mac
  // address. Expected upper 2 bytes to be zero." to standard error, every
  // time. A module that really sends FF:FF:FF:FF:FF:FF gets the same value:
  // whoever must tell the two apart asks the field's has-bit.
  static util::MacAddress fromLong(bool present, std::int64_t packed);
};

class UniqueIdCache {
 public:
  UniqueIdCache() = delete;

  // Identifier 0 ("0"): what an absent identifier shows as.
  static constexpr util::UniqueIdentifier NO_ID{0};

  // The identifier of a present field, std::nullopt for an absent one (the
  // value unread). A present 0 is an identifier equal to NO_ID, and still
  // present.
  static constexpr std::optional<util::UniqueIdentifier> fromLong(bool present, std::int64_t value) {
    if (!present) return std::nullopt;
    return util::UniqueIdentifier(value);
  }

  // The identifier whose value is the source's packed device address: what
  // identifies a module that reports no identifier of its own.
  // IllegalArgumentError as coerceToInt for an IPv6 source, NullArgumentError
  // "source" for a missing one.
  static util::UniqueIdentifier deriveFromSource(const ipc::network::DeviceAddress& source);
  static util::UniqueIdentifier deriveFromSource(const std::optional<ipc::network::DeviceAddress>& source);
};

}  // namespace vaxo::core::cache
