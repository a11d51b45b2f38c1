#pragma once
// Several simulated modules behind one endpoint, told apart by the frame's
// destination sub-address: sub-address i names the module at position i
// (0 to 16381), 16383 names every module (in list order, each answer sent
// on its own), anything else reaches nobody. The wrapper sends the answers
// itself through the source's response method, so handleMessage always
// returns false. A module that fails does not stop the walk over all
// modules: the others still answer, and the first failure passes on once
// every module had its turn, with the reply cleared.
//
// Installing a module list numbers the modules: module i carries the sender
// id senderIdBase | i << 32. The base is random (31 bits) until its owner
// sets one. The list is installed once, before serving starts; afterwards
// the wrapper, its modules and the reply are used by the serving thread only.
//
//   ImitationDeviceWrapper endpoint;
//   endpoint.setSenderIdBase(id & 0x7FFFFFFF);
//   endpoint.setDevices(std::move(modules));

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/device/handlers/message_handler.hpp"
#include "core/device/imitation_device.hpp"

namespace vaxo::core::device {

class ImitationDeviceWrapper final : public handlers::MessageHandler {
 public:
  using DeviceList = std::vector<std::unique_ptr<ImitationDevice>>;

  // Positions that a sub-address can name (0 .. kMaxDevices - 1).
  static constexpr std::size_t kMaxDevices = 16382;
  static constexpr std::int32_t kAllDevices = 16383;

  ImitationDeviceWrapper();

  bool handleMessage(const handlers::MessageSource& source, const RootMessage& request,
                     RootMessage& response) override;

  // Writes each module's sender id, by position, into its stored message.
  void updateIdentifiers(const DeviceList& devices) const;

  std::int64_t getSenderIdBase() const { return senderIdBase_; }
  // Stores the base and renumbers the installed modules.
  void setSenderIdBase(std::int64_t senderIdBase);

  const DeviceList& getDevices() const { return devices_; }
  // Numbers the modules with the current base and installs them.
  void setDevices(DeviceList devices);

 private:
  DeviceList devices_;  // position = sub-address
  std::int64_t senderIdBase_;
};

}  // namespace vaxo::core::device
