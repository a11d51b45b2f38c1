#include "core/device/handlers/info_handler.hpp"

namespace vaxo::core::device::handlers {

bool InfoHandler::handleMessage(const MessageSource& /*source*/, const RootMessage& request, RootMessage& response) {
  const bool bootloader = firmwareInfo_.hasMode() && firmwareInfo_.getMode() == FirmwareInfo::FirmwareMode::BOOTLOADER.getNumber();
  if (bootloader && request.hasHardwareInfo()) {
    scratchHardwareInfo_.copyFrom(hardwareInfo_);
    scratchHardwareInfo_.mergeFrom(request.getHardwareInfo());
    if (!scratchHardwareInfo_.equals(hardwareInfo_)) {
      database_.setAndPersistDelta(
          [&](RootMessage& delta) { delta.getMutableHardwareInfo().copyFrom(request.getHardwareInfo()); });
    }
  }
  bool answered = false;
  // A quick-cleared request may keep old values behind cleared flags.
  if (request.hasRequestFirmwareInfo() && request.getRequestFirmwareInfo()) {
    response.getMutableFirmwareInfo().copyFrom(firmwareInfo_);
    answered = true;
  }
  if (request.hasRequestHardwareInfo() && request.getRequestHardwareInfo()) {
    response.getMutableHardwareInfo().copyFrom(hardwareInfo_);
    answered = true;
  }
  if (request.hasRequestEthernetInfo() &&
      request.getRequestEthernetInfo() != EthernetInfo::RequestType::NONE.getNumber()) {
    response.getMutableEthernetInfo().copyFrom(ethernetInfo_);
    answered = true;
  }
  return answered;
}

}  // namespace vaxo::core::device::handlers
