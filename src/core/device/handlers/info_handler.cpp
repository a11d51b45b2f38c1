#include "core/device/handlers/info_handler.hpp"

#include <cstdint>

#include "core/device/reply_limits.hpp"
#include "util/errors.hpp"

namespace vaxo::core::device::handlers {

bool InfoHandler::handleMessage(const MessageSource& /*source*/, const RootMessage& request, RootMessage& response) {
  const bool bootloader = firmwareInfo_.hasMode() && firmwareInfo_.getMode() == FirmwareInfo::FirmwareMode::BOOTLOADER.getNumber();
  if (bootloader && request.hasHardwareInfo()) {
    scratchHardwareInfo_.copyFrom(hardwareInfo_);
    scratchHardwareInfo_.mergeFrom(request.getHardwareInfo());
    if (!scratchHardwareInfo_.equals(hardwareInfo_)) {
      // Refused before anything changes, as a rename is: a module whose
      // replies outgrew what a lookup reads can no longer be found.
      const std::int64_t identity = std::int64_t{database_.getMessage().getSerializedSize()} -
                                    hardwareInfo_.getSerializedSize() + scratchHardwareInfo_.getSerializedSize() +
                                    ReplyLimits::kEnclosingGrowth;
      if (identity > ReplyLimits::kMaxIdentitySize) {
        throw util::IllegalArgumentError("Hardware info too long for a lookup reply");
      }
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
