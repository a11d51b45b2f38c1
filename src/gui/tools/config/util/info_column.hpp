#pragma once
// The fifteen facts about a module that device tables and JSON lists show,
// each read from the module's info: identity, network settings, hardware
// type, controller, firmware and uptime. Each column is a TableColumn over
// an Info (a zero-copy view or a plain record) with the exact header text;
// the commands choose the columns and their order.
//
//   #   column            header               cell text
//   0   Family            "Family"             the family ("" when none)
//   1   Name              "Name"
//   2   Serial            "Serial"
//   3   MacAddress        "Mac"                01:23:45:67:89:AB; FF:FF:FF:FF:FF:FF when none
//   4   InetAddress       "InetAddress"        dotted, no "/"; 0.0.0.0 when none
//   5   InetAddressMode   "Address Mode"       Static, DHCP or Unknown
//   6   Netmask           "Netmask"            as InetAddress
//   7   Type              "Type"               the mechanical type
//   8   Controller        "Controller"         "Off", "Direct PWM", ...; "" when none
//   9   FirmwareMode      "Firmware Mode"      Application, Bootloader or Unknown
//   10  FirmwareType      "Firmware Type"
//   11  FirmwareRevision  "Firmware Revision"
//   12  ApplicationHash   "Application hash"
//   13  BootloaderHash    "Bootloader hash"
//   14  Uptime            "Uptime"             "1d 1h 1m 1s" of the transmit time; "" for 0 or less
//
// Texts are the module's own and unescaped: a table escapes them
// (CliStyles), a JSON writer quotes them. The columns are constants without
// state, usable from any thread; a view they read belongs to one thread,
// and fromDevice reads registry devices under each device's own lock.
//
//   auto name = InfoColumn::Name.fromDevice<DeviceLookup::Device>();

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/messages/info.hpp"
#include "gui/tools/config/util/table_column.hpp"

namespace vaxo::gui::tools::config::util {

class InfoColumn final : public TableColumn<core::messages::Info> {
 public:
  using Info = core::messages::Info;
  using ValueFunction = CellValue (*)(const Info&);
  // Gives the info of index i, or null when there is none (an empty cell).
  using IndexFunction = std::function<const Info*(std::int32_t)>;

  static const InfoColumn Family;
  static const InfoColumn Name;
  static const InfoColumn Serial;
  static const InfoColumn MacAddress;
  static const InfoColumn InetAddress;
  static const InfoColumn InetAddressMode;
  static const InfoColumn Netmask;
  static const InfoColumn Type;
  static const InfoColumn Controller;
  static const InfoColumn FirmwareMode;
  static const InfoColumn FirmwareType;
  static const InfoColumn FirmwareRevision;
  static const InfoColumn ApplicationHash;
  static const InfoColumn BootloaderHash;
  static const InfoColumn Uptime;

  // The fifteen columns in the order above.
  static std::span<const InfoColumn* const> values();

  std::int32_t ordinal() const { return ordinal_; }
  std::string getName() const override { return std::string(header_); }
  CellValue getValue(const Info& info) const override { return value_(info); }

  // The column over registry devices (anything with readInfo(fn) that
  // applies fn to its latest info under its lock): same header, the value
  // read from the device's info while the lock is held. A null row is an
  // empty cell.
  template <class Device>
  std::shared_ptr<const TableColumn<Device*>> fromDevice() const {
    const ValueFunction value = value_;
    return TableColumn<Device*>::column(getName(), [value](Device* device) -> CellValue {
      if (device == nullptr) return {};
      return device->readInfo([value](const Info& info) { return value(info); });
    });
  }

  // The column over indexes: same header, the value read from the info the
  // function gives for the index.
  std::shared_ptr<const TableColumn<std::int32_t>> fromIndex(IndexFunction infoOfIndex) const;

  constexpr InfoColumn(std::int32_t ordinal, std::string_view header, ValueFunction value)
      : ordinal_(ordinal), header_(header), value_(value) {}

 private:
  std::int32_t ordinal_;
  std::string_view header_;  // the exact header text
  ValueFunction value_;      // info -> value
};

}  // namespace vaxo::gui::tools::config::util
