#include "gui/tools/config/util/info_column.hpp"

#include <utility>

#include "core/messages/model_enum.hpp"
#include "gui/tools/config/util/time_string.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

using core::messages::Info;
namespace enums = core::messages::enums;

CellValue family(const Info& info) { return CellValue(info.getFamily()); }
CellValue name(const Info& info) { return CellValue(info.getName()); }
CellValue serial(const Info& info) { return CellValue(info.getHardwareInfo().getSerialNumber()); }
CellValue macAddress(const Info& info) { return CellValue(info.getNetworkInfo().getMacAddress()); }
CellValue inetAddress(const Info& info) { return CellValue(info.getNetworkInfo().getAddress()); }
CellValue inetAddressMode(const Info& info) { return CellValue(enums::name(info.getNetworkInfo().getAddressMode())); }
CellValue netmask(const Info& info) { return CellValue(info.getNetworkInfo().getSubnetMask()); }
CellValue type(const Info& info) { return CellValue(info.getHardwareInfo().getMechanicalType()); }
CellValue controller(const Info& info) { return CellValue(enums::toString(info.getGains().getControlStrategy())); }
CellValue firmwareMode(const Info& info) { return CellValue(enums::name(info.getFirmwareInfo().getMode())); }
CellValue firmwareType(const Info& info) { return CellValue(info.getFirmwareInfo().getType()); }
CellValue firmwareRevision(const Info& info) { return CellValue(info.getFirmwareInfo().getRevision()); }
CellValue applicationHash(const Info& info) { return CellValue(info.getFirmwareInfo().getApplicationHash()); }
CellValue bootloaderHash(const Info& info) { return CellValue(info.getFirmwareInfo().getBootloaderHash()); }
CellValue uptime(const Info& info) { return CellValue(TimeString(info.getHardwareTransmitTime()).getString()); }

}  // namespace

constinit const InfoColumn InfoColumn::Family{0, "Family", &family};
constinit const InfoColumn InfoColumn::Name{1, "Name", &name};
constinit const InfoColumn InfoColumn::Serial{2, "Serial", &serial};
constinit const InfoColumn InfoColumn::MacAddress{3, "Mac", &macAddress};
constinit const InfoColumn InfoColumn::InetAddress{4, "InetAddress", &inetAddress};
constinit const InfoColumn InfoColumn::InetAddressMode{5, "Address Mode", &inetAddressMode};
constinit const InfoColumn InfoColumn::Netmask{6, "Netmask", &netmask};
constinit const InfoColumn InfoColumn::Type{7, "Type", &type};
constinit const InfoColumn InfoColumn::Controller{8, "Controller", &controller};
constinit const InfoColumn InfoColumn::FirmwareMode{9, "Firmware Mode", &firmwareMode};
constinit const InfoColumn InfoColumn::FirmwareType{10, "Firmware Type", &firmwareType};
constinit const InfoColumn InfoColumn::FirmwareRevision{11, "Firmware Revision", &firmwareRevision};
constinit const InfoColumn InfoColumn::ApplicationHash{12, "Application hash", &applicationHash};
constinit const InfoColumn InfoColumn::BootloaderHash{13, "Bootloader hash", &bootloaderHash};
constinit const InfoColumn InfoColumn::Uptime{14, "Uptime", &uptime};

std::span<const InfoColumn* const> InfoColumn::values() {
  static constexpr std::array<const InfoColumn*, 15> kValues{
      &Family, &Name,       &Serial,       &MacAddress,   &InetAddress,      &InetAddressMode, &Netmask, &Type,
      &Controller, &FirmwareMode, &FirmwareType, &FirmwareRevision, &ApplicationHash, &BootloaderHash, &Uptime};
  return kValues;
}

std::shared_ptr<const TableColumn<std::int32_t>> InfoColumn::fromIndex(IndexFunction infoOfIndex) const {
  const ValueFunction value = value_;
  return TableColumn<std::int32_t>::column(getName(), [value, infoOfIndex = std::move(infoOfIndex)](std::int32_t index) {
    const Info* info = infoOfIndex(index);
    return info == nullptr ? CellValue() : value(*info);
  });
}

}  // namespace vaxo::gui::tools::config::util
