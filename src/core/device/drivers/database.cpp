#include "core/device/drivers/database.hpp"

#include <random>
#include <string>

#include "core/ipc/network/device_address.hpp"
#include "util/conveyor.hpp"
#include "util/os.hpp"

namespace vaxo::core::device::drivers {

std::atomic<std::int32_t> Database::serialCounter{1};

std::unique_ptr<Database> Database::forImitation(const util::SocketAddress& address) {
  using protocol::protos::core::FirmwareInfo;
  auto message = std::make_unique<RootMessage>();

  // Fails for IPv6 before anything else is taken.
  message->setSenderId(ipc::network::DeviceAddress::toLong(address, 0));
  const std::uint32_t ip = address.address().toV4();

  auto& name = message->getMutableSettings().getMutableName();
  name.setFamily("Imitation");
  name.setName("Imitation_" + address.address().toString());

  auto& firmware = message->getMutableFirmwareInfo();
  firmware.setType("ImitationDevice");
  firmware.setRevision(util::Conveyor::getVersionWithRevision());
  firmware.setMode(FirmwareInfo::FirmwareMode::APPLICATION);

  auto& hardware = message->getMutableHardwareInfo();
  hardware.setSerialNumber("IM-" + std::to_string(serialCounter.fetch_add(1)));
  hardware.setMechanicalType("Imitation");
  hardware.setMechanicalRevision("1");
  fillElectricalInfo(hardware);

  std::random_device seed;
  std::mt19937 random(seed());
  const std::uint32_t low = static_cast<std::uint32_t>(random());
  auto& ethernet = message->getMutableEthernetInfo();
  ethernet.setMacAddress(std::uint64_t{0x0200} << 32 | low);
  ethernet.setIpAddress(ip);
  ethernet.setNetmask(0xFFFFFF00U);
  ethernet.setIsStaticIp(false);

  return std::unique_ptr<Database>(new Database(std::move(message)));
}

void Database::fillElectricalInfo(protocol::protos::core::HardwareInfo& hardwareInfo) {
  using util::OS;
  hardwareInfo.setElectricalType(std::string(OS::displayName(OS::getFamily())) + "-" +
                                 std::string(OS::constantName(OS::getArch())));
  hardwareInfo.setElectricalRevision(OS::VERSION());
}

}  // namespace vaxo::core::device::drivers
