#include "util/network/interface_lookup.hpp"

#include "util/errors.hpp"

namespace vaxo::util::network {

std::vector<IpAddress> InterfaceLookup::getAllHostAddresses() { return getAllHostAddresses(systemInterfaces()); }

std::vector<IpAddress> InterfaceLookup::getAllHostAddresses(const InterfaceEnumerator& interfaces) {
  std::vector<IpAddress> addresses;
  try {
    for (const auto& interface : interfaces.getNetworkInterfaces()) {
      if (!interface->isUp() || interface->isLoopback()) continue;
      const std::vector<IpAddress> own = interface->getAddresses();
      addresses.insert(addresses.end(), own.begin(), own.end());
    }
  } catch (const IoError&) {
    // The gateway's start-up text lists what could be read.
  }
  return addresses;
}

}  // namespace vaxo::util::network
