#pragma once
// Firmware, hardware and Ethernet info of a simulated module: each request
// flag is answered with a copy of the stored part (any Ethernet request
// other than NONE alike, as the stored info has no switch table). Only a
// module in bootloader mode takes hardware info from a request, which a
// simulated module (always APPLICATION) never is; one that would make the
// stored identity outgrow a lookup reply is refused with
// IllegalArgumentError "Hardware info too long for a lookup reply", nothing
// changed.
// Borrows the module's store and its stored parts for its whole life.

#include "core/device/drivers/protobuf_db.hpp"
#include "core/device/handlers/message_handler.hpp"

namespace vaxo::core::device::handlers {

class InfoHandler final : public MessageHandler {
 public:
  using FirmwareInfo = protocol::protos::core::FirmwareInfo;
  using HardwareInfo = protocol::protos::core::HardwareInfo;
  using EthernetInfo = protocol::protos::core::EthernetInfo;

  InfoHandler(drivers::ProtobufDB& database, const FirmwareInfo& firmwareInfo, const HardwareInfo& hardwareInfo,
              const EthernetInfo& ethernetInfo)
      : database_(database), firmwareInfo_(firmwareInfo), hardwareInfo_(hardwareInfo), ethernetInfo_(ethernetInfo) {}

  bool handleMessage(const MessageSource& source, const RootMessage& request, RootMessage& response) override;

 private:
  drivers::ProtobufDB& database_;
  const FirmwareInfo& firmwareInfo_;  // the stored parts, inside the store's message
  const HardwareInfo& hardwareInfo_;
  const EthernetInfo& ethernetInfo_;
  HardwareInfo scratchHardwareInfo_;  // the stored hardware info with the request merged in
};

}  // namespace vaxo::core::device::handlers
