// The root message and its core parts: the example bytes and JSON texts of
// their definitions, encoded and decoded, and what each adds to the pattern.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "byte_builders.hpp"
#include "protocol/message_codec.hpp"
#include "protocol/protos/core/ethernet_info.hpp"
#include "protocol/protos/core/local_user_state.hpp"
#include "protocol/protos/core/module_state.hpp"
#include "protocol/protos/core/motor_driver_faults.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "wirelet/json_sink.hpp"

namespace vaxo::protocol::protos::core {
namespace {

using testing::fromHex;
using testing::toHex;

template <class M>
std::string hexOf(const M& message) {
  return toHex(MessageCodec::encode(message));
}

template <class M>
M parse(std::string_view hex) {
  M message;
  MessageCodec::mergeFrom(fromHex(hex), message);
  return message;
}

std::string compactJson(const wirelet::ProtoMessage& message) {
  wirelet::JsonSink sink = wirelet::JsonSink::newInstance();
  sink.writeMessageSilent(message);
  return sink.toString();
}

// A message built through the accessors, its exact bytes and compact JSON
// (empty: not checked). Each case is encoded, decoded back and re-encoded.
template <class M>
struct Case {
  const char* name;
  void (*fill)(M&);
  const char* hex;
  const char* json;
};

template <class M>
void checkCases(std::span<const Case<M>> cases) {
  for (const Case<M>& c : cases) {
    SCOPED_TRACE(c.name);
    M message;
    c.fill(message);
    EXPECT_EQ(hexOf(message), c.hex);
    EXPECT_EQ(message.getSerializedSize(), static_cast<std::int32_t>(fromHex(c.hex).size()));
    if (*c.json != '\0') {
      EXPECT_EQ(compactJson(message), c.json);
    }
    const M back = parse<M>(c.hex);
    EXPECT_TRUE(back.equals(message));
    EXPECT_EQ(hexOf(back), c.hex);
  }
}

constexpr Case<RootMessage> kRootCases[] = {
    {"new root", [](RootMessage&) {}, "", "{}"},
    {"sender 0 is present", [](RootMessage& m) { m.setSenderId(0); }, "08 00", R"({"senderId":0})"},
    {"has-bit order, not setting order",
     [](RootMessage& m) {
       m.getMutableEcho();
       m.setRequestFeedback(true);
       m.setSenderId(300);
     },
     "08 AC 02 60 01 42 00", R"({"senderId":300,"requestFeedback":true,"echo":{}})"},
    {"lookup info request",
     [](RootMessage& m) {
       m.setRequestHardwareInfo(true).setRequestFirmwareInfo(true).setRequestSettings(true);
       m.setRequestCommand(true).setRequestFeedback(true).setRequestModuleState(true);
       m.setRequestEthernetInfo(EthernetInfo::RequestType::INFO);
     },
     "C0 3F 01 60 01 68 01 A8 01 01 B0 01 01 98 3F 01 A8 3F 01",
     R"({"requestEthernetInfo":"INFO","requestFeedback":true,"requestCommand":true,"requestSettings":true,)"
     R"("requestModuleState":true,"requestFirmwareInfo":true,"requestHardwareInfo":true})"},
    {"every field in has-bit order",
     [](RootMessage& m) {
       m.getMutableEthernetInfo();
       m.getMutableHardwareInfo();
       m.getMutableFirmwareInfo();
       m.getMutableErrors();
       m.getMutableDebug();
       m.getMutableBootloader();
       m.getMutableRemoteServices();
       m.getMutableSettings();
       m.getMutableModuleState();
       m.getMutableFeedback();
       m.getMutableCommand();
       m.getMutableEcho();
       m.setRequestHardwareInfo(true).setRequestFirmwareInfo(true).setRequestErrors(true).setReset(true);
       m.setRequestRemoteServices(true).setRequestRuntimeData(true).setRequestUserDataSettings(true);
       m.setRequestVerboseState(true).setRequestEncoderSettings(true).setRequestMotorDriverSettings(true);
       m.setRequestModuleState(true).setRequestSettings(true).setRequestCommand(true).setRequestFeedback(true);
       m.setRequestEthernetInfo(EthernetInfo::RequestType::INFO);
       m.setNumErrors(4).setTxTime(3).setRxTime(2).setSenderId(1);
     },
     "08 01 18 02 28 03 B0 06 04 C0 3F 01 60 01 68 01 A8 01 01 B0 01 01 B8 01 01 C0 01 01 C8 01 01 D0 01 01 "
     "D8 01 01 80 02 01 80 05 01 A8 06 01 98 3F 01 A8 3F 01 42 00 52 00 5A 00 72 00 A2 01 00 FA 01 00 92 03 00 "
     "D2 05 00 A2 06 00 92 3F 00 A2 3F 00 BA 3F 00",
     R"({"senderId":1,"rxTime":2,"txTime":3,"numErrors":4,"requestEthernetInfo":"INFO","requestFeedback":true,)"
     R"("requestCommand":true,"requestSettings":true,"requestModuleState":true,"requestMotorDriverSettings":true,)"
     R"("requestEncoderSettings":true,"requestVerboseState":true,"requestUserDataSettings":true,)"
     R"("requestRuntimeData":true,"requestRemoteServices":true,"reset":true,"requestErrors":true,)"
     R"("requestFirmwareInfo":true,"requestHardwareInfo":true,"echo":{},"command":{},"feedback":{},)"
     R"("moduleState":{},"settings":{},"remoteServices":{},"bootloader":{},"debug":{},"errors":{},)"
     R"("firmwareInfo":{},"hardwareInfo":{},"ethernetInfo":{}})"},
    {"calibration info request",
     [](RootMessage& m) {
       m.setRequestHardwareInfo(true).setRequestFirmwareInfo(true).setRequestSettings(true);
       m.setRequestCommand(true).setRequestFeedback(true).setRequestModuleState(true);
       m.setRequestEthernetInfo(EthernetInfo::RequestType::INFO);
       m.setRequestMotorDriverSettings(true).setRequestEncoderSettings(true);
     },
     "C0 3F 01 60 01 68 01 A8 01 01 B0 01 01 B8 01 01 C0 01 01 98 3F 01 A8 3F 01", ""},
    {"request feedback", [](RootMessage& m) { m.setRequestFeedback(true); }, "60 01", ""},
    {"reset", [](RootMessage& m) { m.setReset(true); }, "80 05 01", R"({"reset":true})"},
    {"times", [](RootMessage& m) { m.setSenderId(1).setRxTime(2).setTxTime(3); }, "08 01 18 02 28 03", ""},
    {"error count", [](RootMessage& m) { m.setNumErrors(300); }, "B0 06 AC 02", ""},
    {"empty feedback", [](RootMessage& m) { m.getMutableFeedback(); }, "5A 00", R"({"feedback":{}})"},
    {"empty settings", [](RootMessage& m) { m.getMutableSettings(); }, "A2 01 00", ""},
    {"empty ethernet info", [](RootMessage& m) { m.getMutableEthernetInfo(); }, "BA 3F 00", ""},
    {"feedback answer",
     [](RootMessage& m) {
       m.setSenderId(5).setRequestFeedback(true);
       m.getMutableFeedback();
     },
     "08 05 60 01 5A 00", ""},
    // Unsigned values print unsigned: a count of 2^31 and the largest sender id.
    {"error count 2^31", [](RootMessage& m) { m.setNumErrors(2147483648u); }, "B0 06 80 80 80 80 08",
     R"({"numErrors":2147483648})"},
    {"largest sender id", [](RootMessage& m) { m.setSenderId(std::numeric_limits<std::uint64_t>::max()); },
     "08 FF FF FF FF FF FF FF FF FF 01", R"({"senderId":18446744073709551615})"},
};

TEST(RootMessageTest, ExampleBytesAndJson) { checkCases<RootMessage>(kRootCases); }

// Input bytes and what they decode to, written back in has-bit order.
struct DecodeCase {
  const char* name;
  const char* input;
  const char* written;
};

constexpr DecodeCase kRootDecodes[] = {
    {"any field order", "5A 00 60 01 08 05", "08 05 60 01 5A 00"},
    {"sub-address header skipped", "10 05 20 07 60 01", "60 01"},
    {"header fields between root fields", "60 01 20 07 08 05 10 09", "08 05 60 01"},
    {"boolean varint 2 is true", "60 02", "60 01"},
    {"boolean 10-byte varint", "60 80 80 80 80 80 80 80 80 80 01", "60 01"},
    {"request type 2", "C0 3F 02", "C0 3F 02"},
    {"undeclared request type dropped", "C0 3F 03", ""},
    {"negative request type dropped", "C0 3F FF FF FF FF FF FF FF FF FF 01", ""},
    {"later scalar wins", "08 01 08 02", "08 02"},
    {"a part twice is merged", "72 02 08 01 72 02 10 02", "72 04 08 01 10 02"},
    {"unknown fields of every wire type", "B8 3F 05 C1 3F 01 02 03 04 05 06 07 08 CA 3F 01 AA CD 3F 01 02 03 04 60 01",
     "60 01"},
    {"top-level end-group tag ends the message", "60 01 0C 08 05", "60 01"},
};

TEST(RootMessageTest, Decoding) {
  for (const DecodeCase& c : kRootDecodes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hexOf(parse<RootMessage>(c.input)), c.written);
  }
}

TEST(RootMessageTest, PrettyText) {
  RootMessage root;
  root.setSenderId(7).setRequestEthernetInfo(EthernetInfo::RequestType::INFO_WITH_SWITCH_TABLE);
  root.getMutableModuleState().setMStop(ModuleState::MStop::MSTOP_STATE_NOT_TRIGGERED);
  root.getMutableModuleState().getMutableMotorDriverFaults().getMutableVerboseDetails().add("hot").add("\"x\"");
  root.getMutableEcho();
  EXPECT_EQ(root.toString(),
            "{\n"
            "  \"senderId\": 7,\n"
            "  \"requestEthernetInfo\": \"INFO_WITH_SWITCH_TABLE\",\n"
            "  \"echo\": {\n"
            "  },\n"
            "  \"moduleState\": {\n"
            "    \"mStop\": \"MSTOP_STATE_NOT_TRIGGERED\",\n"
            "    \"motorDriverFaults\": {\n"
            "      \"verboseDetails\": [\"hot\", \"\\\"x\\\"\"]\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(RootMessageTest, UndeclaredRequestTypeKeepsTheStoredOne) {
  RootMessage root = parse<RootMessage>("C0 3F 02");
  MessageCodec::mergeFrom(fromHex("C0 3F 03"), root);
  EXPECT_TRUE(root.hasRequestEthernetInfo());
  EXPECT_EQ(root.getRequestEthernetInfo(), EthernetInfo::RequestType::INFO_WITH_SWITCH_TABLE.getNumber());
}

TEST(RootMessageTest, NewRootHasItsWholeTreeEmpty) {
  const RootMessage root;
  EXPECT_EQ(root.getSerializedSize(), 0);
  EXPECT_EQ(root.toString(), "{\n}");
  EXPECT_TRUE(root.equals(RootMessage()));
  EXPECT_EQ(root.getFeedback().getActuatorFeedback().getPosition().getPresenceBits(), 0);
  EXPECT_EQ(root.getSettings().getActuator().getAvailableStrategies().length(), 0);
  EXPECT_TRUE(std::isnan(root.getFeedback().getVoltage()));
}

TEST(RootMessageTest, MergeOfAnotherRoot) {
  RootMessage target = parse<RootMessage>("08 05 5A 05 1D 00 00 80 3F");
  const RootMessage feedbackOnly = parse<RootMessage>("5A 05 25 00 00 00 40");
  target.mergeFrom(feedbackOnly);
  EXPECT_EQ(hexOf(target), "08 05 5A 0A 1D 00 00 80 3F 25 00 00 00 40");

  const std::int32_t cached = target.getSerializedSize();
  target.mergeFrom(RootMessage());
  EXPECT_EQ(target.getCachedSize(), cached);
}

TEST(RootMessageTest, CloneIsIndependent) {
  const RootMessage source = parse<RootMessage>("08 05 72 02 08 01");
  const std::unique_ptr<wirelet::ProtoMessage> copy = source.clone();
  auto& clone = dynamic_cast<RootMessage&>(*copy);
  EXPECT_TRUE(clone.equals(source));
  clone.getMutableModuleState().setTemperature(ModuleState::Temperature::TEMP_STATE_CRITICAL);
  EXPECT_EQ(source.getModuleState().getTemperature(), 1);
  clone.getMutableModuleState().setTemperature(2);
  EXPECT_EQ(source.getModuleState().getTemperature(), 1);
  EXPECT_FALSE(clone.equals(source));
}

TEST(RootMessageTest, Factory) {
  const auto a = RootMessage::RootMessageFactory::INSTANCE.create();
  const auto b = RootMessage::RootMessageFactory::INSTANCE.create();
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(a->equals(*b));
  const auto values = RootMessage::RootMessageFactory::values();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], &RootMessage::RootMessageFactory::INSTANCE);
}

// ---- ModuleState

constexpr Case<ModuleState> kModuleStateCases[] = {
    {"needs reset only", [](ModuleState& m) { m.setNeedsReset(true); }, "A0 01 01", R"({"needsReset":true})"},
    {"m-stop number 0 is a state", [](ModuleState& m) { m.setMStop(0); }, "18 00",
     R"({"mStop":"MSTOP_STATE_TRIGGERED"})"},
    {"every field: 1 to 9, then 20, then 15",
     [](ModuleState& m) {
       m.getMutableMotorDriverFaults().setConfigFault(true);
       m.setNeedsReset(false).setResetButtonPressed(true);
       m.setMotorVelocityLimits(ModuleState::SafetyLimits::SAFETY_LIMIT_STATE_UNINITIALIZED);
       m.setCommandLifetime(ModuleState::CommandLifetime::COMMAND_LIFETIME_STATE_LOCKED_BY_SENDER);
       m.setEffortLimits(ModuleState::SafetyLimits::SAFETY_LIMIT_STATE_ABOVE);
       m.setVelocityLimits(ModuleState::SafetyLimits::SAFETY_LIMIT_STATE_INSIDE);
       m.setPositionLimits(ModuleState::SafetyLimits::SAFETY_LIMIT_STATE_AT_LOWER);
       m.setMStop(ModuleState::MStop::MSTOP_STATE_NOT_TRIGGERED);
       m.setDrivetrain(ModuleState::Drivetrain::DRIVETRAIN_STATE_SAFETY_FAULT);
       m.setTemperature(ModuleState::Temperature::TEMP_STATE_EXCEED_MAX_BOARD);
     },
     "08 03 10 04 18 01 20 01 28 02 30 04 38 02 40 05 48 01 A0 01 00 7A 02 08 01",
     R"({"temperature":"TEMP_STATE_EXCEED_MAX_BOARD","drivetrain":"DRIVETRAIN_STATE_SAFETY_FAULT",)"
     R"("mStop":"MSTOP_STATE_NOT_TRIGGERED","positionLimits":"SAFETY_LIMIT_STATE_AT_LOWER",)"
     R"("velocityLimits":"SAFETY_LIMIT_STATE_INSIDE","effortLimits":"SAFETY_LIMIT_STATE_ABOVE",)"
     R"("commandLifetime":"COMMAND_LIFETIME_STATE_LOCKED_BY_SENDER",)"
     R"("motorVelocityLimits":"SAFETY_LIMIT_STATE_UNINITIALIZED","resetButtonPressed":true,)"
     R"("needsReset":false,"motorDriverFaults":{"configFault":true}})"},
};

TEST(ModuleStateTest, ExampleBytesAndJson) { checkCases<ModuleState>(kModuleStateCases); }

constexpr DecodeCase kModuleStateDecodes[] = {
    {"undeclared limit state dropped", "20 06", ""},
    {"negative limit state dropped", "20 FF FF FF FF FF FF FF FF FF 01", ""},
    {"known number with another wire type skipped", "0A 02 08 01", ""},
    {"reset button varint 2", "48 02", "48 01"},
    {"second m-stop wins", "18 00 18 01", "18 01"},
    {"only the low 32 bits of a varint count", "08 81 80 80 80 10", "08 01"},
};

TEST(ModuleStateTest, Decoding) {
  for (const DecodeCase& c : kModuleStateDecodes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hexOf(parse<ModuleState>(c.input)), c.written);
  }
}

TEST(ModuleStateTest, UndeclaredNumbersStoredLocally) {
  ModuleState state;
  state.setDrivetrain(7);
  EXPECT_EQ(compactJson(state), R"({"drivetrain":7})");
  state.setDrivetrain(-1);
  EXPECT_EQ(state.getSerializedSize(), 11);
  EXPECT_EQ(ModuleState::Drivetrain::forNumber(7), nullptr);
  EXPECT_EQ(ModuleState::Drivetrain::forNumber(-1), nullptr);
  EXPECT_EQ(ModuleState::MStop::converter().forNumber(1), &ModuleState::MStop::MSTOP_STATE_NOT_TRIGGERED);
  EXPECT_EQ(ModuleState::MStop::converter().forName("MSTOP_STATE_TRIGGERED"), &ModuleState::MStop::kValues[0]);
  EXPECT_EQ(ModuleState::MStop::converter().forName("mstop_state_triggered"), nullptr);
  EXPECT_EQ(ModuleState::SafetyLimits::values().size(), 6u);
}

TEST(ModuleStateTest, QuickClearKeepsNumbersButNotPresence) {
  ModuleState state = parse<ModuleState>("08 02 7A 02 18 01");
  state.clearQuick();
  EXPECT_EQ(state.getTemperature(), 2);
  EXPECT_EQ(state.getSerializedSize(), 0);
  EXPECT_EQ(compactJson(state), "{}");
  EXPECT_TRUE(state.equals(ModuleState()));
  EXPECT_FALSE(state.getMotorDriverFaults().hasHardwareFault());
}

TEST(ModuleStateTest, CopyOfEmptyMessagesTakesOnlyTheCachedSize) {
  ModuleState source;
  source.getSerializedSize();
  ModuleState target = parse<ModuleState>("08 02");
  target.clearQuick();
  target.copyFrom(source);
  EXPECT_EQ(target.getCachedSize(), 0);
  EXPECT_EQ(target.getTemperature(), 2);
}

// ---- MotorDriverFaults

constexpr Case<MotorDriverFaults> kFaultCases[] = {
    {"hardware fault only", [](MotorDriverFaults& m) { m.setHardwareFault(true); }, "18 01", ""},
    {"texts of one, zero and two letters",
     [](MotorDriverFaults& m) {
       m.getMutableVerboseDetails().add("a").add("").add("bc");
     },
     "7A 01 61 7A 00 7A 02 62 63", R"({"verboseDetails":["a","","bc"]})"},
    {"false but present", [](MotorDriverFaults& m) { m.setInvalidCalibration(false); }, "10 00",
     R"({"invalidCalibration":false})"},
};

TEST(MotorDriverFaultsTest, ExampleBytesAndJson) { checkCases<MotorDriverFaults>(kFaultCases); }

TEST(MotorDriverFaultsTest, TextsAppendInArrivalOrder) {
  MotorDriverFaults faults = parse<MotorDriverFaults>("7A 01 61 08 01 7A 01 62");
  EXPECT_TRUE(faults.getConfigFault());
  EXPECT_EQ(faults.getPresenceBits(), 0x9);
  ASSERT_EQ(faults.getVerboseDetails().length(), 2);
  EXPECT_EQ(faults.getVerboseDetails().get(0), "a");
  EXPECT_EQ(faults.getVerboseDetails().get(1), "b");

  MessageCodec::mergeFrom(fromHex("7A 01 63"), faults);
  EXPECT_EQ(faults.getVerboseDetails().length(), 3);
  EXPECT_EQ(faults.getVerboseDetails().get(2), "c");
}

TEST(MotorDriverFaultsTest, ClearKeepsTheElementObjects) {
  MotorDriverFaults faults = parse<MotorDriverFaults>("7A 01 61 7A 01 62 7A 01 63");
  const wirelet::Utf8String* first = &faults.getVerboseDetails().element(0);
  faults.clear();
  EXPECT_EQ(faults.getVerboseDetails().length(), 0);
  MessageCodec::mergeFrom(fromHex("7A 01 78 7A 01 79 7A 01 7A"), faults);
  EXPECT_EQ(&faults.getVerboseDetails().element(0), first);
  EXPECT_EQ(faults.getVerboseDetails().get(2), "z");

  faults.clearQuick();
  EXPECT_EQ(faults.getVerboseDetails().length(), 0);
}

TEST(MotorDriverFaultsTest, SameTextsInAnotherOrderDiffer) {
  EXPECT_FALSE(parse<MotorDriverFaults>("7A 01 61 7A 01 62").equals(parse<MotorDriverFaults>("7A 01 62 7A 01 61")));
  MotorDriverFaults a;
  a.setConfigFault(false);
  MotorDriverFaults b;
  b.setConfigFault(false).clearConfigFault();
  EXPECT_FALSE(a.equals(b));
}

// ---- LocalUserState

constexpr Case<LocalUserState> kUserStateCases[] = {
    {"new", [](LocalUserState&) {}, "", "{}"},
    {"state1 1.0", [](LocalUserState& m) { m.setState1(1.0f); }, "0D 00 00 80 3F", R"({"state1":1})"},
    {"state9 NaN present",
     [](LocalUserState& m) { m.setState9(std::numeric_limits<float>::quiet_NaN()); }, "4D 00 00 C0 7F",
     R"({"state9":"NaN"})"},
};

TEST(LocalUserStateTest, ExampleBytesAndJson) { checkCases<LocalUserState>(kUserStateCases); }

TEST(LocalUserStateTest, NaNPatterns) {
  const LocalUserState payload = parse<LocalUserState>("1D FF FF FF 7F");
  EXPECT_TRUE(payload.hasState3());
  EXPECT_EQ(hexOf(payload), "1D 00 00 C0 7F");
  EXPECT_EQ(hexOf(parse<LocalUserState>("08 01")), "");

  LocalUserState a = parse<LocalUserState>("15 00 00 C0 7F");
  LocalUserState b = parse<LocalUserState>("15 01 00 C0 FF");
  EXPECT_TRUE(a.equals(b));
  a.setState2(0.0f);
  b.setState2(-0.0f);
  EXPECT_FALSE(a.equals(b));
  a.clear();
  EXPECT_TRUE(std::isnan(a.getState2()));
}

// ---- MacAddressList

constexpr Case<MacAddressList> kMacCases[] = {
    {"count only", [](MacAddressList& m) { m.setAddressCount(3); }, "08 03", R"({"addressCount":3})"},
    {"two addresses",
     [](MacAddressList& m) {
       m.addAddresses(1);
       m.addAddresses(2);
     },
     "12 10 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00", R"({"addresses":[1,2]})"},
    {"present and empty", [](MacAddressList& m) { m.getMutableAddresses(); }, "12 00", R"({"addresses":[]})"},
    {"largest address prints unsigned", [](MacAddressList& m) { m.addAddresses(0xFFFFFFFFFFFFFFFFull); },
     "12 08 FF FF FF FF FF FF FF FF", R"({"addresses":[18446744073709551615]})"},
};

TEST(MacAddressListTest, ExampleBytesAndJson) { checkCases<MacAddressList>(kMacCases); }

TEST(MacAddressListTest, PackedAndUnpackedMixed) {
  const MacAddressList list =
      parse<MacAddressList>("11 01 00 00 00 00 00 00 00 12 08 02 00 00 00 00 00 00 00 11 03 00 00 00 00 00 00 00");
  ASSERT_EQ(list.getAddresses().length(), 3);
  EXPECT_EQ(list.getAddresses().get(0), 1);
  EXPECT_EQ(list.getAddresses().get(2), 3);
}

TEST(MacAddressListTest, QuickClearThenEmptyList) {
  MacAddressList list = parse<MacAddressList>("08 07 12 08 01 00 00 00 00 00 00 00");
  list.clearQuick();
  EXPECT_EQ(list.getAddressCount(), 7u);
  EXPECT_FALSE(list.hasAddressCount());
  MessageCodec::mergeFrom(fromHex("12 00"), list);
  EXPECT_TRUE(list.hasAddresses());
  EXPECT_EQ(list.getAddresses().length(), 0);
}

TEST(MacAddressListTest, MergingTwiceDoublesTheList) {
  const auto input = fromHex("08 02 12 08 05 00 00 00 00 00 00 00");
  MacAddressList list;
  MessageCodec::mergeFrom(input, list);
  MessageCodec::mergeFrom(input, list);
  EXPECT_EQ(list.getAddresses().length(), 2);
  EXPECT_EQ(list.getAddressCount(), 2u);
  const auto factory = MacAddressList::MacAddressListFactory::INSTANCE.create();
  EXPECT_EQ(factory->getPresenceBits(), 0);
}

}  // namespace
}  // namespace vaxo::protocol::protos::core
