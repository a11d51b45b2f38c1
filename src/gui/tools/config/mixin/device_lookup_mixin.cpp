/*
 * Turns the option values into a list of device addresses and keeps it in devices_. getDevices
 * calls select when nothing is kept; select calls lookUp for MAC, serial or name lists, lookUp
 * starts the broadcast exchange, and query reads its registry. All three steps append to one
 * result vector, which fixes the order of the addresses. The option setters leave a kept selection
 * alone, so changed values take effect only after setDevices has been given an empty optional.
 */
#include "gui/tools/config/mixin/device_lookup_mixin.hpp"

#include "util/shown.hpp"

#include <functional>
#include <thread>

#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/printf_format.hpp"
#include "gui/tools/config/util/return_code_error.hpp"
#include "util/mac_address.hpp"
#include "util/network/lookup_addresses.hpp"
#include "util/os.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

using vaxo::util::network::LookupAddresses;
using util::ReturnCodeError;

ReturnCodeError noDevices() {
  return ReturnCodeError("No devices specified. Add --help for more information.",
                         ReturnCodeError::ReturnCode::NoDeviceSpecified);
}

// Mixes one more value into a running hash, so that equal sequences of
// values hash alike and the order of the values counts.
void combine(std::size_t& hash, std::size_t value) { hash = hash * 59U + value; }

// An absent list hashes apart from every list, the empty one included.
std::size_t hashOf(const DeviceLookupMixin::Texts& texts) {
  if (!texts) return 43U;
  // An empty list stays at 1, apart from the 43 of an absent one. One text with hash h gives 59 +
  // h, a second with hash k gives (59 + h) * 59 + k.
  std::size_t hash = 1U;
  for (const std::string& text : *texts) combine(hash, std::hash<std::string>{}(text));
  return hash;
}

// "[a, b]", or "null" for an option not given.
std::string listText(const DeviceLookupMixin::Texts& texts) { return vaxo::util::shown(util::FormatArgument::textOf(texts)); }

}  // namespace

void DeviceLookupMixin::declareOptions(cli::parser::Options& o) {
  o.list({"-ip", "--ip-address"}, "IP address of target device. May occur multiple times", ipAddresses_).split(",");
  o.list({"-mac", "--mac-address"}, "MAC address of target device(s). May occur multiple times", macAddresses_)
      .split(",");
  o.list({"-serial", "--serial-number"}, "Serial number of target device(s). May occur multiple times",
         serialNumbers_)
      .split(",");
  // A single pattern, not split at commas as the lists are.
  o.value({"-f", "--family"}, "Device family filter", family_);
  o.list({"-n", "--name"}, "Device name(s). May occur multiple times", names_).split(",");
}

const std::vector<DeviceLookupMixin::DeviceAddress>& DeviceLookupMixin::getDevices() {
  // When select throws, devices_ stays empty and the next call selects again.
  if (!devices_) devices_ = select();
  return *devices_;
}

DeviceLookupMixin::DeviceAddress DeviceLookupMixin::getSingleDevice() {
  const std::vector<DeviceAddress>& devices = getDevices();
  // Addresses are counted, not modules: one module given both by MAC and by IP address makes two
  // entries and is refused.
  if (devices.size() > 1) throw ReturnCodeError::error("The current mode does not support multi-device selections.");
  // select never returns an empty list, so there is a first element; a list preset through
  // setDevices must hold one too.
  return devices.front();
}

std::vector<DeviceLookupMixin::DeviceAddress> DeviceLookupMixin::select() {
  const LoggerMixin& out = logger();
  out.printDebug([&] {
    return "====== devices ======\nmacAddresses = " + listText(macAddresses_) + "\nserialNumbers = " +
           listText(serialNumbers_) + "\nfamily = " + vaxo::util::shown(family_) + "\nnames = " + listText(names_) +
           "\nipAddresses = " + listText(ipAddresses_) + "\n=====================\n";
  });
  std::vector<DeviceAddress> result;
  // The family is no selector of its own: given alone, it ends in the "No devices specified" error
  // without a lookup.
  if (!macAddresses_ && !serialNumbers_ && !names_) {
    if (!ipAddresses_) throw noDevices();
  } else {
    lookUp(result);
  }
  // Parsed after the lookup, so a malformed IP address beside a MAC address is reported only once
  // the lookup is over.
  if (ipAddresses_) {
    for (const std::string& text : *ipAddresses_) result.push_back(DeviceAddress::forString(text));
  }
  // Reached with an empty result when an option was given with no values, or when the devices
  // found carried no address.
  if (result.empty()) throw noDevices();
  out.printVerbose([&] {
    std::string text = "Target device addresses: ";
    for (const DeviceAddress& address : result) text.append("\n* ").append(address.toString());
    return text;
  });
  return result;
}

void DeviceLookupMixin::lookUp(std::vector<DeviceAddress>& result) {
  const LoggerMixin& out = logger();
  LookupAddresses::AddressList addresses;
  if (interfaces_ != nullptr) {
    LookupAddresses::getLookupAddresses(*interfaces_, vaxo::util::OS::PLATFORM(), addresses);
  } else {
    LookupAddresses::getLookupAddresses(addresses);
  }
  // Only a warning: the requests and queries below still run.
  if (addresses.empty()) out.printError("[Warning]: could not find any networking interfaces for lookup");
  out.printVerbose([&] {
    std::string text = "Found broadcast interfaces: [";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      if (i > 0) text += ", ";
      text += addresses[i].toString();
    }
    return text + "]";
  });
  out.printInfo("Running lookup...");

  // Local to this call, so the addresses are copied into result before the lookup goes away.
  core::DeviceLookup lookup(core::ipc::network::ConnectionFactory::UDP, lookupOptions_);
  lookup.setAddresses(addresses.items());
  lookup.getChannels().startAll();
  // Pauses lie between requests only: 11 requests make 10 pauses of 100 ms, so the first query
  // starts after about one second.
  for (int i = 0; i < kRequestCount; ++i) {
    if (i > 0) std::this_thread::sleep_for(kRequestPause);
    lookup.requestInfo();
  }

  // The lookup is shut down on every way out, letting the last requests
  // leave first; a failing query then ends the selection.
  try {
    query(lookup.getRegistry(), result);
  } catch (...) {
    lookup.getChannels().shutdownAll();
    throw;
  }
  lookup.getChannels().shutdownAll();
}

void DeviceLookupMixin::query(core::DeviceLookup::Registry& registry, std::vector<DeviceAddress>& result) const {
  const LoggerMixin& out = logger();
  // A device without an address is passed over silently, so result can end up shorter than the
  // lists of selectors.
  const auto append = [&](const core::DeviceLookup::Device& device) {
    if (const auto address = device.getAddress()) result.push_back(*address);
  };
  if (macAddresses_) {
    out.printVerbose("Looking for mac addresses: %s", listText(macAddresses_));
    // Each text is parsed just before its own query, so a malformed third entry fails only after
    // the first two were looked up.
    for (const std::string& text : *macAddresses_) append(registry.getModuleByMac(vaxo::util::MacAddress::fromString(text)));
  }
  if (serialNumbers_) {
    out.printVerbose("Looking for serial numbers: %s", listText(serialNumbers_));
    for (const std::string& serial : *serialNumbers_) append(registry.getModuleBySerial(serial));
  }
  if (names_) {
    out.printVerbose("Looking for names: %s", listText(names_));
    // Names are the only queries narrowed by family_; the MAC and serial queries above ignore it.
    for (const std::string& name : *names_) append(registry.getModuleByName(family_, name));
  }
}

std::string DeviceLookupMixin::toString() {
  // Selects before any text is built, so a failed selection throws here.
  const std::vector<DeviceAddress>& devices = getDevices();
  std::string text = "DeviceLookupMixin(ipAddresses=" + listText(ipAddresses_) +
                     ", macAddresses=" + listText(macAddresses_) + ", serialNumbers=" + listText(serialNumbers_) +
                     ", family=" + vaxo::util::shown(family_) + ", names=" + listText(names_) + ", devices=[";
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (i > 0) text += ", ";
    text += devices[i].toString();
  }
  return text + "])";
}

bool DeviceLookupMixin::equals(DeviceLookupMixin& other) {
  if (this == &other) return true;
  // The option fields are compared first, and && stops at the first difference: groups whose
  // options differ are told apart without a lookup on either side.
  return ipAddresses_ == other.ipAddresses_ && macAddresses_ == other.macAddresses_ &&
         serialNumbers_ == other.serialNumbers_ && family_ == other.family_ && names_ == other.names_ &&
         getDevices() == other.getDevices();
}

std::size_t DeviceLookupMixin::hashCode() {
  std::size_t hash = 1U;
  combine(hash, hashOf(ipAddresses_));
  combine(hash, hashOf(macAddresses_));
  combine(hash, hashOf(serialNumbers_));
  combine(hash, std::hash<std::string>{}(family_));
  combine(hash, hashOf(names_));
  // The addresses are hashed on their own, starting from 1, and then enter the total as one value,
  // in the same way as the option lists.
  std::size_t devices = 1U;
  for (const DeviceAddress& address : getDevices()) combine(devices, std::hash<DeviceAddress>{}(address));
  combine(hash, devices);
  return hash;
}

}  // namespace vaxo::gui::tools::config::mixin
