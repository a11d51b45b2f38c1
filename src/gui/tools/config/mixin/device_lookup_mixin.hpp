#pragma once
// The option group through which a command names the modules it addresses:
// directly by IPv4 address, or by MAC address, serial number or name
// (narrowed by a family wildcard), which a broadcast lookup resolves. The
// lookup runs only when one of the indirect forms is given: eleven info
// requests 100 ms apart, then the registry queries (each waits up to
// 2000 ms for its module), then the lookup is shut down (its rings drained
// first), also when a query fails. The result is kept for the rest of the command run.
//
//   option              short     help
//   --ip-address        -ip       "IP address of target device. May occur multiple times"
//   --mac-address       -mac      "MAC address of target device(s). May occur multiple times"
//   --serial-number     -serial   "Serial number of target device(s). May occur multiple times"
//   --family            -f        "Device family filter" (default "*")
//   --name              -n        "Device name(s). May occur multiple times"
//
// List values are split at ","; a list option not given at all is absent,
// which differs from empty. Result order: MAC matches, serial matches, name
// matches (each in the order given), then the IP addresses; duplicates stay.
//
// Failures: "No devices specified. Add --help for more information."
// (ReturnCodeError, exit code 2) without selectors or with an empty result;
// the registry's and the parsers' argument errors (exit code 1) otherwise;
// "[Mixin] logger not initialized - call setLogger() first" without output
// levels. One thread (the command's); the lookup's own threads live only
// inside getDevices.
//
//   selection.setLogger(logger());
//   for (const DeviceAddress& device : selection.getDevices()) ...

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/device_lookup.hpp"
#include "core/ipc/network/device_address.hpp"
#include "gui/tools/config/mixin/loggable_mixin.hpp"
#include "util/network/network_interface.hpp"

namespace vaxo::gui::tools::config::mixin {

class DeviceLookupMixin : public LoggableMixin {
 public:
  using DeviceAddress = core::ipc::network::DeviceAddress;
  using Texts = std::optional<std::vector<std::string>>;

  static constexpr int kRequestCount = 11;
  static constexpr std::chrono::milliseconds kRequestPause{100};

  void declareOptions(cli::parser::Options& options) override;

  // The selection: made and kept on the first call, at least one address.
  const std::vector<DeviceAddress>& getDevices();
  // The one device; ReturnCodeError "The current mode does not support
  // multi-device selections." (exit code 1) for two or more.
  DeviceAddress getSingleDevice();

  const Texts& getIpAddresses() const { return ipAddresses_; }
  const Texts& getMacAddresses() const { return macAddresses_; }
  const Texts& getSerialNumbers() const { return serialNumbers_; }
  const std::string& getFamily() const { return family_; }
  const Texts& getNames() const { return names_; }
  void setIpAddresses(Texts values) { ipAddresses_ = std::move(values); }
  void setMacAddresses(Texts values) { macAddresses_ = std::move(values); }
  void setSerialNumbers(Texts values) { serialNumbers_ = std::move(values); }
  void setFamily(std::string family) { family_ = std::move(family); }
  void setNames(Texts values) { names_ = std::move(values); }
  // Presets the kept selection.
  void setDevices(std::optional<std::vector<DeviceAddress>> devices) { devices_ = std::move(devices); }

  // Where the lookup looks: the host's interfaces and port 16665 unless a
  // test gives others. The enumerator must outlive the group.
  void setInterfaces(const vaxo::util::network::InterfaceEnumerator& interfaces) { interfaces_ = &interfaces; }
  void setLookupOptions(const core::DeviceLookup::Options& options) { lookupOptions_ = options; }

  // "DeviceLookupMixin(ipAddresses=..., macAddresses=..., serialNumbers=...,
  // family=..., names=..., devices=...)"; selects first when nothing is kept.
  std::string toString();
  // Value equality and hash over the five option fields and the selection,
  // in that order; like toString they select first when nothing is kept, on
  // both sides, so they may run the lookup and raise its errors. An absent
  // list differs from an empty one.
  bool equals(DeviceLookupMixin& other);
  std::size_t hashCode();

 private:
  std::vector<DeviceAddress> select();
  void lookUp(std::vector<DeviceAddress>& result);
  void query(core::DeviceLookup::Registry& registry, std::vector<DeviceAddress>& result) const;

  Texts ipAddresses_;
  Texts macAddresses_;
  Texts serialNumbers_;
  std::string family_ = "*";
  Texts names_;
  std::optional<std::vector<DeviceAddress>> devices_;  // the kept selection
  const vaxo::util::network::InterfaceEnumerator* interfaces_ = nullptr;  // null: the host's
  core::DeviceLookup::Options lookupOptions_{};
};

}  // namespace vaxo::gui::tools::config::mixin
