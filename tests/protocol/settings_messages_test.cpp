// The settings branch: actuator, gear train, I/O configuration, name, IMU,
// mobile device, user settings, runtime data and the settings message that
// holds them, with their example bytes and JSON texts.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "message_cases.hpp"
#include "protocol/protos/settings/actuator.hpp"
#include "protocol/protos/settings/imu.hpp"
#include "protocol/protos/settings/io_config.hpp"
#include "protocol/protos/settings/mobile.hpp"
#include "protocol/protos/settings/name.hpp"
#include "protocol/protos/settings/runtime_data.hpp"
#include "protocol/protos/settings/settings.hpp"
#include "protocol/protos/settings/strategies.hpp"
#include "protocol/protos/settings/user_settings.hpp"
#include "wirelet/proto_errors.hpp"

namespace vaxo::protocol::protos::settings {
namespace {

using vaxo::testing::countingBytes;
using vaxo::testing::countingHex;
using vaxo::testing::encodeHex;
using vaxo::testing::errorCase;
using vaxo::testing::kInvalidEndTag;
using vaxo::testing::kTruncated;
using vaxo::testing::mergeHex;
using vaxo::testing::readCase;
using vaxo::testing::wireCase;
using vaxo::testing::writeOnlyCase;

using Control = ControlStrategies::ControlStrategy;
using MotionStop = MotionStopStrategies::MotionStopStrategy;
using PositionLimit = PositionLimitStrategies::PositionLimitStrategy;
using PinType = PinTypes::PinType;
using Layout = LayoutSerializationTypes::LayoutSerializationType;

// A NaN with extra payload bits, so it differs from the plain 7FC00000. A write must turn it into
// 00 00 C0 7F, and equals() must match it with a NaN that has other bits.
const float kNaNPayload = std::bit_cast<float>(0x7FC12345u);

// The written order goes by kind: for Actuator that is floats, enums, nested messages, then lists.
// A single field or part that is present is written whatever it holds, so 0, false, an empty label
// and an empty part take bytes. A present empty list is different, as it has no element to write
// and shows up in the JSON alone.
TEST(SettingsMessagesTest, WireAndJsonExamples) {
  vaxo::testing::expectWireCases({
      wireCase<Actuator>("actuator: new", nullptr, "", "{}"),
      wireCase<Actuator>(
          "actuator: every field, in presence order",
          [](Actuator& m) {
            // Filled from the last expected field to the first, so call order cannot produce the
            // right bytes by chance. Calling a getMutable method and dropping its result is enough
            // to make a part present; each empty part then takes its tag and a length of 00.
            m.addAvailableStrategies(0).addPolySpringConsts(7.0f);
            (void)m.getMutableGearTrain();
            (void)m.getMutableMaxPosition();
            (void)m.getMutableMinPosition();
            (void)m.getMutableEffortGains();
            (void)m.getMutableVelocityGains();
            (void)m.getMutablePositionGains();
            // DAMPED_SPRING is what an unset limit strategy reports, yet once set it is written,
            // as 78 01. Its number is 1, so the default of this field is not zero.
            m.setMaxPositionLimitStrategy(PositionLimit::DAMPED_SPRING);
            m.setMinPositionLimitStrategy(PositionLimit::HOLD_POSITION);
            m.setMotionStopStrategy(MotionStop::DISABLED).setStrategy(Control::DIRECT_PWM);
            m.setEffortGainScaleFactor(6).setMaxEffort(5).setMinEffort(4).setMaxVelocity(3).setMinVelocity(2);
            m.setSpringConstant(1);
          },
          "35 0000803F 55 00000040 5D 00004040 65 00008040 6D 0000A040 8D 01 0000C040 08 01 48 00 70 00 78 01 "
          "1A 00 22 00 2A 00 3A 00 42 00 A2 01 00 85 01 0000E040 10 00",
          R"({"springConstant":1,"minVelocity":2,"maxVelocity":3,"minEffort":4,"maxEffort":5,)"
          R"("effortGainScaleFactor":6,"strategy":"DIRECT_PWM","motionStopStrategy":"DISABLED",)"
          R"("minPositionLimitStrategy":"HOLD_POSITION","maxPositionLimitStrategy":"DAMPED_SPRING",)"
          R"("positionGains":{},"velocityGains":{},"effortGains":{},"minPosition":{},"maxPosition":{},)"
          R"("gearTrain":{},"polySpringConsts":[7],"availableStrategies":["OFF"]})"),
      wireCase<Actuator>(
          "actuator: spring constant before strategy",
          [](Actuator& m) { m.setStrategy(Control::DIRECT_PWM).setSpringConstant(2.0f); }, "35 00 00 00 40 08 01",
          R"({"springConstant":2,"strategy":"DIRECT_PWM"})"),
      wireCase<Actuator>(
          "actuator: gear train part",
          [](Actuator& m) {
            // The part's length 09 is 5 bytes for the efficiency (tag and float) plus 2 each for
            // the numerator 100 (30 64) and the denominator 3 (38 03). In front of it stands A2
            // 01, field 20 as a length-delimited value.
            m.getMutableGearTrain().setEfficiency(0.5f).setGearRatioNumerator(100).setGearRatioDenominator(3);
          },
          "A2 01 09 15 00 00 00 3F 30 64 38 03",
          R"({"gearTrain":{"efficiency":0.5,"gearRatioNumerator":100,"gearRatioDenominator":3}})"),
      wireCase<Actuator>(
          "actuator: repeated fields go out one tag per element",
          [](Actuator& m) {
            // availableStrategies takes plain numbers, and the JSON turns them into names where
            // one exists: 0 is OFF, 6 is DIRECT_FOC. Each element has its own tag, and the 0 is
            // written like the others (10 00).
            m.addPolySpringConsts(1.0f).addPolySpringConsts(2.0f);
            m.addAvailableStrategies(0).addAvailableStrategies(6);
          },
          "85 01 00 00 80 3F 85 01 00 00 00 40 10 00 10 06",
          R"({"polySpringConsts":[1,2],"availableStrategies":["OFF","DIRECT_FOC"]})"),
      wireCase<Actuator>(
          "actuator: kinds in presence order",
          [](Actuator& m) {
            // One field of each kind, set backwards. Float, enum, nested message, list is the
            // expected order, so field 17 (8D 01) leads and field 2 (10) ends.
            m.addAvailableStrategies(1);
            m.getMutableMaxPosition().setOffset(1.0f);
            m.setMinPositionLimitStrategy(PositionLimit::HOLD_POSITION);
            m.setEffortGainScaleFactor(1.0f);
          },
          "8D 01 00 00 80 3F 70 00 42 05 15 00 00 80 3F 10 01",
          R"({"effortGainScaleFactor":1,"minPositionLimitStrategy":"HOLD_POSITION","maxPosition":{"offset":1},)"
          R"("availableStrategies":["DIRECT_PWM"]})"),
      wireCase<GearTrain>(
          "gear train", [](GearTrain& m) { m.setEfficiency(0.5f).setGearRatioNumerator(100).setGearRatioDenominator(3); },
          "15 00 00 00 3F 30 64 38 03", R"({"efficiency":0.5,"gearRatioNumerator":100,"gearRatioDenominator":3})"),
      wireCase<GearTrain>(
          "gear train: every field",
          [](GearTrain& m) {
            // The ratio travels as two whole numbers, 100 and 3, so 33.33... is not rounded on the
            // wire. Both floats go before them.
            m.setGearRatioDenominator(3).setGearRatioNumerator(100).setMaxOutputTorque(2.0f).setEfficiency(0.5f);
          },
          "15 00 00 00 3F 1D 00 00 00 40 30 64 38 03",
          R"({"efficiency":0.5,"maxOutputTorque":2,"gearRatioNumerator":100,"gearRatioDenominator":3})"),
      wireCase<GearTrain>(
          "gear train: all 32 bits print unsigned", [](GearTrain& m) { m.setGearRatioNumerator(0xFFFFFFFFu); },
          "30 FF FF FF FF 0F", R"({"gearRatioNumerator":4294967295})"),
      wireCase<IoConfig>("io config: new", nullptr, "", "{}"),
      wireCase<IoConfig>(
          "io config: banks c and f", [](IoConfig& m) {
            (void)m.getMutableF();
            (void)m.getMutableC();
          }, "1A 00 32 00",
          R"({"c":{},"f":{}})"),
      wireCase<PinBankConfig>(
          "pin bank: every field, types before labels",
          [](PinBankConfig& m) {
            // Labels are set before types and pin 8 before pin 1, the full reverse of the wire.
            // Pin 5 is NOT_AVAILABLE, number 0, and still gets its 28 00. Label 8 is field 16, the
            // first field number that needs a two-byte tag (82 01); the seven labels before it get
            // by with one byte.
            m.setPin8Label("8").setPin7Label("7").setPin6Label("6").setPin5Label("5").setPin4Label("4");
            m.setPin3Label("3").setPin2Label("2").setPin1Label("1");
            m.setPin8(PinType::ANALOG_IN).setPin7(PinType::DIGITAL_OUT).setPin6(PinType::DIGITAL_IN);
            m.setPin5(PinType::NOT_AVAILABLE).setPin4(PinType::PWM_OUT).setPin3(PinType::ANALOG_IN);
            m.setPin2(PinType::DIGITAL_OUT).setPin1(PinType::DIGITAL_IN);
          },
          "08 01 10 02 18 03 20 04 28 00 30 01 38 02 40 03 4A 01 31 52 01 32 5A 01 33 62 01 34 6A 01 35 72 01 36 "
          "7A 01 37 82 01 01 38",
          R"({"pin1":"DIGITAL_IN","pin2":"DIGITAL_OUT","pin3":"ANALOG_IN","pin4":"PWM_OUT","pin5":"NOT_AVAILABLE",)"
          R"("pin6":"DIGITAL_IN","pin7":"DIGITAL_OUT","pin8":"ANALOG_IN","pin1Label":"1","pin2Label":"2",)"
          R"("pin3Label":"3","pin4Label":"4","pin5Label":"5","pin6Label":"6","pin7Label":"7","pin8Label":"8"})"),
      wireCase<PinBankConfig>(
          "pin bank: a present default is written", [](PinBankConfig& m) { m.setPin1(PinType::NOT_AVAILABLE); },
          "08 00", R"({"pin1":"NOT_AVAILABLE"})"),
      wireCase<PinBankConfig>(
          "pin bank: empty label 8", [](PinBankConfig& m) { m.setPin8Label(""); }, "82 01 00", R"({"pin8Label":""})"),
      wireCase<PinBankConfig>(
          "pin bank: pin 3 and its label",
          [](PinBankConfig& m) { m.setPin3Label("x").setPin3(PinType::ANALOG_IN); }, "18 03 5A 01 78",
          R"({"pin3":"ANALOG_IN","pin3Label":"x"})"),
      wireCase<Name>("name: empty name", [](Name& m) { m.setName(""); }, "0A 00", R"({"name":""})"),
      wireCase<Name>(
          "name: name before family", [](Name& m) { m.setFamily("xyz").setName("ab"); }, "0A 02 61 62 12 03 78 79 7A",
          R"({"name":"ab","family":"xyz"})"),
      wireCase<Name>(
          "name: UTF-8 byte count", [](Name& m) { m.setFamily("Imitation \u00e9"); },
          "12 0C 49 6D 69 74 61 74 69 6F 6E 20 C3 A9", "{\"family\":\"Imitation \u00e9\"}"),
      wireCase<Imu>(
          "imu: the flag last",
          [](Imu& m) {
            // The whole numbers 1 to 4 go out first and the flag after them, so field 12 (60)
            // follows field 21 (A8 01).
            m.setAccelIncludesGravity(true).setGyroCutoffFreq(4).setGyroScale(3).setAccelCutoffFreq(2).setAccelScale(1);
          },
          "50 01 58 02 A0 01 03 A8 01 04 60 01",
          R"({"accelScale":1,"accelCutoffFreq":2,"gyroScale":3,"gyroCutoffFreq":4,"accelIncludesGravity":true})"),
      wireCase<Imu>(
          "imu: a negative value takes ten bytes", [](Imu& m) { m.setAccelScale(-1); },
          "50 FF FF FF FF FF FF FF FF FF 01", R"({"accelScale":-1})"),
      wireCase<Mobile>(
          "mobile: what device send builds",
          [](Mobile& m) {
            // The layout goes last although its field number, 100, is the lowest of the four; the
            // versions (102 and 103) and the type (101) go before it. The minor version 0 is
            // present and written as B8 06 00. In the JSON the two layout bytes become Base64:
            // four characters, the last one padding.
            const std::vector<std::byte> layout = vaxo::testing::fromHex("7B 7D");
            m.setLayout(layout).setLayoutVersionMinor(0).setLayoutVersionMajor(1);
            m.setLayoutSerializationType(Layout::JSON);
          },
          "B0 06 01 B8 06 00 A8 06 01 A2 06 02 7B 7D",
          R"({"layoutVersionMajor":1,"layoutVersionMinor":0,"layoutSerializationType":"JSON","layout":"e30="})"),
      wireCase<Mobile>(
          "mobile: 300-byte layout",
          [](Mobile& m) {
            // 300 does not fit in a one-byte length, so the varint is AC 02, which is 44 + 2 *
            // 128. The expected text is built from the same count, so both numbers and the length
            // bytes have to change together.
            const std::vector<std::byte> layout = countingBytes(300);
            m.setLayout(layout);
          },
          "A2 06 AC 02 " + countingHex(300)),
      wireCase<Mobile>(
          "mobile: empty layout", [](Mobile& m) { m.setLayout(std::span<const std::byte>()); }, "A2 06 00", R"({"layout":""})"),
      wireCase<UserSettings>(
          "user settings: every field",
          [](UserSettings& m) {
            // One array feeds the eight fields: subspan(7, 1) is the single byte 08 for data 8,
            // and so on down to subspan(0, 1) with 01 for data 1. Different bytes reveal two
            // fields that were mixed up. The span is just a view, so the vector has to stay alive
            // through these calls.
            const std::vector<std::byte> d = vaxo::testing::fromHex("01 02 03 04 05 06 07 08");
            const std::span<const std::byte> b(d);
            m.setData8(b.subspan(7, 1)).setData7(b.subspan(6, 1)).setData6(b.subspan(5, 1)).setData5(b.subspan(4, 1));
            m.setData4(b.subspan(3, 1)).setData3(b.subspan(2, 1)).setData2(b.subspan(1, 1)).setData1(b.subspan(0, 1));
            m.setFloat8(8).setFloat7(7).setFloat6(6).setFloat5(5).setFloat4(4).setFloat3(3).setFloat2(2).setFloat1(1);
          },
          "0D 0000803F 15 00000040 1D 00004040 25 00008040 2D 0000A040 35 0000C040 3D 0000E040 45 00000041 "
          "5A 01 01 62 01 02 6A 01 03 72 01 04 7A 01 05 82 01 01 06 8A 01 01 07 92 01 01 08",
          R"({"float1":1,"float2":2,"float3":3,"float4":4,"float5":5,"float6":6,"float7":7,"float8":8,)"
          R"("data1":"AQ==","data2":"Ag==","data3":"Aw==","data4":"BA==","data5":"BQ==","data6":"Bg==",)"
          R"("data7":"Bw==","data8":"CA=="})"),
      wireCase<UserSettings>(
          "user settings: a present 0", [](UserSettings& m) { m.setFloat1(0.0f); }, "0D 00 00 00 00",
          R"({"float1":0})"),
      wireCase<UserSettings>(
          "user settings: any NaN goes out canonical", [](UserSettings& m) { m.setFloat2(kNaNPayload); },
          "15 00 00 C0 7F", R"({"float2":"NaN"})"),
      wireCase<UserSettings>(
          "user settings: empty data 6", [](UserSettings& m) { m.setData6(std::span<const std::byte>()); }, "82 01 00", R"({"data6":""})"),
      wireCase<UserSettings>(
          "user settings: 200 bytes in data 8",
          [](UserSettings& m) {
            // As a varint 200 is C8 01 (72 + 128), so the length already takes two bytes here; one
            // byte reaches up to 127.
            const std::vector<std::byte> data = countingBytes(200);
            m.setData8(data);
          },
          "92 01 C8 01 " + countingHex(200)),
      wireCase<UserSettings>(
          "user settings: data as Base64",
          [](UserSettings& m) {
            // Four bytes make one full Base64 group of three and one byte left over, hence the ==
            // at the end. The float is set last but goes out first.
            const std::vector<std::byte> data = vaxo::testing::fromHex("01 02 03 04");
            m.setData2(data).setFloat8(-2.0f);
          },
          "45 00 00 00 C0 62 04 01 02 03 04", R"({"float8":-2,"data2":"AQIDBA=="})"),
      wireCase<RuntimeData>(
          "runtime data: every field, counts before the parts",
          [](RuntimeData& m) {
            (void)m.getMutableWindingTemperature();
            (void)m.getMutableMechanicalPower();
            (void)m.getMutableElectricalPower();
            (void)m.getMutableStartupPosition();
            // The counts are fields 1, 3 and 4 and the startup position is field 2, so the
            // expected tags 08, 18, 20, 12 depart from the field numbers: whole numbers first,
            // then parts. The parts 50 to 52 take two-byte tags, 92 03 to A2 03.
            m.setTotalSeconds(3).setCommandedSeconds(2).setRebootCount(1);
          },
          "08 01 18 02 20 03 12 00 92 03 00 9A 03 00 A2 03 00",
          R"({"rebootCount":1,"commandedSeconds":2,"totalSeconds":3,"startupPosition":{},"electricalPower":{},)"
          R"("mechanicalPower":{},"windingTemperature":{}})"),
      wireCase<RuntimeData>(
          "runtime data: reboot count 300", [](RuntimeData& m) { m.setRebootCount(300); }, "08 AC 02",
          R"({"rebootCount":300})"),
      wireCase<RuntimeData>(
          "runtime data: negative reboot count", [](RuntimeData& m) { m.setRebootCount(-1); },
          "08 FF FF FF FF FF FF FF FF FF 01", R"({"rebootCount":-1})"),
      wireCase<RuntimeData>(
          "runtime data: empty parts", [](RuntimeData& m) {
            (void)m.getMutableMechanicalPower();
            (void)m.getMutableStartupPosition();
          },
          "12 00 9A 03 00", R"({"startupPosition":{},"mechanicalPower":{}})"),
      wireCase<RuntimeData>(
          "runtime data: counts before the position",
          [](RuntimeData& m) {
            // The nested length 05 covers the tag 15 and the four bytes of the float 1.0. The
            // commanded seconds are not set, so there is no 18 between 08 and 20.
            m.getMutableStartupPosition().setOffset(1.0f);
            m.setTotalSeconds(7).setRebootCount(2);
          },
          "08 02 20 07 12 05 15 00 00 80 3F", R"({"rebootCount":2,"totalSeconds":7,"startupPosition":{"offset":1}})"),
      wireCase<RuntimeDataArray>(
          "histogram array",
          [](RuntimeDataArray& m) {
            m.addThresholds(1.0f).addThresholds(2.5f);
            // The value -1 is sign-extended to 64 bits and takes ten bytes after its tag, while 3
            // takes one. Both come back as signed numbers in the JSON.
            m.addBuckets(3).addBuckets(-1);
          },
          "0D 00 00 80 3F 0D 00 00 20 40 10 03 10 FF FF FF FF FF FF FF FF FF 01",
          R"({"thresholds":[1,2.5],"buckets":[3,-1]})"),
      writeOnlyCase<RuntimeDataMatrix>(
          "histogram matrix: a present empty list",
          [](RuntimeDataMatrix& m) {
            // The y list is made present without elements. The JSON shows it as [] but the wire
            // has nothing for it, so these bytes would read back as a message without the list;
            // the case therefore checks the write alone.
            m.addBuckets(7).addXThresholds(0.5f);
            (void)m.getMutableYThresholds();
          },
          "0D 00 00 00 3F 18 07", R"({"xThresholds":[0.5],"yThresholds":[],"buckets":[7]})"),
      wireCase<Settings>("settings: new", nullptr, "", "{}"),
      wireCase<Settings>(
          "settings: persist all", [](Settings& m) { m.setPersistAll(true); }, "C8 3E 01", R"({"persistAll":true})"),
      wireCase<Settings>(
          "settings: a present false", [](Settings& m) { m.setPersistAll(false); }, "C8 3E 00",
          R"({"persistAll":false})"),
      wireCase<Settings>(
          "settings: empty name", [](Settings& m) { (void)m.getMutableName(); }, "0A 00", R"({"name":{}})"),
      wireCase<Settings>(
          "settings: flags before the parts",
          [](Settings& m) {
            (void)m.getMutableStoredRuntimeData();
            (void)m.getMutableRuntimeData();
            (void)m.getMutableUserSettings();
            (void)m.getMutableMobile();
            (void)m.getMutableMotorDriver();
            (void)m.getMutableIoConfig();
            (void)m.getMutableActuator();
            (void)m.getMutableImu();
            (void)m.getMutableName();
            // The flags are fields 1001 to 1003 with the tags C8 3E to D8 3E, yet they go out
            // before the parts 1 to 9. Like the parts above, they are set from the last to the
            // first.
            m.setFactoryResetRuntimeData(true).setRestartRuntimeData(true).setPersistAll(true);
          },
          "C8 3E 01 D0 3E 01 D8 3E 01 0A 00 12 00 1A 00 22 00 2A 00 32 00 3A 00 42 00 4A 00",
          R"({"persistAll":true,"restartRuntimeData":true,"factoryResetRuntimeData":true,"name":{},"imu":{},)"
          R"("actuator":{},"ioConfig":{},"motorDriver":{},"mobile":{},"userSettings":{},"runtimeData":{},)"
          R"("storedRuntimeData":{}})"),
      wireCase<Settings>(
          "settings: both runtime data parts",
          [](Settings& m) {
            // Both parts have the same type and the same content here, so the tags alone, 42 and
            // 4A, tell runtimeData from storedRuntimeData.
            m.getMutableRuntimeData().setRebootCount(1);
            m.getMutableStoredRuntimeData().setRebootCount(1);
          },
          "42 02 08 01 4A 02 08 01", R"({"runtimeData":{"rebootCount":1},"storedRuntimeData":{"rebootCount":1}})"),
  });
}

// Reading accepts lists packed, unpacked or mixed, fields out of order and fields that come twice.
// The expected output is back in the one written form: a tag per list element and the fixed field
// order.
TEST(SettingsMessagesTest, ReadExamples) {
  // A single enum field drops a number without a name and keeps what it had: strategy 7 leaves
  // STRATEGY_3. The list availableStrategies does not filter, so 12 02 00 07 keeps the 7, which
  // the JSON prints as a number next to OFF. Code that walks this list has to cope with numbers
  // for which forNumber() gives nullptr.
  vaxo::testing::expectReadCases({
      readCase<Actuator>("actuator: strategy 7 is dropped", nullptr, "08 07", nullptr, ""),
      readCase<Actuator>(
          "actuator: strategy 7 keeps the earlier one", [](Actuator& m) { m.setStrategy(Control::STRATEGY_3); }, "08 07",
          [](Actuator& m) { m.setStrategy(Control::STRATEGY_3); }, "08 03"),
      readCase<Actuator>(
          "actuator: strategy 6", nullptr, "08 06", [](Actuator& m) { m.setStrategy(Control::DIRECT_FOC); }, "08 06",
          R"({"strategy":"DIRECT_FOC"})"),
      readCase<Actuator>(
          "actuator: motion stop 3 is dropped", nullptr, "48 03 48 02",
          [](Actuator& m) { m.setMotionStopStrategy(MotionStop::MOTOR_HOLD); }, "48 02"),
      readCase<Actuator>(
          "actuator: packed strategies keep unnamed numbers", nullptr, "12 02 00 07",
          [](Actuator& m) { m.addAvailableStrategies(0).addAvailableStrategies(7); }, "10 00 10 07",
          R"({"availableStrategies":["OFF",7]})"),
      readCase<Actuator>(
          "actuator: spring constants unpacked, packed and mixed", nullptr,
          "85 01 00 00 80 3F 82 01 08 00 00 00 40 00 00 40 40 85 01 00 00 80 40",
          [](Actuator& m) {
            // 1.0 arrives alone, 2.0 and 3.0 in a packed run of 8 bytes (82 01 08), and 4.0 alone
            // again. They end up in one list in input order, so a run adds to the list and does
            // not replace it.
            m.addPolySpringConsts(1.0f).addPolySpringConsts(2.0f).addPolySpringConsts(3.0f).addPolySpringConsts(4.0f);
          },
          "85 01 00 00 80 3F 85 01 00 00 00 40 85 01 00 00 40 40 85 01 00 00 80 40"),
      readCase<Actuator>(
          "actuator: an empty packed run is present", nullptr, "82 01 00", [](Actuator& m) { (void)m.getMutablePolySpringConsts(); },
          "", R"({"polySpringConsts":[]})"),
      readCase<Actuator>(
          "actuator: field 6 as a varint is skipped", nullptr, "30 05", nullptr, ""),
      readCase<Actuator>(
          "actuator: a field twice", nullptr,
          "35 00 00 80 3F 1A 05 0D 00 00 80 3F 10 01 35 00 00 00 40 1A 05 15 00 00 00 40 10 02",
          [](Actuator& m) {
            // Three rules for a field that comes twice: the spring constant takes the later value,
            // 2.0; the position gains merge, kp from the first part and ki from the second; the
            // list appends. The call chain moves from the actuator to its gains at
            // getMutablePositionGains(), so the next statement has to start from m again.
            m.setSpringConstant(2.0f).getMutablePositionGains().setKp(1.0f).setKi(2.0f);
            m.addAvailableStrategies(1).addAvailableStrategies(2);
          },
          "35 00 00 00 40 1A 0A 0D 00 00 80 3F 15 00 00 00 40 10 01 10 02"),
      readCase<GearTrain>(
          "gear train: ten-byte numerator keeps 32 bits", nullptr, "30 FF FF FF FF FF FF FF FF FF 01",
          [](GearTrain& m) { m.setGearRatioNumerator(0xFFFFFFFFu); }, "30 FF FF FF FF 0F"),
      readCase<GearTrain>("gear train: field 4 is skipped", nullptr, "20 05", nullptr, ""),
      readCase<IoConfig>(
          "io config: an empty bank", nullptr, "0A 00", [](IoConfig& m) { (void)m.getMutableA(); }, "0A 00", R"({"a":{}})"),
      readCase<IoConfig>(
          "io config: a bank twice accumulates", nullptr, "0A 02 08 01 0A 02 10 02",
          [](IoConfig& m) { m.getMutableA().setPin1(PinType::DIGITAL_IN).setPin2(PinType::DIGITAL_OUT); },
          "0A 04 08 01 10 02"),
      readCase<PinBankConfig>("pin bank: pin number 5 is dropped", nullptr, "08 05", nullptr, ""),
      readCase<PinBankConfig>(
          "pin bank: the last known number wins", nullptr, "08 02 08 07",
          [](PinBankConfig& m) { m.setPin1(PinType::DIGITAL_OUT); }, "08 02"),
      readCase<PinBankConfig>(
          "pin bank: a negative pin is dropped", nullptr, "08 FF FF FF FF FF FF FF FF FF 01 10 01",
          [](PinBankConfig& m) { m.setPin2(PinType::DIGITAL_IN); }, "10 01"),
      readCase<PinBankConfig>(
          "pin bank: pin as bytes, label as varint", nullptr, "0A 00 48 01", nullptr, ""),
      readCase<Name>(
          "name: the second name wins", nullptr, "0A 01 61 0A 01 62", [](Name& m) { m.setName("b"); }, "0A 01 62"),
      readCase<Name>("name: field 1 as a varint is skipped", nullptr, "08 01", nullptr, ""),
      readCase<Imu>(
          "imu: flag 2 reads true", nullptr, "60 02", [](Imu& m) { m.setAccelIncludesGravity(true); }, "60 01"),
      readCase<Mobile>(
          "mobile: type 7 keeps PROTOBUF", [](Mobile& m) { m.setLayoutSerializationType(Layout::PROTOBUF); },
          "A8 06 07", [](Mobile& m) { m.setLayoutSerializationType(Layout::PROTOBUF); }, "A8 06 02"),
      readCase<Mobile>("mobile: type 7 into a new message", nullptr, "A8 06 07", nullptr, ""),
      readCase<UserSettings>(
          "user settings: data 1 twice keeps the second", nullptr, "5A 03 01 02 03 5A 01 09",
          [](UserSettings& m) {
            // The later value replaces the earlier one whole. The result is the single byte 09,
            // without the old tail 02 03.
            const std::vector<std::byte> data = vaxo::testing::fromHex("09");
            m.setData1(data);
          },
          "5A 01 09"),
      readCase<UserSettings>(
          "user settings: unknown and mistyped fields between known ones", nullptr,
          "08 05 0D 00 00 80 3F 48 01 55 00 00 00 00 A0 01 07 15 00 00 00 40",
          [](UserSettings& m) { m.setFloat1(1.0f).setFloat2(2.0f); }, "0D 00 00 80 3F 15 00 00 00 40"),
      readCase<RuntimeData>(
          "runtime data: field 52 before field 1", nullptr, "A2 03 02 10 05 08 03",
          [](RuntimeData& m) {
            // The winding temperature arrives first, but the write puts the reboot count back in
            // front. The part is 2 bytes long, the bucket tag 10 and the value 5.
            m.setRebootCount(3);
            m.getMutableWindingTemperature().addBuckets(5);
          },
          "08 03 A2 03 02 10 05"),
      readCase<RuntimeData>("runtime data: field 1 as bytes is skipped", nullptr, "0A 00", nullptr, ""),
      readCase<RuntimeData>(
          "runtime data: read twice doubles the lists", nullptr, "08 01 92 03 02 10 04 08 01 92 03 02 10 04",
          [](RuntimeData& m) {
            // The input holds the same bytes twice. The count is simply set again, while the
            // nested part merges and its list appends, so 4 appears twice and the part's length
            // grows from 02 to 04. Reading more input into a message that already holds data
            // therefore adds to its lists.
            m.setRebootCount(1);
            m.getMutableElectricalPower().addBuckets(4).addBuckets(4);
          },
          "08 01 92 03 04 10 04 10 04"),
      readCase<RuntimeDataArray>(
          "histogram: packed input goes out per element", nullptr, "0A 08 00 00 80 3F 00 00 20 40 12 02 03 05",
          [](RuntimeDataArray& m) { m.addThresholds(1.0f).addThresholds(2.5f).addBuckets(3).addBuckets(5); },
          "0D 00 00 80 3F 0D 00 00 20 40 10 03 10 05"),
      readCase<RuntimeDataArray>(
          "histogram: runs in both forms append in order", nullptr, "0D 00 00 80 3F 0A 04 00 00 20 40 0D 00 00 40 40",
          [](RuntimeDataArray& m) { m.addThresholds(1.0f).addThresholds(2.5f).addThresholds(3.0f); },
          "0D 00 00 80 3F 0D 00 00 20 40 0D 00 00 40 40"),
      readCase<RuntimeDataArray>(
          "histogram: an empty packed run is present", nullptr, "0A 00",
          [](RuntimeDataArray& m) { (void)m.getMutableThresholds(); }, "", R"({"thresholds":[]})"),
      readCase<RuntimeDataArray>(
          "histogram: the matrix's tags and a mistyped field are skipped", nullptr, "08 01 15 00 00 80 3F 18 01 1A 01 02",
          nullptr, ""),
      readCase<Settings>(
          "settings: flag 2 reads true", nullptr, "C8 3E 02", [](Settings& m) { m.setPersistAll(true); }, "C8 3E 01"),
      readCase<Settings>("settings: field 1001 as bytes is skipped", nullptr, "CA 3E 00", nullptr, ""),
      readCase<Settings>(
          "settings: imu twice merges", nullptr, "12 02 50 01 12 02 58 02",
          [](Settings& m) { m.getMutableImu().setAccelScale(1).setAccelCutoffFreq(2); }, "12 04 50 01 58 02"),
  });
  // A float run of 5 bytes holds one float and a single byte of the next, so it counts as
  // truncated. The length FF FF FF FF 0F is 2^32 - 1, which is -1 as a signed 32-bit number, and
  // it is reported as a negative size, not as truncated input. In the settings case the one byte
  // inside the runtime data part is an end-group tag.
  vaxo::testing::expectErrorCases({
      errorCase<RuntimeDataArray>("histogram: a packed float run of 5 bytes", "0A 05 00 00 80 3F 00", kTruncated),
      errorCase<Settings>("settings: runtime data ends on an end-group tag", "42 01 0C", kInvalidEndTag),
      errorCase<Mobile>("mobile: a layout longer than the input", "A2 06 05 01 02", kTruncated),
      errorCase<Mobile>("mobile: a negative layout length", "A2 06 FF FF FF FF 0F",
                        vaxo::testing::kNegativeSize),
  });
}

TEST(SettingsMessagesTest, EnumsConvertByNumberAndListInDeclarationOrder) {
  // Number and place in the declaration differ for this enum: HOLD_POSITION has number 0, while
  // DISABLED comes first in values() with number 3 and DAMPED_SPRING last with number 1. Neither
  // can be worked out from the other; fields and wire hold the number.
  EXPECT_EQ(PositionLimit::PositionLimitStrategyConverter::INSTANCE.forNumber(0), &PositionLimit::HOLD_POSITION);
  EXPECT_EQ(PositionLimit::forNumber(3), &PositionLimit::DISABLED);
  EXPECT_EQ(PositionLimit::forNumber(4), nullptr);
  ASSERT_EQ(PositionLimit::values().size(), 4u);
  EXPECT_EQ(PositionLimit::values()[0].getName(), "DISABLED");
  EXPECT_EQ(PositionLimit::values()[3].getName(), "DAMPED_SPRING");
  // -1 and 7 are the neighbours of the named strategies 0 to 6, so these lines check both edges of
  // the lookup.
  EXPECT_EQ(Control::ControlStrategyConverter::INSTANCE.forNumber(-1), nullptr);
  EXPECT_EQ(Control::ControlStrategyConverter::INSTANCE.forNumber(7), nullptr);
  EXPECT_EQ(Control::ControlStrategyConverter::INSTANCE.forNumber(6), &Control::DIRECT_FOC);
  EXPECT_EQ(MotionStop::forNumber(3), nullptr);
  EXPECT_EQ(PinType::forNumber(4), &PinType::PWM_OUT);
  EXPECT_EQ(PinType::forNumber(5), nullptr);
  EXPECT_EQ(Layout::forNumber(2), &Layout::PROTOBUF);
  EXPECT_EQ(Layout::forNumber(-1), nullptr);
}

TEST(SettingsMessagesTest, NewAndClearedHoldTheDeclaredDefaults) {
  Actuator actuator;
  // An unset spring constant reads as NaN, not 0, which lets a caller tell it from a real zero.
  // NaN is unequal to itself, so the check needs isnan and cannot use EXPECT_EQ.
  EXPECT_TRUE(std::isnan(actuator.getSpringConstant()));
  EXPECT_EQ(actuator.getStrategy(), Control::OFF.getNumber());
  EXPECT_EQ(actuator.getMotionStopStrategy(), MotionStop::DISABLED.getNumber());
  EXPECT_EQ(actuator.getMinPositionLimitStrategy(), PositionLimit::DAMPED_SPRING.getNumber());
  EXPECT_EQ(actuator.getMaxPositionLimitStrategy(), PositionLimit::DAMPED_SPRING.getNumber());
  // Values other than the defaults go in first, so that clear() has something to undo. It restores
  // the declared defaults and not plain zeros: NaN for the constant and 1 (DAMPED_SPRING) for the
  // limit strategy.
  actuator.setSpringConstant(1.0f).setMinPositionLimitStrategy(PositionLimit::DISABLED).setStrategy(Control::DIRECT_PWM);
  actuator.clear();
  EXPECT_TRUE(std::isnan(actuator.getSpringConstant()));
  EXPECT_EQ(actuator.getStrategy(), 0);
  EXPECT_EQ(actuator.getMinPositionLimitStrategy(), 1);

  UserSettings user;
  user.setFloat3(5.0f);
  user.clear();
  // The default here is zero, unlike the actuator's NaN. Comparing the bits also rules out -0.0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(user.getFloat3()), 0u);

  // A cleared bank keeps no label bytes, and clearQuick drops presence only.
  IoConfig io;
  io.getMutableA().setPin1(PinType::ANALOG_IN).setPin1Label("in");
  io.clearQuick();
  io.clear();
  // The pin number can still be read after both calls: clear() on a message that clearQuick() has
  // already emptied leaves the nested value as it was. The has method, the bytes and equals()
  // treat the pin as absent, so a getter alone cannot tell a current value from a left-over one.
  EXPECT_EQ(io.getA().getPin1(), PinType::ANALOG_IN.getNumber());
  EXPECT_FALSE(io.getA().hasPin1());
  EXPECT_EQ(encodeHex(io), "");
  EXPECT_TRUE(io.equals(IoConfig()));
}

TEST(SettingsMessagesTest, PresenceDecidesEqualityAndMerge) {
  Actuator a;
  Actuator b;
  // NaNs with different payloads count as equal and the two zeros as different, the opposite of
  // what == on floats says in both cases. The zeros differ in their sign bit.
  a.setSpringConstant(std::numeric_limits<float>::quiet_NaN());
  b.setSpringConstant(kNaNPayload);
  EXPECT_TRUE(a.equals(b));
  a.setSpringConstant(0.0f);
  b.setSpringConstant(-0.0f);
  EXPECT_FALSE(a.equals(b));

  Actuator target;
  // Each side holds one of the gains. The merge goes into the nested part and does not replace it,
  // so ki 1.0 stays beside the incoming kp 0.5; the spring constant is absent in the other message
  // and stays 3.0.
  target.setSpringConstant(3.0f).getMutablePositionGains().setKi(1.0f);
  Actuator other;
  other.getMutablePositionGains().setKp(0.5f);
  target.mergeFrom(other);
  Actuator expected;
  expected.setSpringConstant(3.0f).getMutablePositionGains().setKi(1.0f).setKp(0.5f);
  EXPECT_TRUE(target.equals(expected));

  Mobile longer;
  const std::vector<std::byte> longLayout = countingBytes(10);
  const std::vector<std::byte> shortLayout = countingBytes(3);
  longer.setLayout(longLayout);
  Mobile shorter;
  shorter.setLayout(shortLayout);
  // A bytes field is not a list: the merge replaces the 10 bytes by 3. The length has to shrink to
  // 03, with nothing of the longer layout left behind.
  longer.mergeFrom(shorter);
  EXPECT_EQ(encodeHex(longer), "A2 06 03 00 01 02");

  Name name;
  name.setName("kept");
  Name family;
  family.setFamily("f");
  // The incoming message has no name set. A merge that copied fields without looking at presence
  // would wipe out the stored one.
  name.mergeFrom(family);
  EXPECT_EQ(encodeHex(name), "0A 04 6B 65 70 74 12 01 66");

  // A copy regrows a shorter list to exactly the other's length; a clone's
  // layout store is exactly as long as the layout.
  Actuator few;
  few.addPolySpringConsts(1.0f);
  Actuator many;
  // Twelve elements against the one in the target force the copy to enlarge its store. The
  // capacity check then asks for exactly 12, so a copy that grew in larger steps, with room to
  // spare, would fail.
  for (int i = 0; i < 12; ++i) many.addPolySpringConsts(static_cast<float>(i));
  few.copyFrom(many);
  EXPECT_EQ(few.getPolySpringConsts().length(), 12);
  EXPECT_EQ(few.getPolySpringConsts().capacity(), 12);
  // This message held 10 layout bytes before the merge and 3 after it. The clone is sized by the
  // current content, so the former room does not carry over.
  const auto clone = longer.clone();
  EXPECT_EQ(static_cast<const Mobile&>(*clone).getLayout().capacity(), 3);

  RuntimeDataArray histogram;
  histogram.addThresholds(2.0f);
  RuntimeDataArray more;
  more.addThresholds(1.0f);
  // The lists are joined in merge order and not sorted: 2.0 stays in front of the incoming 1.0.
  histogram.mergeFrom(more);
  EXPECT_EQ(encodeHex(histogram), "0D 00 00 00 40 0D 00 00 80 3F");

  // Absent flags with different stored values do not count.
  Settings s1;
  Settings s2;
  // The restart flags are true on one side and false on the other when clearQuick() drops their
  // presence. Persist all is set again afterwards so that the two messages compare a present field
  // and are not simply empty; the left-over restart values must not affect the result.
  s1.setPersistAll(true).setRestartRuntimeData(true);
  s2.setPersistAll(true).setRestartRuntimeData(false);
  s1.clearQuick();
  s2.clearQuick();
  s1.setPersistAll(true);
  s2.setPersistAll(true);
  EXPECT_TRUE(s1.equals(s2));
}

}  // namespace
}  // namespace vaxo::protocol::protos::settings
