#pragma once
// What the address helpers read of the host's network interfaces, behind a
// small interface so that they run on fake interface lists in tests.
//
// Every query may fail with an IoError carrying the system's text. The
// system enumerator takes one getifaddrs snapshot per listing: an interface
// is up when the system reports it both administratively up and running;
// alias interfaces ("eth0:1") are listed as sub-interfaces of their parent
// and share its hardware address; the broadcast address is the one the
// system reports for an IPv4 address of a broadcast-capable interface, the
// peer the other end the system gives for it (a point-to-point link's, or
// an address set with a peer), the prefix length the one its mask gives
// (ifa_netmask), where it gives one. The system's own address records
// (netlink) tell a peer from a broadcast address where getifaddrs holds
// either in one field; where they cannot be read, a point-to-point
// interface's field is its peer and any other's its broadcast address.
// Interfaces are immutable snapshots and may be shared between threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/ip_address.hpp"

struct ifaddrs;

namespace vaxo::util::network {

// An address of an interface with its IPv4 broadcast address, if any, the
// length of its network prefix: the leading one-bits of the mask the
// system gives with it (absent when it gives none or one whose ones do not
// run from the top), and its IPv4 peer, if any.
struct InterfaceAddress {
  IpAddress address;
  std::optional<IpAddress> broadcast;
  std::optional<std::int32_t> prefixLength;
  std::optional<IpAddress> peer = std::nullopt;

  friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

class NetworkInterface;
using InterfaceList = std::vector<std::shared_ptr<const NetworkInterface>>;

class NetworkInterface {
 public:
  virtual ~NetworkInterface() = default;

  virtual std::string getName() const = 0;
  virtual bool isUp() const = 0;
  virtual bool isLoopback() const = 0;
  virtual bool isPointToPoint() const { return false; }
  // Alias interfaces listed under this one, in order.
  virtual InterfaceList getSubInterfaces() const = 0;
  // All addresses, IPv4 and IPv6, in the system's order.
  virtual std::vector<IpAddress> getAddresses() const = 0;
  virtual std::vector<InterfaceAddress> getInterfaceAddresses() const = 0;
  // Empty when the system reports none or an all-zero address.
  virtual std::optional<std::vector<std::byte>> getHardwareAddress() const = 0;
};

class InterfaceEnumerator {
 public:
  virtual ~InterfaceEnumerator() = default;
  // The interfaces in the system's order (alias interfaces only under their
  // parent); IoError when they cannot be listed.
  virtual InterfaceList getNetworkInterfaces() const = 0;
};

// The host's own interfaces.
const InterfaceEnumerator& systemInterfaces();

// The interfaces described by a getifaddrs list (borrowed for the call).
InterfaceList interfacesFrom(const ifaddrs* first);

// A fixed description of one interface; the system enumerator's snapshots
// are of this kind, and tests build their own.
struct InterfaceSnapshot final : NetworkInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  bool pointToPoint = false;
  InterfaceList subInterfaces;
  std::vector<InterfaceAddress> interfaceAddresses;
  std::optional<std::vector<std::byte>> hardwareAddress;

  std::string getName() const override { return name; }
  bool isUp() const override { return up; }
  bool isLoopback() const override { return loopback; }
  bool isPointToPoint() const override { return pointToPoint; }
  InterfaceList getSubInterfaces() const override { return subInterfaces; }
  std::vector<IpAddress> getAddresses() const override;
  std::vector<InterfaceAddress> getInterfaceAddresses() const override { return interfaceAddresses; }
  std::optional<std::vector<std::byte>> getHardwareAddress() const override { return hardwareAddress; }
};

}  // namespace vaxo::util::network
