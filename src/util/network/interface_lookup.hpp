#pragma once
// The addresses at which this host can be reached: every address, IPv4 and
// IPv6, of every interface that is up and not a loopback interface, in the
// system's order. Alias interfaces are not visited on their own; duplicates
// stay. Stateless; any thread; prints nothing.

#include <vector>

#include "util/ip_address.hpp"
#include "util/network/network_interface.hpp"

namespace vaxo::util::network {

class InterfaceLookup {
 public:
  // Never fails on I/O: empty when the interfaces cannot be listed, and
  // what was collected so far when a query fails part-way.
  static std::vector<IpAddress> getAllHostAddresses();
  static std::vector<IpAddress> getAllHostAddresses(const InterfaceEnumerator& interfaces);
};

}  // namespace vaxo::util::network
