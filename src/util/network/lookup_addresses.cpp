#include "util/network/lookup_addresses.hpp"

#include <string>

#include "util/ascii.hpp"
#include "util/errors.hpp"
#include "util/network/host_networks.hpp"
#include "util/os.hpp"
#include "util/report.hpp"
#include "util/throwables.hpp"

namespace vaxo::util::network {
namespace {

void warn(std::string_view prefix, const std::exception& error) {
  report::err(std::string(prefix) + throwables::describe(error) + "\n");
}

}  // namespace

LookupAddresses::AddressList LookupAddresses::findAll() { return findAll(systemInterfaces(), OS::PLATFORM()); }

LookupAddresses::AddressList LookupAddresses::findAll(const InterfaceEnumerator& interfaces,
                                                      std::string_view platform) {
  AddressList list;
  getLookupAddresses(interfaces, platform, list);
  if (list.empty()) report::err("[Warning]: could not find any networking interfaces for lookup\n");
  return list;
}

void LookupAddresses::getLookupAddresses(AddressList& list) {
  getLookupAddresses(systemInterfaces(), OS::PLATFORM(), list);
}

void LookupAddresses::getLookupAddresses(const InterfaceEnumerator& interfaces, std::string_view platform,
                                         AddressList& list) {
  InterfaceList all;
  try {
    all = interfaces.getNetworkInterfaces();
    if (all.empty()) throw IoError("No network interfaces configured");
  } catch (const IoError& e) {
    warn("[Warning]: failed to list network interfaces. ", e);
    return;
  }
  for (const auto& interface : all) getLookupAddress(*interface, platform, list);
}

void LookupAddresses::getLookupAddress(const NetworkInterface& interface, AddressList& list) {
  getLookupAddress(interface, OS::PLATFORM(), list);
}

void LookupAddresses::getLookupAddress(const NetworkInterface& interface, std::string_view platform,
                                       AddressList& list) {
  try {
    getLookupAddress0(interface, platform, list);
  } catch (const IoError& e) {
    warn("[Warning]: failed to get interface details. ", e);
  }
}

void LookupAddresses::getLookupAddress0(const NetworkInterface& interface, std::string_view platform,
                                        AddressList& list) {
  if (!interface.isUp()) return;
  for (const auto& sub : interface.getSubInterfaces()) getLookupAddress(*sub, platform, list);
  std::string note;
  bool reached = false;
  for (const InterfaceAddress& entry : interface.getInterfaceAddresses()) {
    const std::optional<HostNetwork> network = hostNetworkOf(interface, entry);
    if (!network) continue;
    if (const std::optional<IpAddress> target = network->lookupTarget()) {
      list.add(*target);
      reached = true;
    } else if (note.empty()) {
      note = network->noTargetNote();
    }
  }
  if (!reached && !note.empty()) report::err(note + "\n");
}

bool LookupAddresses::hasValidHardwareAddress(const NetworkInterface& interface, std::string_view platform) {
  const std::string name = ascii::toLower(platform);
  if (name.find("android") != std::string::npos || name.find("ios") != std::string::npos) return true;
  if (interface.isLoopback()) return true;
  const auto hardware = interface.getHardwareAddress();
  return hardware && hardware->size() == 6;
}

}  // namespace vaxo::util::network
