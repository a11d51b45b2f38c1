#include "core/device/imitation_device.hpp"

#include "core/device/handlers/imitation_actuator_handler.hpp"
#include "core/device/handlers/imitation_debug_handler.hpp"
#include "core/device/handlers/imitation_io_board_handler.hpp"

namespace vaxo::core::device {

std::unique_ptr<ImitationDevice> ImitationDevice::forSocketAddress(const util::SocketAddress& address) {
  return std::make_unique<ImitationDevice>(drivers::Database::forImitation(address));
}

ImitationDevice::ImitationDevice(std::unique_ptr<drivers::Database> database) : VaxoDevice(std::move(database)) {
  RootMessage& stored = getDatabase().getMessage();
  stored.getMutableSettings().getMutableName();
  stored.getMutableFirmwareInfo();
  stored.getMutableHardwareInfo();
  stored.getMutableEthernetInfo();
  addHandler(std::make_unique<handlers::ImitationActuatorHandler>());
  addHandler(std::make_unique<handlers::ImitationIoBoardHandler>());
  addHandler(std::make_unique<handlers::ImitationDebugHandler>());
}

ImitationDevice& ImitationDevice::setName(std::string_view name) {
  getDatabase().getMessage().getMutableSettings().getMutableName().setName(name);
  return *this;
}

ImitationDevice& ImitationDevice::setFamily(std::string_view family) {
  getDatabase().getMessage().getMutableSettings().getMutableName().setFamily(family);
  return *this;
}

}  // namespace vaxo::core::device
