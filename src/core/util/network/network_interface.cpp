/*
 * Turns the system's flat list of interface addresses into one snapshot per interface name, with
 * aliases placed under their parents. SystemInterfaces fetches the list, IfAddrs keeps it alive
 * during the conversion, and interfacesFrom does the grouping from a plain pointer, so it works on
 * any list of that form. The small converters return no value for address families or masks they
 * cannot express, and the grouping carries on without them.
 */
#include "core/util/network/network_interface.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>

#include "core/util/errors.hpp"

namespace vaxo::core::util::network {
namespace {

// Owns one getifaddrs list.
class IfAddrs {
 public:
  // When getifaddrs fails the constructor throws, so the destructor does not run and nothing is
  // freed.
  IfAddrs() {
    if (::getifaddrs(&list_) != 0) {
      throw IoError(std::string("Cannot list network interfaces: ") + std::strerror(errno));
    }
  }
  ~IfAddrs() { ::freeifaddrs(list_); }
  IfAddrs(const IfAddrs&) = delete;
  IfAddrs& operator=(const IfAddrs&) = delete;
  const ifaddrs* first() const { return list_; }

 private:
  ifaddrs* list_ = nullptr;
};

std::optional<IpAddress> ipOf(const sockaddr* address) {
  if (address == nullptr) return std::nullopt;
  if (address->sa_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    return IpAddress::v4(ntohl(in.sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    // The scope id tells apart equal link-local addresses on different interfaces.
    return IpAddress::v6(std::as_bytes(std::span<const std::uint8_t, 16>(in6.sin6_addr.s6_addr)), in6.sin6_scope_id);
  }
  return std::nullopt;
}

// The prefix length of a mask of the address's family: its leading ones,
// when nothing but zeros follows them.
std::optional<std::int32_t> prefixOf(const sockaddr* mask, int family) {
  if (mask == nullptr) return std::nullopt;
  std::span<const std::uint8_t> bytes;
  // Declared outside the branches because bytes points into them until the loop ends.
  sockaddr_in in;
  sockaddr_in6 in6;
  if (family == AF_INET) {
    std::memcpy(&in, mask, sizeof in);
    bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&in.sin_addr), sizeof in.sin_addr);
  } else if (family == AF_INET6) {
    std::memcpy(&in6, mask, sizeof in6);
    bytes = std::span<const std::uint8_t>(in6.sin6_addr.s6_addr);
  } else {
    return std::nullopt;
  }
  std::int32_t prefix = 0;
  bool ended = false;
  for (const std::uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool one = ((byte >> bit) & 1U) != 0;
      if (one && ended) return std::nullopt;
      if (one) {
        ++prefix;
      } else {
        ended = true;
      }
    }
  }
  return prefix;
}

std::optional<std::vector<std::byte>> hardwareOf(const sockaddr* address) {
  sockaddr_ll link;
  std::memcpy(&link, address, sizeof link);
  // sll_halen may exceed the 8 bytes that sll_addr holds, so the copy is capped.
  const std::size_t length = std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr);
  std::vector<std::byte> bytes(length);
  std::memcpy(bytes.data(), link.sll_addr, length);
  // An address of only zeros, as loopback reports, counts as none; so does one of length 0, since
  // all_of holds for an empty range.
  if (std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; })) return std::nullopt;
  return bytes;
}

class SystemInterfaces final : public InterfaceEnumerator {
 public:
  InterfaceList getNetworkInterfaces() const override {
    // The list is freed on return, so a snapshot must not keep pointers into it.
    const IfAddrs addrs;
    return interfacesFrom(addrs.first());
  }
};

}  // namespace

std::vector<IpAddress> InterfaceSnapshot::getAddresses() const {
  std::vector<IpAddress> addresses;
  addresses.reserve(interfaceAddresses.size());
  for (const InterfaceAddress& entry : interfaceAddresses) addresses.push_back(entry.address);
  return addresses;
}

// Works in two passes. The first merges the entries, of which an interface has one per address, by
// name; the second places aliases once every name is known, so a parent may be listed after its
// alias.
InterfaceList interfacesFrom(const ifaddrs* first) {
  std::vector<std::shared_ptr<InterfaceSnapshot>> all;  // every name, in order of first appearance
  const auto find = [&](std::string_view name) -> std::shared_ptr<InterfaceSnapshot> {
    for (const auto& snapshot : all) {
      if (snapshot->name == name) return snapshot;
    }
    return nullptr;
  };
  for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    std::shared_ptr<InterfaceSnapshot> snapshot = find(entry->ifa_name);
    if (!snapshot) {
      snapshot = std::make_shared<InterfaceSnapshot>();
      snapshot->name = entry->ifa_name;
      all.push_back(snapshot);
    }
    // Each entry sets the flags again, so the last one of a name decides. Up needs both the
    // administrative flag and a running link.
    snapshot->up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
    snapshot->loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    // An interface without an address still appears, with its name and flags.
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      snapshot->hardwareAddress = hardwareOf(entry->ifa_addr);
    } else if (const std::optional<IpAddress> ip = ipOf(entry->ifa_addr)) {
      // ifa_broadaddr shares its storage with the point-to-point peer, so it
      // counts only on a broadcast-capable interface.
      std::optional<IpAddress> broadcast;
      if (ip->isV4() && (entry->ifa_flags & IFF_BROADCAST) != 0) broadcast = ipOf(entry->ifa_broadaddr);
      // A broadcast address of another family is dropped, since the entry's own address is IPv4
      // here.
      if (broadcast && !broadcast->isV4()) broadcast.reset();
      snapshot->interfaceAddresses.push_back(
          {*ip, broadcast, prefixOf(entry->ifa_netmask, entry->ifa_addr->sa_family)});
    }
  }

  // An alias ("eth0:1") goes under its parent, when the parent is listed.
  InterfaceList top;
  for (const auto& snapshot : all) {
    // "eth0:1" has its colon at 4 and looks for "eth0". The part before the first colon contains
    // none itself, so a parent is always at the top level and nesting stays one deep.
    const std::size_t colon = snapshot->name.find(':');
    const std::shared_ptr<InterfaceSnapshot> parent =
        colon == std::string::npos ? nullptr : find(std::string_view(snapshot->name).substr(0, colon));
    if (parent && parent != snapshot) {
      // An alias without a hardware address of its own takes over its parent's.
      if (!snapshot->hardwareAddress) snapshot->hardwareAddress = parent->hardwareAddress;
      parent->subInterfaces.push_back(snapshot);
    } else {
      top.push_back(snapshot);
    }
  }
  return top;
}

const InterfaceEnumerator& systemInterfaces() {
  // Built on first use and without state; each query reads the system's list again.
  static const SystemInterfaces instance;
  return instance;
}

}  // namespace vaxo::core::util::network
