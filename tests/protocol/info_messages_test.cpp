// Wire, JSON and oracle checks of the info and diagnostic messages: hardware,
// firmware and Ethernet info, echo, error, debug and database access.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "byte_builders.hpp"
#include "protocol/protos/core/debug_message.hpp"
#include "protocol/protos/core/echo.hpp"
#include "protocol/protos/core/error_message.hpp"
#include "protocol/protos/core/ethernet_info.hpp"
#include "protocol/protos/core/firmware_info.hpp"
#include "protocol/protos/core/hardware_info.hpp"
#include "wire_fixtures.hpp"
#include "wirelet/proto_errors.hpp"

namespace vaxo::protocol {
namespace {

using namespace protos::core;
using testing::WireCase;
using vaxo::testing::bytes;
using testing::wireCase;

std::string ns(const char* name) { return std::string("vaxo.protocol.protos.core.") + name; }

constexpr std::uint32_t kIp192_168_0_1 = 0xC0A80001u;

std::vector<WireCase> hardwareAndFirmwareCases() {
  const std::string hardware = ns("HardwareInfo"), firmware = ns("FirmwareInfo");
  return {
      wireCase<HardwareInfo>("hardware_two_fields", hardware,
                             [](HardwareInfo& h) { h.setSerialNumber("A").setMechanicalRevision("1"); },
                             "0A 01 41 3A 01 31", R"({"serialNumber":"A","mechanicalRevision":"1"})",
                             {"3A 01 31 0A 01 41", "0A 01 5A 3A 01 31 0A 01 41"}),
      // An end-group tag at the top level ends the read quietly.
      wireCase<HardwareInfo>("hardware_end_group", hardware, [](HardwareInfo& h) { h.setSerialNumber("A"); },
                             "0A 01 41", R"({"serialNumber":"A"})", {"0A 01 41 0C 3A 01 31"}),
      wireCase<HardwareInfo>("hardware_present_empty", hardware, [](HardwareInfo& h) { h.setSerialNumber(""); },
                             "0A 00", R"({"serialNumber":""})"),
      wireCase<HardwareInfo>("hardware_skips", hardware, [](HardwareInfo&) {}, "", "{}",
                             {"08 01", "12 01 41", "28 01", "2A 00"}),
      wireCase<HardwareInfo>(
          "hardware_all", hardware,
          [](HardwareInfo& h) {
            h.setSerialNumber("S").setElectricalType("E").setElectricalRevision("r").setMechanicalType("M");
            h.setMechanicalRevision("\xC3\xA9");
          },
          "0A 01 53 1A 01 45 22 01 72 32 01 4D 3A 02 C3 A9",
          "{\"serialNumber\":\"S\",\"electricalType\":\"E\",\"electricalRevision\":\"r\","
          "\"mechanicalType\":\"M\",\"mechanicalRevision\":\"\xC3\xA9\"}"),
      wireCase<FirmwareInfo>("firmware_mode_first", firmware,
                             [](FirmwareInfo& f) {
                               f.setRevision("1.2");
                               f.setMode(FirmwareInfo::FirmwareMode::APPLICATION);
                             },
                             "50 00 0A 03 31 2E 32", R"({"mode":"APPLICATION","revision":"1.2"})",
                             {"0A 03 31 2E 32 50 00"}),
      wireCase<FirmwareInfo>("firmware_bootloader", firmware,
                             [](FirmwareInfo& f) { f.setMode(FirmwareInfo::FirmwareMode::BOOTLOADER); }, "50 01",
                             R"({"mode":"BOOTLOADER"})", {"50 01 50 03", "50 01 50 FF FF FF FF FF FF FF FF FF 01"}),
      wireCase<FirmwareInfo>("firmware_unknown_modes", firmware, [](FirmwareInfo&) {}, "", "{}",
                             {"50 03", "50 FF FF FF FF FF FF FF FF FF 01", "52 01 01"}),
      wireCase<FirmwareInfo>("firmware_other", firmware, [](FirmwareInfo& f) { f.setMode(2); }, "50 02",
                             R"({"mode":"OTHER"})"),
      wireCase<FirmwareInfo>(
          "firmware_all", firmware,
          [](FirmwareInfo& f) { f.setMode(1).setRevision("a").setType("b").setApplicationHash("c").setBootloaderHash("d"); },
          "50 01 0A 01 61 12 01 62 1A 01 63 22 01 64",
          R"({"mode":"BOOTLOADER","revision":"a","type":"b","applicationHash":"c","bootloaderHash":"d"})"),
  };
}

std::vector<WireCase> ethernetCases() {
  const std::string ethernet = ns("EthernetInfo"), list = ns("MacAddressList");
  return {
      wireCase<EthernetInfo>("mac_and_ip", ethernet,
                             [](EthernetInfo& e) { e.setMacAddress(1).setIpAddress(kIp192_168_0_1); },
                             "50 01 A5 01 01 00 A8 C0", R"({"macAddress":1,"ipAddress":3232235521})",
                             {"A5 01 01 00 A8 C0 50 01", "A0 01 05 51 0000000000000000 50 01 A5 01 01 00 A8 C0"}),
      wireCase<EthernetInfo>("every_field", ethernet,
                             [](EthernetInfo& e) {
                               e.getMutableSwitchTable().next().setAddressCount(1);
                               e.addMoreDistalIds(7).setIsStaticIp(true).setGateway(6).setNetmask(5).setIpAddress(4);
                               e.setFirstDistalId(3).setProximalId(2).setMacAddress(1);
                             },
                             "50 01 C0 02 02 C8 02 03 A5 01 04000000 AD 01 05000000 B5 01 06000000 B8 01 01 "
                             "D2 02 01 07 92 03 02 08 01",
                             R"({"macAddress":1,"proximalId":2,"firstDistalId":3,"ipAddress":4,"netmask":5,"gateway":6,)"
                             R"("isStaticIp":true,"moreDistalIds":[7],"switchTable":[{"addressCount":1}]})",
                             {"50 01 A5 01 04000000 AD 01 05000000 B5 01 06000000 B8 01 01 C0 02 02 C8 02 03 "
                              "D2 02 01 07 92 03 02 08 01"}),
      wireCase<EthernetInfo>("proximal_before_ip", ethernet,
                             [](EthernetInfo& e) { e.setProximalId(5).setIpAddress(kIp192_168_0_1); },
                             "C0 02 05 A5 01 01 00 A8 C0", R"({"proximalId":5,"ipAddress":3232235521})"),
      wireCase<EthernetInfo>("distal_ids_packed", ethernet,
                             [](EthernetInfo& e) { e.addMoreDistalIds(1).addMoreDistalIds(300); },
                             "D2 02 03 01 AC 02", R"({"moreDistalIds":[1,300]})",
                             {"D0 02 01 D0 02 AC 02", "D2 02 01 01 D0 02 AC 02", "D2 02 01 01 D2 02 02 AC 02"}),
      wireCase<EthernetInfo>("distal_ids_empty", ethernet, [](EthernetInfo& e) { e.getMutableMoreDistalIds(); },
                             "D2 02 00", R"({"moreDistalIds":[]})", {}, testing::Presence::kLostInGoogle),
      wireCase<EthernetInfo>("switch_table", ethernet,
                             [](EthernetInfo& e) {
                               e.getMutableSwitchTable().next().setAddressCount(1).addAddresses(1);
                             },
                             "92 03 0C 08 01 12 08 0100000000000000",
                             R"({"switchTable":[{"addressCount":1,"addresses":[1]}]})",
                             {"92 03 0B 08 01 11 0100000000000000"}),  // one address unpacked
      wireCase<EthernetInfo>("switch_table_empty", ethernet, [](EthernetInfo& e) { e.getMutableSwitchTable(); },
                             "", R"({"switchTable":[]})", {}, testing::Presence::kLostOnWire),
      wireCase<EthernetInfo>("static_ip_any_nonzero", ethernet, [](EthernetInfo& e) { e.setIsStaticIp(true); },
                             "B8 01 01", R"({"isStaticIp":true})", {"B8 01 02"}),
      wireCase<EthernetInfo>("netmask_and_flags", ethernet,
                             [](EthernetInfo& e) {
                               e.setMacAddress(1).setNetmask(0xFFFFFF00u).setIsStaticIp(false);
                               e.addMoreDistalIds(1).addMoreDistalIds(300);
                             },
                             "50 01 AD 01 00 FF FF FF B8 01 00 D2 02 03 01 AC 02",
                             R"({"macAddress":1,"netmask":4294967040,"isStaticIp":false,"moreDistalIds":[1,300]})"),
      wireCase<EthernetInfo>("mac_top_bit", ethernet, [](EthernetInfo& e) { e.setMacAddress(1ull << 63); },
                             "50 80 80 80 80 80 80 80 80 80 01", R"({"macAddress":9223372036854775808})"),
      wireCase<MacAddressList>("mac_list", list,
                               [](MacAddressList& l) { l.setAddressCount(1).addAddresses(1); },
                               "08 01 12 08 0100000000000000", R"({"addressCount":1,"addresses":[1]})"),
  };
}

std::vector<WireCase> diagnosticCases() {
  const std::string echo = ns("Echo"), error = ns("ErrorMessage"), debug = ns("DebugMessage"),
                    access = ns("DatabaseAccess");
  return {
      wireCase<Echo>("echo_poll", echo, [](Echo& e) { e.setTxTime(1000).setSequenceNumber(3); }, "08 E8 07 10 03",
                     R"({"txTime":1000,"sequenceNumber":3})", {"10 03 08 E8 07"}),
      wireCase<Echo>("echo_all_bits", echo, [](Echo& e) { e.setTxTime(~0ull); },
                     "08 FF FF FF FF FF FF FF FF FF 01", R"({"txTime":18446744073709551615})"),
      wireCase<Echo>("echo_empty_payload", echo, [](Echo& e) { e.getMutablePayload(); }, "A2 06 00",
                     R"({"payload":""})"),
      wireCase<Echo>("echo_payload_replaced", echo,
                     [](Echo& e) {
                       const auto payload = bytes({2});
                       e.setPayload(payload);
                     },
                     "A2 06 01 02", R"({"payload":"Ag=="})", {"A2 06 02 01 01 A2 06 01 02"}),
      wireCase<Echo>("echo_skips", echo, [](Echo&) {}, "", "{}", {"0A 00", "A0 06 01"}),
      wireCase<ErrorMessage>("error_clear_first", error,
                             [](ErrorMessage& m) { m.setClear(true).setFlags("a").setLog("b"); },
                             "18 01 0A 01 61 12 01 62", R"({"clear":true,"flags":"a","log":"b"})",
                             {"0A 01 61 12 01 62 18 01"}),
      wireCase<ErrorMessage>("error_clear_any_nonzero", error, [](ErrorMessage& m) { m.setClear(true); }, "18 01",
                             R"({"clear":true})", {"18 02", "18 FF FF FF FF FF FF FF FF FF 01"}),
      wireCase<ErrorMessage>("error_empty_flags", error, [](ErrorMessage& m) { m.setFlags(""); }, "0A 00",
                             R"({"flags":""})"),
      wireCase<ErrorMessage>("error_skips", error, [](ErrorMessage&) {}, "", "{}", {"1A 01 01"}),
      wireCase<DebugMessage>("debug1", debug, [](DebugMessage& d) { d.setDebug1(1); }, "0D 0000803F",
                             R"({"debug1":1})", {"08 01 0D 0000803F"}),
      wireCase<DebugMessage>("debug_mixed", debug,
                             [](DebugMessage& d) {
                               d.setDebug9(-2.5f);
                               d.setUnit1("A");
                               d.getMutableDatabaseAccess().setRequestValue(true);
                               d.getMutableBytesPayloads().add(bytes({1, 2}));
                             },
                             "4D 000020C0 E2 12 02 20 01 FA 01 01 41 C2 07 02 01 02",
                             R"({"debug9":-2.5,"databaseAccess":{"requestValue":true},"unit1":"A","bytesPayloads":["AQI="]})",
                             {"C2 07 02 01 02 FA 01 01 41 08 07 E2 12 02 20 01 4D 000020C0"}),
      // Every field, so that each number and the presence order are pinned:
      // written in presence order, read in field-number order.
      wireCase<DebugMessage>(
          "debug_every_field", debug,
          [](DebugMessage& d) {
            d.setDebug1(1).setDebug2(2).setDebug3(3).setDebug4(4).setDebug5(5).setDebug6(6).setDebug7(7);
            d.setDebug8(8).setDebug9(9);
            d.getMutableDatabaseAccess().setRequestValue(true);
            d.setUnit1("1").setUnit2("2").setUnit3("3").setUnit4("4").setUnit5("5").setUnit6("6").setUnit7("7");
            d.setUnit8("8").setUnit9("9");
            d.getMutableBytesPayloads().add(bytes({1}));
          },
          "0D 0000803F 15 00000040 1D 00004040 25 00008040 2D 0000A040 35 0000C040 3D 0000E040 45 00000041 "
          "4D 00001041 E2 12 02 20 01 FA 01 01 31 82 02 01 32 8A 02 01 33 92 02 01 34 9A 02 01 35 A2 02 01 36 "
          "AA 02 01 37 B2 02 01 38 BA 02 01 39 C2 07 01 01",
          R"({"debug1":1,"debug2":2,"debug3":3,"debug4":4,"debug5":5,"debug6":6,"debug7":7,"debug8":8,"debug9":9,)"
          R"("databaseAccess":{"requestValue":true},"unit1":"1","unit2":"2","unit3":"3","unit4":"4","unit5":"5",)"
          R"("unit6":"6","unit7":"7","unit8":"8","unit9":"9","bytesPayloads":["AQ=="]})",
          {"0D 0000803F 15 00000040 1D 00004040 25 00008040 2D 0000A040 35 0000C040 3D 0000E040 45 00000041 "
           "4D 00001041 FA 01 01 31 82 02 01 32 8A 02 01 33 92 02 01 34 9A 02 01 35 A2 02 01 36 AA 02 01 37 "
           "B2 02 01 38 BA 02 01 39 C2 07 01 01 E2 12 02 20 01"}),
      wireCase<DebugMessage>("debug_two_payloads", debug,
                             [](DebugMessage& d) {
                               d.getMutableBytesPayloads().add(bytes({1})).add(bytes({}));
                             },
                             "C2 07 01 01 C2 07 00", R"({"bytesPayloads":["AQ==",""]})"),
      wireCase<DebugMessage>("debug_empty_unit", debug, [](DebugMessage& d) { d.setUnit1(""); }, "FA 01 00",
                             R"({"unit1":""})"),
      wireCase<DebugMessage>("debug_empty_access", debug, [](DebugMessage& d) { d.getMutableDatabaseAccess(); },
                             "E2 12 00", R"({"databaseAccess":{}})"),
      wireCase<DebugMessage>("debug_empty_payloads", debug, [](DebugMessage& d) { d.getMutableBytesPayloads(); },
                             "", R"({"bytesPayloads":[]})", {}, testing::Presence::kLostOnWire),
      wireCase<DatabaseAccess>("access_float_first", access,
                               [](DatabaseAccess& a) { a.setDatabaseAddress(5).setFloatValue(1); },
                               "1D 0000803F 08 05", R"({"floatValue":1,"databaseAddress":5})", {"08 05 1D 0000803F"}),
      wireCase<DatabaseAccess>("access_every_field", access,
                               [](DatabaseAccess& a) {
                                 a.setWriteSuccess(true).setRequestValue(true).setDatabaseAddress(3);
                                 a.setIntValue(2).setFloatValue(1);
                               },
                               "1D 0000803F 10 02 08 03 20 01 28 01",
                               R"({"floatValue":1,"intValue":2,"databaseAddress":3,"requestValue":true,"writeSuccess":true})",
                               {"08 03 10 02 1D 0000803F 20 01 28 01"}),
      wireCase<DatabaseAccess>("access_negative_int", access, [](DatabaseAccess& a) { a.setIntValue(-1); },
                               "10 FF FF FF FF FF FF FF FF FF 01", R"({"intValue":-1})"),
      wireCase<DatabaseAccess>("access_high_address", access,
                               [](DatabaseAccess& a) { a.setDatabaseAddress(0x80000000u); }, "08 80 80 80 80 08",
                               R"({"databaseAddress":2147483648})"),
      wireCase<DatabaseAccess>("access_flags", access,
                               [](DatabaseAccess& a) { a.setRequestValue(false).setWriteSuccess(true); },
                               "20 00 28 01", R"({"requestValue":false,"writeSuccess":true})", {"28 02 20 00"}),
      wireCase<DatabaseAccess>("access_skips", access, [](DatabaseAccess&) {}, "", "{}", {"18 07"}),
  };
}

TEST(InfoMessagesTest, HardwareAndFirmwareFixtures) {
  for (const WireCase& c : hardwareAndFirmwareCases()) testing::runWireCase(c);
}
TEST(InfoMessagesTest, EthernetFixtures) {
  for (const WireCase& c : ethernetCases()) testing::runWireCase(c);
}
TEST(InfoMessagesTest, DiagnosticFixtures) {
  for (const WireCase& c : diagnosticCases()) testing::runWireCase(c);
}

// The nine values default to the quiet NaN 0x7FC00000, in a new message and
// after a clear; the texts to empty.
TEST(InfoMessagesTest, DebugValuesDefaultToNaN) {
  using Value = float (DebugMessage::*)() const noexcept;
  constexpr Value kValues[] = {&DebugMessage::getDebug1, &DebugMessage::getDebug2, &DebugMessage::getDebug3,
                               &DebugMessage::getDebug4, &DebugMessage::getDebug5, &DebugMessage::getDebug6,
                               &DebugMessage::getDebug7, &DebugMessage::getDebug8, &DebugMessage::getDebug9};
  DebugMessage fresh;
  DebugMessage cleared;
  cleared.setDebug1(1).setDebug2(2).setDebug3(3).setDebug4(4).setDebug5(5).setDebug6(6).setDebug7(7);
  cleared.setDebug8(8).setDebug9(9).setUnit5("x");
  cleared.clear();
  for (const DebugMessage* m : {&fresh, &cleared}) {
    for (std::size_t i = 0; i < std::size(kValues); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>((m->*kValues[i])()), 0x7FC00000u) << "debug" << i + 1;
    }
    EXPECT_EQ(m->getUnit5().toString(), "");
  }
}

TEST(InfoMessagesTest, GoogleProtobufAgreesBothWays) {
  vaxo::testing::checkAgainstOracle<HardwareInfo>(vaxo::testing::oracle(), "vaxo.protocol.protos.core.HardwareInfo");
  vaxo::testing::checkAgainstOracle<FirmwareInfo>(vaxo::testing::oracle(), "vaxo.protocol.protos.core.FirmwareInfo");
  vaxo::testing::checkAgainstOracle<EthernetInfo>(vaxo::testing::oracle(), "vaxo.protocol.protos.core.EthernetInfo");
  vaxo::testing::checkAgainstOracle<MacAddressList>(vaxo::testing::oracle(), "vaxo.protocol.protos.core.MacAddressList");
  vaxo::testing::checkAgainstOracle<Echo>(vaxo::testing::oracle(), "vaxo.protocol.protos.core.Echo");
  vaxo::testing::checkAgainstOracle<ErrorMessage>(vaxo::testing::oracle(), "vaxo.protocol.protos.core.ErrorMessage");
  vaxo::testing::checkAgainstOracle<DebugMessage>(vaxo::testing::oracle(), "vaxo.protocol.protos.core.DebugMessage");
  vaxo::testing::checkAgainstOracle<DatabaseAccess>(vaxo::testing::oracle(), "vaxo.protocol.protos.core.DatabaseAccess");
}

std::string mergeError(wirelet::ProtoMessage& message, std::string_view hex) {
  try {
    testing::mergeHex(message, hex);
  } catch (const wirelet::InvalidProtocolBufferException& e) {
    return e.what();
  }
  return "no error";
}

TEST(InfoMessagesTest, FailedReadsKeepWhatCameBefore) {
  const std::string truncated =
      "While parsing a protocol message, the input ended unexpectedly in the middle of a field.  This could mean "
      "either than the input has been truncated or that an embedded message misreported its own length.";
  HardwareInfo hardware;
  EXPECT_EQ(mergeError(hardware, "0A 01 41 3A 05 31"), truncated);
  EXPECT_TRUE(hardware.hasSerialNumber());
  EXPECT_FALSE(hardware.hasMechanicalRevision());

  EthernetInfo ethernet;
  EXPECT_EQ(mergeError(ethernet, "50 01 A5 01 01 00 A8"), truncated);
  EXPECT_TRUE(ethernet.hasMacAddress());
  EXPECT_FALSE(ethernet.hasIpAddress());

  FirmwareInfo firmware;
  EXPECT_EQ(mergeError(firmware, "50 01 0E"), "Protocol message tag had invalid wire type.");
  EXPECT_EQ(mergeError(firmware, "00"), "Protocol message contained an invalid tag (zero).");
  EXPECT_EQ(firmware.getMode(), 1);

  DebugMessage debug;
  EXPECT_EQ(mergeError(debug, "C2 07 FF FF FF FF 0F"),
            "ProtoSource encountered an embedded string or message which claimed to have negative size.");
  EXPECT_EQ(mergeError(debug, "E2 12 02 0C 00"), "Protocol message end-group tag did not match expected tag.");
}

TEST(InfoMessagesTest, FirmwareModeDefaultsToOther) {
  FirmwareInfo info;
  EXPECT_EQ(info.getMode(), FirmwareInfo::FirmwareMode::OTHER.getNumber());
  testing::mergeHex(info, "50 01");
  info.clearQuick();  // keeps the number, drops the bit
  EXPECT_FALSE(info.hasMode());
  EXPECT_EQ(info.getMode(), 1);
  info.clear();  // nothing present: nothing happens
  EXPECT_EQ(info.getMode(), 1);
  info.setMode(0);
  info.clear();
  EXPECT_EQ(info.getMode(), 2);
  EXPECT_EQ(FirmwareInfo::FirmwareMode::forNumber(3), nullptr);
  EXPECT_EQ(EthernetInfo::RequestType::RequestTypeConverter::INSTANCE.forNumber(2)->getName(),
            "INFO_WITH_SWITCH_TABLE");
  EXPECT_EQ(EthernetInfo::RequestType::forNumber(-1), nullptr);
}

TEST(InfoMessagesTest, EthernetMergeAppendsAndCopyReplaces) {
  EthernetInfo source;
  source.addMoreDistalIds(1);
  source.getMutableSwitchTable().next().setAddressCount(2);

  EthernetInfo target;
  target.mergeFrom(source).mergeFrom(source);
  EXPECT_EQ(target.getMoreDistalIds().length(), 2);
  EXPECT_EQ(target.getSwitchTable().length(), 2);

  target.copyFrom(source);
  EXPECT_TRUE(target.equals(source));
  EXPECT_EQ(target.getMoreDistalIds().length(), 1);

  EthernetInfo reversed, ordered;
  ordered.addMoreDistalIds(1).addMoreDistalIds(2);
  reversed.addMoreDistalIds(2).addMoreDistalIds(1);
  EXPECT_FALSE(ordered.equals(reversed));
}

TEST(InfoMessagesTest, QuickClearKeepsScalarsAndEmptiesContainers) {
  Echo echo;
  testing::mergeHex(echo, "08 05 10 06 A2 06 01 07");
  echo.clearQuick();
  EXPECT_FALSE(echo.hasTxTime());
  EXPECT_EQ(echo.getTxTime(), 5u);
  EXPECT_EQ(echo.getPayload().length(), 0);
  echo.setSequenceNumber(1);
  echo.clear();
  EXPECT_EQ(echo.getTxTime(), 0u);

  DebugMessage debug;
  debug.setDebug2(3);
  debug.getMutableDatabaseAccess().setIntValue(7);
  debug.setUnit3("V");
  debug.clearQuick();
  EXPECT_EQ(debug.getDebug2(), 3);
  EXPECT_EQ(debug.getDatabaseAccess().getIntValue(), 7);
  EXPECT_EQ(debug.getUnit3().toString(), "");
  debug.setDebug1(1);
  debug.clear();
  EXPECT_TRUE(std::isnan(debug.getDebug2()));
}

}  // namespace
}  // namespace vaxo::protocol
