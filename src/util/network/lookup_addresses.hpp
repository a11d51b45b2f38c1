#pragma once
// The addresses to which module discovery sends its requests: for every
// IPv4 address of every interface that is up, the lookup target of its
// network (HostNetwork::lookupTarget: its broadcast address, the prefix's
// last where the system gives none; a /31's other address or a peer; on a
// loopback interface the address itself). An interface that is down
// contributes nothing, nor do its alias interfaces. An interface left
// without a target by a /32 says so in one line on standard error. Alias
// interfaces come before their parent. Each address is kept once, at its
// first place.
//
// Failures to read an interface are printed as "[Warning]: " lines on
// standard error and the other interfaces are still visited. Stateless; the
// caller keeps the list to one thread during a call. Opens no socket.
//
//   LookupAddresses::AddressList list = LookupAddresses::findAll();

#include <string_view>

#include "util/duplicate_filtering_list.hpp"
#include "util/ip_address.hpp"
#include "util/network/network_interface.hpp"

namespace vaxo::util::network {

class LookupAddresses {
 public:
  using AddressList = DuplicateFilteringArrayList<IpAddress>;

  // A new list filled as getLookupAddresses does; when it stays empty,
  // prints "[Warning]: could not find any networking interfaces for lookup".
  static AddressList findAll();
  static AddressList findAll(const InterfaceEnumerator& interfaces, std::string_view platform);

  // Appends the choice of every listed interface. When the interfaces cannot
  // be listed, or there are none, prints "[Warning]: failed to list network
  // interfaces. " and the reason, and appends nothing.
  static void getLookupAddresses(AddressList& list);
  static void getLookupAddresses(const InterfaceEnumerator& interfaces, std::string_view platform, AddressList& list);

  // Appends the choice of one interface and its alias interfaces. A failed
  // query prints "[Warning]: failed to get interface details. " and the
  // error's text; what was appended before stays.
  static void getLookupAddress(const NetworkInterface& interface, AddressList& list);
  static void getLookupAddress(const NetworkInterface& interface, std::string_view platform, AddressList& list);

  // As getLookupAddress, but a failed query raises its IoError.
  static void getLookupAddress0(const NetworkInterface& interface, std::string_view platform, AddressList& list);

  // True on a mobile platform (the platform name holds "android" or "ios"),
  // for a loopback interface, or with a 6-byte hardware address. No longer
  // a condition of the choice: a tunnel's peer is a host like any other.
  static bool hasValidHardwareAddress(const NetworkInterface& interface, std::string_view platform);
};

}  // namespace vaxo::util::network
