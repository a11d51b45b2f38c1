#include "core/device/imitation_device.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/device/handlers/message_source.hpp"
#include "device_test_support.hpp"
#include "util/conveyor.hpp"
#include "util/errors.hpp"
#include "util/os.hpp"

namespace vaxo::core::device {
namespace {

using testing::kLoopbackModule;
using testing::RootMessage;
using testing::sourceFor;

int serialOf(const ImitationDevice& device) {
  const std::string& serial = device.getDatabase().getMessage().getHardwareInfo().getSerialNumber().toString();
  EXPECT_EQ(serial.rfind("IM-", 0), 0U) << serial;
  return std::stoi(serial.substr(3));
}

TEST(ImitationDeviceTest, LoopbackIdentityIsTheImitationTable) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  const RootMessage& m = device->getDatabase().getMessage();

  EXPECT_EQ(m.getSenderId(), 0x7F000001ULL | 16665ULL << 32);
  ASSERT_TRUE(m.hasSettings() && m.getSettings().hasName());
  EXPECT_EQ(m.getSettings().getName().getName().toString(), "Imitation_127.0.0.1");
  EXPECT_EQ(m.getSettings().getName().getFamily().toString(), "Imitation");

  const auto& firmware = m.getFirmwareInfo();
  EXPECT_EQ(firmware.getType().toString(), "ImitationDevice");
  EXPECT_EQ(firmware.getRevision().toString(), util::Conveyor::getVersionWithRevision());
  ASSERT_TRUE(firmware.hasMode());
  EXPECT_EQ(firmware.getMode(), 0);

  const auto& hardware = m.getHardwareInfo();
  EXPECT_EQ(hardware.getMechanicalType().toString(), "Imitation");
  EXPECT_EQ(hardware.getMechanicalRevision().toString(), "1");
  EXPECT_EQ(hardware.getElectricalType().toString(), std::string(util::OS::displayName(util::OS::getFamily())) + "-" +
                                                         std::string(util::OS::constantName(util::OS::getArch())));
  EXPECT_EQ(hardware.getElectricalRevision().toString(), util::OS::VERSION());

  const auto& ethernet = m.getEthernetInfo();
  EXPECT_EQ(ethernet.getMacAddress() >> 32, 0x0200U);
  EXPECT_EQ(ethernet.getIpAddress(), 0x7F000001U);
  EXPECT_EQ(ethernet.getNetmask(), 0xFFFFFF00U);
  ASSERT_TRUE(ethernet.hasIsStaticIp());
  EXPECT_FALSE(ethernet.getIsStaticIp());

  // Nothing beyond the identity is stored.
  EXPECT_FALSE(m.hasCommand() || m.hasFeedback() || m.hasDebug() || m.getSettings().hasActuator());
}

TEST(ImitationDeviceTest, SerialNumbersCountUpAndAFailedAddressTakesNone) {
  const auto first = ImitationDevice::forSocketAddress(kLoopbackModule);
  const std::array<std::byte, 16> v6{std::byte{0x20}, std::byte{0x01}, std::byte{0x0d}, std::byte{0xb8}};
  try {
    ImitationDevice::forSocketAddress(util::SocketAddress(util::IpAddress::v6(v6), 16665));
    FAIL() << "an IPv6 address was accepted";
  } catch (const util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Only IPv4 addresses can be coerced to an integer.");
  }
  const auto second = ImitationDevice::forSocketAddress(kLoopbackModule);
  EXPECT_EQ(serialOf(*second), serialOf(*first) + 1);
  // Same address: same name and sender id, (almost always) another MAC.
  const auto& a = first->getDatabase().getMessage();
  const auto& b = second->getDatabase().getMessage();
  EXPECT_EQ(a.getSenderId(), b.getSenderId());
  EXPECT_TRUE(a.getSettings().getName().equals(b.getSettings().getName()));
}

TEST(ImitationDeviceTest, NothingAskedLeavesTheResponseUntouched) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  const RootMessage rename = [] {
    RootMessage m;
    m.getMutableSettings().getMutableName().setName("J1");
    return m;
  }();
  const RootMessage persist = [] {
    RootMessage m;
    m.getMutableSettings().setPersistAll(true);
    return m;
  }();
  const RootMessage empty;
  for (const RootMessage* request : {&empty, &rename, &persist}) {
    RootMessage response;
    EXPECT_FALSE(device->handleMessage(sourceFor(0), *request, response));
    EXPECT_EQ(response.getPresenceBits(), 0);
  }
  // The rename was applied all the same.
  EXPECT_EQ(device->getDatabase().getMessage().getSettings().getName().getName().toString(), "J1");
}

TEST(ImitationDeviceTest, EchoIsAnsweredWithIdentityAndTimes) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  RootMessage request;
  const std::array payload{std::byte{1}, std::byte{2}, std::byte{3}};
  request.getMutableEcho().setTxTime(123).setSequenceNumber(7).setPayload(payload);
  auto source = sourceFor(0);
  // Received three seconds after the module was made.
  source.setRxTimestamp(device->getStartTime() + 3'000'000);
  RootMessage response;
  ASSERT_TRUE(device->handleMessage(source, request, response));
  EXPECT_TRUE(response.getEcho().equals(request.getEcho()));
  EXPECT_EQ(response.getSenderId(), device->getDatabase().getMessage().getSenderId());
  EXPECT_EQ(response.getRxTime(), 3'000'000U);
  EXPECT_TRUE(response.hasTxTime());
  EXPECT_FALSE(response.hasSettings() || response.hasFeedback());
}

TEST(ImitationDeviceTest, ReceivedAfterConstructionTransmitsNoEarlier) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  RootMessage request;
  request.setRequestFirmwareInfo(true);
  RootMessage response;
  ASSERT_TRUE(device->handleMessage(sourceFor(0), request, response));
  EXPECT_GE(response.getTxTime(), response.getRxTime());
  EXPECT_TRUE(response.getFirmwareInfo().equals(device->getDatabase().getMessage().getFirmwareInfo()));
}

TEST(ImitationDeviceTest, SetNameAndFamilyAreReportedBySettings) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  EXPECT_EQ(&device->setName("x").setFamily("Arm"), device.get());
  RootMessage request;
  request.setRequestSettings(true);
  RootMessage response;
  ASSERT_TRUE(device->handleMessage(sourceFor(0), request, response));
  EXPECT_EQ(response.getSettings().getName().getName().toString(), "x");
  EXPECT_EQ(response.getSettings().getName().getFamily().toString(), "Arm");
  // Only the name part of the settings is answered.
  protocol::protos::settings::Settings expected;
  expected.getMutableName().setName("x").setFamily("Arm");
  EXPECT_TRUE(response.getSettings().equals(expected));
}

}  // namespace
}  // namespace vaxo::core::device
