#pragma once
// The store of a simulated module, made with the identity such a module
// reports for the socket address it stands for (address A, port P):
//
//   sender_id                        A in bits 0-31, P in bits 32-47
//   settings.name                    "Imitation_" + A dotted, family "Imitation"
//   firmware_info                    type "ImitationDevice", revision = the
//                                    application's version, mode APPLICATION
//   hardware_info                    serial "IM-<n>" (n counts modules of the
//                                    process from 1), mechanical "Imitation"
//                                    revision "1", electrical = OS family "-"
//                                    architecture, OS version
//   ethernet_info                    MAC 02:00 + 32 random bits, ip A,
//                                    netmask 255.255.255.0, not static
//
// Nothing else of the stored message is set. Serial numbers are taken from
// a process-wide atomic counter, so modules may be made on any thread; the
// store itself is used by one thread at a time.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/device/drivers/protobuf_db.hpp"
#include "protocol/protos/core/hardware_info.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::device::drivers {

class Database final : public ProtobufDB {
 public:
  // IllegalArgumentError "Only IPv4 addresses can be coerced to an
  // integer." for an IPv6 address, before a serial number is taken.
  static std::unique_ptr<Database> forImitation(const util::SocketAddress& address);

  // electrical_type = OS family text "-" architecture text (Linux-aarch_64),
  // electrical_revision = the OS version text in lower case.
  static void fillElectricalInfo(protocol::protos::core::HardwareInfo& hardwareInfo);

 private:
  using ProtobufDB::ProtobufDB;

  static std::atomic<std::int32_t> serialCounter;
};

}  // namespace vaxo::core::device::drivers
