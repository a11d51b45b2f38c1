#pragma once
// Per-thread caches that turn the packed numbers of datagrams, logs and
// messages back into the value objects of device identity: IPv4 addresses,
// socket addresses, device addresses, MAC addresses and module identifiers.
// Within one thread a key always yields the same object, so code on a
// receive path can keep references instead of copies and allocates nothing
// for a device it has met before.
//
// Each cache keeps one table per thread, made on the thread's first call and
// never cleared; a reference it returns stays valid until that thread ends.
// No locks. Objects of different threads are compared by value; only the
// constants (ZERO_ADDRESS, INVALID_MAC, NO_ID) are one instance for the
// whole process and may be recognised by address anywhere.
//
// Packed forms (bit 0 the least significant):
//   IPv4 address     32 bits, first octet in bits 24-31
//   socket address   address in bits 0-31, port in bits 32-47
//   device address   as the socket address, sub-address in bits 48-61
//   MAC address      48-bit value in bits 0-47; bits 48-63 must be zero
//   identifier       the 64-bit value
//
//   const MacAddress& mac = MacAddressCache::fromLong(root.hasMac(), root.getMac());
//   if (&mac == &MacAddressCache::INVALID_MAC) ...   // absent or unusable

#include <cstdint>
#include <optional>

#include "core/ipc/network/device_address.hpp"
#include "core/util/ip_address.hpp"
#include "core/util/mac_address.hpp"
#include "core/util/unique_identifier.hpp"

namespace vaxo::core::cache {

class InetAddressCache {
 public:
  InetAddressCache() = delete;

  // 0.0.0.0; never stored in a table.
  static const util::IpAddress ZERO_ADDRESS;

  // The packed form; no table involved. IllegalArgumentError "Only IPv4
  // addresses can be coerced to an integer." for an IPv6 or missing address.
  static std::int32_t coerceToInt(const util::IpAddress& address);
  static std::int32_t coerceToInt(const std::optional<util::IpAddress>& address);

  // ZERO_ADDRESS for 0, else the thread's instance for the packed value.
  static const util::IpAddress& fromCoercedInt(std::int32_t packed);
};

class SocketAddressCache {
 public:
  SocketAddressCache() = delete;

  // The thread's canonical instance equal to address (a copy of the first
  // one seen). IllegalArgumentError as coerceToInt for anything but IPv4.
  static const util::SocketAddress& getCached(const util::SocketAddress& address);

  // The socket address of bits 0-47. The whole value is the key, so one
  // address and port under several sub-addresses gives several equal
  // instances; getCached fills the same table.
  static const util::SocketAddress& fromLong(std::uint64_t packed);
};

class DeviceAddressCache {
 public:
  DeviceAddressCache() = delete;

  // The device address of a packed value; bits 62-63 are ignored.
  static const ipc::network::DeviceAddress& fromLong(std::uint64_t packed);
};

class MacAddressCache {
 public:
  MacAddressCache() = delete;

  // FF:FF:FF:FF:FF:FF: an absent or unusable MAC address.
  static const util::MacAddress INVALID_MAC;

  // INVALID_MAC when the field is absent (the value unread) or when any of
  // bits 48-63 is set; the latter also writes "Received invalid mac
  // address. Expected upper 2 bytes to be zero." to standard error, every
  // time, and stores nothing.
  static const util::MacAddress& fromLong(bool present, std::int64_t packed);
};

class UniqueIdCache {
 public:
  UniqueIdCache() = delete;

  // Identifier 0 ("0"): no identifier.
  static const util::UniqueIdentifier NO_ID;

  // NO_ID when the field is absent; else the thread's instance, so a present
  // 0 is equal to NO_ID but not NO_ID itself.
  static const util::UniqueIdentifier& fromLong(bool present, std::int64_t value);

  // The identifier whose value is the source's packed device address: what
  // identifies a module that reports no identifier of its own.
  // IllegalArgumentError as coerceToInt for an IPv6 source, NullArgumentError
  // "source" for a missing one.
  static const util::UniqueIdentifier& deriveFromSource(const ipc::network::DeviceAddress& source);
  static const util::UniqueIdentifier& deriveFromSource(const std::optional<ipc::network::DeviceAddress>& source);
};

}  // namespace vaxo::core::cache
