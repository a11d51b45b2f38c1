// The device-info columns over real decoded messages: a zero-copy view of a
// root message and a plain record copied from it must give the same cells.
#include "gui/tools/config/util/info_column.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "core/messages/nano/nano_info.hpp"
#include "core/messages/simple/simple_records.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

using core::messages::Info;
using core::messages::nano::NanoInfo;
using core::messages::simple::SimpleInfo;
using RootMessage = protocol::protos::core::RootMessage;

TEST(InfoColumnTest, ValuesAreTheFifteenColumnsInOrder) {
  const std::vector<std::string> headers = {
      "Family",       "Name",          "Serial",          "Mac",           "InetAddress",
      "Address Mode", "Netmask",       "Type",            "Controller",    "Firmware Mode",
      "Firmware Type", "Firmware Revision", "Application hash", "Bootloader hash", "Uptime"};
  ASSERT_EQ(InfoColumn::values().size(), headers.size());
  for (std::size_t i = 0; i < headers.size(); ++i) {
    EXPECT_EQ(InfoColumn::values()[i]->getName(), headers[i]);
    EXPECT_EQ(InfoColumn::values()[i]->ordinal(), static_cast<std::int32_t>(i));
  }
  EXPECT_EQ(&InfoColumn::MacAddress, InfoColumn::values()[3]);
  EXPECT_EQ(&InfoColumn::Uptime, InfoColumn::values()[14]);
}

struct Case {
  const char* what;
  void (*fill)(RootMessage&);
  const InfoColumn* column;
  const char* cell;
};

const Case kCases[] = {
    {"nothing: family", [](RootMessage&) {}, &InfoColumn::Family, ""},
    {"nothing: address", [](RootMessage&) {}, &InfoColumn::InetAddress, "0.0.0.0"},
    {"nothing: netmask", [](RootMessage&) {}, &InfoColumn::Netmask, "0.0.0.0"},
    {"nothing: mac", [](RootMessage&) {}, &InfoColumn::MacAddress, "FF:FF:FF:FF:FF:FF"},
    {"nothing: mode", [](RootMessage&) {}, &InfoColumn::InetAddressMode, "Unknown"},
    {"nothing: controller", [](RootMessage&) {}, &InfoColumn::Controller, ""},
    {"nothing: firmware mode", [](RootMessage&) {}, &InfoColumn::FirmwareMode, "Unknown"},
    {"nothing: uptime", [](RootMessage&) {}, &InfoColumn::Uptime, ""},
    {"family", [](RootMessage& m) { m.getMutableSettings().getMutableName().setFamily("Arm"); }, &InfoColumn::Family,
     "Arm"},
    {"name", [](RootMessage& m) { m.getMutableSettings().getMutableName().setName("El\"bow"); }, &InfoColumn::Name,
     "El\"bow"},
    {"serial", [](RootMessage& m) { m.getMutableHardwareInfo().setSerialNumber("X-1"); }, &InfoColumn::Serial, "X-1"},
    {"type", [](RootMessage& m) { m.getMutableHardwareInfo().setMechanicalType("T5"); }, &InfoColumn::Type, "T5"},
    {"address", [](RootMessage& m) { m.getMutableEthernetInfo().setIpAddress(0xC0A8010C); }, &InfoColumn::InetAddress,
     "192.168.1.12"},
    {"netmask", [](RootMessage& m) { m.getMutableEthernetInfo().setNetmask(0xFFFFFF00); }, &InfoColumn::Netmask,
     "255.255.255.0"},
    {"mac", [](RootMessage& m) { m.getMutableEthernetInfo().setMacAddress(0x0123456789AB); }, &InfoColumn::MacAddress,
     "01:23:45:67:89:AB"},
    {"static", [](RootMessage& m) { m.getMutableEthernetInfo().setIsStaticIp(true); }, &InfoColumn::InetAddressMode,
     "Static"},
    {"dhcp", [](RootMessage& m) { m.getMutableEthernetInfo().setIsStaticIp(false); }, &InfoColumn::InetAddressMode,
     "DHCP"},
    {"off", [](RootMessage& m) { m.getMutableSettings().getMutableActuator().setStrategy(0); }, &InfoColumn::Controller,
     "Off"},
    {"pwm", [](RootMessage& m) { m.getMutableSettings().getMutableActuator().setStrategy(1); },
     &InfoColumn::Controller, "Direct PWM"},
    {"strategy 4", [](RootMessage& m) { m.getMutableSettings().getMutableActuator().setStrategy(4); },
     &InfoColumn::Controller, "Strategy 4"},
    {"foc", [](RootMessage& m) { m.getMutableSettings().getMutableActuator().setStrategy(6); },
     &InfoColumn::Controller, "Direct FOC"},
    {"application", [](RootMessage& m) { m.getMutableFirmwareInfo().setMode(0); }, &InfoColumn::FirmwareMode,
     "Application"},
    {"bootloader", [](RootMessage& m) { m.getMutableFirmwareInfo().setMode(1); }, &InfoColumn::FirmwareMode,
     "Bootloader"},
    {"other mode", [](RootMessage& m) { m.getMutableFirmwareInfo().setMode(2); }, &InfoColumn::FirmwareMode,
     "Bootloader"},
    {"firmware type", [](RootMessage& m) { m.getMutableFirmwareInfo().setType("A"); }, &InfoColumn::FirmwareType, "A"},
    {"revision", [](RootMessage& m) { m.getMutableFirmwareInfo().setRevision("1.2"); }, &InfoColumn::FirmwareRevision,
     "1.2"},
    {"app hash", [](RootMessage& m) { m.getMutableFirmwareInfo().setApplicationHash("ab"); },
     &InfoColumn::ApplicationHash, "ab"},
    {"boot hash", [](RootMessage& m) { m.getMutableFirmwareInfo().setBootloaderHash("cd"); },
     &InfoColumn::BootloaderHash, "cd"},
    {"uptime", [](RootMessage& m) { m.setTxTime(90'061'000'000); }, &InfoColumn::Uptime, "1d 1h 1m 1s"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class InfoColumnCellTest : public ::testing::TestWithParam<Case> {};

TEST_P(InfoColumnCellTest, ViewAndRecordGiveTheCell) {
  const Case& c = GetParam();
  RootMessage root;
  c.fill(root);
  NanoInfo view(root);
  SimpleInfo record;
  record.copyFrom(view);
  EXPECT_EQ(c.column->getStringValue(view), c.cell);
  EXPECT_EQ(c.column->getStringValue(record), c.cell);
}

INSTANTIATE_TEST_SUITE_P(Cells, InfoColumnCellTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// A registry entry's shape: the info behind a lock.
class FakeDevice {
 public:
  explicit FakeDevice(const Info& info) : info_(info) {}
  template <class Fn>
  decltype(auto) readInfo(Fn&& fn) const {
    ++reads;
    return fn(info_);
  }
  mutable std::atomic<int> reads{0};

 private:
  const Info& info_;
};

TEST(InfoColumnTest, DeviceAndIndexColumnsKeepTheHeaderAndReadTheirInfo) {
  RootMessage root;
  root.getMutableSettings().getMutableName().setName("Base");
  NanoInfo view(root);
  FakeDevice device(view);
  const auto byDevice = InfoColumn::Name.fromDevice<FakeDevice>();
  EXPECT_EQ(byDevice->getName(), "Name");
  EXPECT_EQ(byDevice->getStringValue(&device), "Base");
  EXPECT_EQ(device.reads.load(), 1);
  EXPECT_EQ(byDevice->getStringValue(nullptr), "");

  const auto byIndex = InfoColumn::Name.fromIndex([&](std::int32_t i) -> const Info* { return i == 4 ? &view : nullptr; });
  EXPECT_EQ(byIndex->getName(), "Name");
  EXPECT_EQ(byIndex->getStringValue(4), "Base");
  EXPECT_EQ(byIndex->getStringValue(5), "");
}

}  // namespace
}  // namespace vaxo::gui::tools::config::util
