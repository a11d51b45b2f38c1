// The motor-driver configuration: the MotorDriver message with its motor,
// thermal-model, controller, encoder and board parts, and the ten enums.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "message_cases.hpp"
#include "protocol/protos/motordriver/board_calibration.hpp"
#include "protocol/protos/motordriver/board_config.hpp"
#include "protocol/protos/motordriver/controller.hpp"
#include "protocol/protos/motordriver/encoders.hpp"
#include "protocol/protos/motordriver/motor.hpp"
#include "protocol/protos/motordriver/motor_driver.hpp"
#include "protocol/protos/motordriver/motor_driver_enums.hpp"
#include "protocol/protos/motordriver/thermal_model.hpp"
#include "wirelet/proto_enum.hpp"

namespace vaxo::protocol::protos::motordriver {
namespace {

using vaxo::testing::encodeHex;
using vaxo::testing::errorCase;
using vaxo::testing::kTruncated;
using vaxo::testing::readCase;
using vaxo::testing::wireCase;

using CalibrationType = EncoderCalibrationTypes::EncoderCalibrationType;
using Direction = EncoderDirections::EncoderDirection;
using Port = EncoderPorts::EncoderPort;
using EncoderType = EncoderTypes::EncoderType;
using HallOffset = HallOffsets::HallOffset;
using HallOrder = HallOrders::HallOrder;
using Mode = MotorControlModes::MotorControlMode;
using TemperatureSource = ThermalModelTemperatureSources::ThermalModelTemperatureSource;
using Torque = TorqueSources::TorqueSource;
using Winding = WindingOrders::WindingOrder;

// Since NaN compares unequal to itself, no expectation below can compare this value directly; the
// tests look at written bytes, at isnan(), or at what equals() answers.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// A NaN with the sign bit and the lowest mantissa bit set, so its bits differ from the usual quiet
// NaN. The board case that stores it expects 00 00 C0 7F, which is 0x7FC00000 in little-endian
// order: a NaN is written in one canonical form, whatever bits were stored.
const float kNaNPayload = std::bit_cast<float>(0xFFC00001u);

// The number of a lookup result; -1 for none.
std::int32_t numberOf(const wirelet::ProtoEnum* constant) { return constant == nullptr ? -1 : constant->getNumber(); }

// The expected bytes pin the order of writing, which follows neither field numbers nor the order
// of the setter calls. Floats come first, then integers, enums, bools, nested messages and the
// repeated strings, with ascending field numbers inside each group. A field added to a message
// therefore belongs in its group's place in these strings, not at the end.
TEST(MotorDriverMessagesTest, WireAndJsonExamples) {
  // Each case gives a label, a function that fills a new message (nullptr leaves it untouched),
  // the expected bytes in hex and, in most cases, the expected JSON. A tag is the field number
  // times 8 plus the wire type: 70 is 14 * 8 + 0, field 14 as a varint, and 0A is 1 * 8 + 2, field
  // 1 with a length. Presence decides what is written, so a field set to false or 0 still appears,
  // while a new message gives no bytes and {}.
  vaxo::testing::expectWireCases({
      wireCase<MotorDriver>("driver: new", nullptr, "", "{}"),
      wireCase<MotorDriver>(
          "driver: success alone", [](MotorDriver& m) { m.setConfigSuccess(true); }, "70 01", R"({"configSuccess":true})"),
      wireCase<MotorDriver>(
          "driver: a present false", [](MotorDriver& m) { m.setConfigSuccess(false); }, "70 00",
          R"({"configSuccess":false})"),
      wireCase<MotorDriver>(
          "driver: field 14 before field 1",
          [](MotorDriver& m) {
            (void)m.getMutableThermalModel();
            // Set second and numbered 14, yet written first, because the bool group precedes the
            // nested messages. The untouched thermal model still yields 0A 00, a tag and length 0,
            // since asking for the mutable part is enough to make it present.
            m.setConfigSuccess(true);
          },
          "70 01 0A 00", R"({"configSuccess":true,"thermalModel":{}})"),
      wireCase<MotorDriver>(
          "driver: errors one tag per element",
          [](MotorDriver& m) { m.getMutableConfigErrors().add("a").add("bc"); }, "7A 01 61 7A 02 62 63",
          R"({"configErrors":["a","bc"]})"),
      wireCase<MotorDriver>(
          "driver: all eight fields",
          [](MotorDriver& m) {
            // The calls run in exactly the reverse of the expected output, so a writer that
            // followed call order would fail here.
            m.getMutableConfigErrors().add("a");
            (void)m.getMutableBoardCalibration();
            (void)m.getMutableBoard();
            (void)m.getMutableMotor();
            (void)m.getMutableEncoders();
            (void)m.getMutableController();
            (void)m.getMutableThermalModel();
            // Called last and expected first: 70 01 leads the bytes, ahead of the six empty parts
            // in fields 1 to 6, and the error string in field 15 closes them.
            m.setConfigSuccess(true);
          },
          "70 01 0A 00 12 00 1A 00 22 00 2A 00 32 00 7A 01 61",
          R"({"configSuccess":true,"thermalModel":{},"controller":{},"encoders":{},"motor":{},"board":{},)"
          R"("boardCalibration":{},"configErrors":["a"]})"),
      wireCase<Motor>("motor: new", nullptr, "", "{}"),
      wireCase<Motor>(
          "motor: every field, in presence order",
          [](Motor& m) {
            // The values count up in writing order, so a swapped pair of fields shows up as a
            // swapped pair of numbers. The cases write floats both as 0000803F and as 00 00 80 3F;
            // the spacing is for the reader, and both stand for 1.0f, 0x3F800000, in little-endian
            // order.
            m.setMaxWindingCurrent(1).setMaxWindingTemperature(2).setMaxMotorSpeed(3).setWindingInductance(4);
            m.setWindingResistance(5).setSpeedConstant(6).setTorqueConstant(7).setTorqueTempConstant(8);
            // Rotor inertia is field 14 and pole pairs is field 13, but the float goes out first:
            // 75 with four bytes, then 68 0B. Pole pairs is a varint with seven bits per byte, so
            // 11 fits one byte, while 300 in a case below splits into 0x2C with the continuation
            // bit, AC, and then 02.
            m.setVelocityTempConstant(9).setRotorInertia(10).setPolePairs(11);
          },
          "0D 0000803F 15 00000040 1D 00004040 35 00008040 3D 0000A040 45 0000C040 4D 0000E040 55 00000041 "
          "5D 00001041 75 00002041 68 0B",
          R"({"maxWindingCurrent":1,"maxWindingTemperature":2,"maxMotorSpeed":3,"windingInductance":4,)"
          R"("windingResistance":5,"speedConstant":6,"torqueConstant":7,"torqueTempConstant":8,)"
          R"("velocityTempConstant":9,"rotorInertia":10,"polePairs":11})"),
      wireCase<Motor>(
          "motor: field 14 before field 13", [](Motor& m) { m.setPolePairs(7).setRotorInertia(1.0f); },
          "75 00 00 80 3F 68 07", R"({"rotorInertia":1,"polePairs":7})"),
      wireCase<Motor>("motor: pole pairs 0", [](Motor& m) { m.setPolePairs(0); }, "68 00", R"({"polePairs":0})"),
      wireCase<Motor>("motor: pole pairs 300", [](Motor& m) { m.setPolePairs(300); }, "68 AC 02"),
      wireCase<Motor>(
          "motor: all 32 bits print unsigned", [](Motor& m) { m.setPolePairs(0xFFFFFFFFu); }, "68 FF FF FF FF 0F",
          R"({"polePairs":4294967295})"),
      wireCase<Motor>(
          "motor: every float in presence order",
          [](Motor& m) {
            // Nine floats set from the highest field number down. The output still ascends from
            // field 1 to field 11, skipping the unused numbers 4 and 5, so 1D (field 3) is
            // followed directly by 35 (field 6).
            m.setVelocityTempConstant(9.0f).setTorqueTempConstant(8.0f).setTorqueConstant(7.0f).setSpeedConstant(6.0f);
            m.setWindingResistance(5.0f).setWindingInductance(4.0f).setMaxMotorSpeed(3.0f);
            m.setMaxWindingTemperature(2.0f).setMaxWindingCurrent(1.0f);
          },
          "0D 00 00 80 3F 15 00 00 00 40 1D 00 00 40 40 35 00 00 80 40 3D 00 00 A0 40 45 00 00 C0 40 "
          "4D 00 00 E0 40 55 00 00 00 41 5D 00 00 10 41",
          R"({"maxWindingCurrent":1,"maxWindingTemperature":2,"maxMotorSpeed":3,"windingInductance":4,)"
          R"("windingResistance":5,"speedConstant":6,"torqueConstant":7,"torqueTempConstant":8,)"
          R"("velocityTempConstant":9})"),
      wireCase<ThermalModel>(
          "thermal model: the source last",
          [](ThermalModel& m) {
            // The source is field 10 and the percentage field 15, yet 7D comes before 50, because
            // enums follow floats. An enum goes to the wire as its number, here 2, and to JSON as
            // its name.
            m.setActuatorTemperatureSource(TemperatureSource::EXTERNAL_LMT87).setModelStartPercentage(0.5f);
          },
          "7D 00 00 00 3F 50 02", R"({"modelStartPercentage":0.5,"actuatorTemperatureSource":"EXTERNAL_LMT87"})"),
      wireCase<ThermalModel>(
          "thermal model: all seven fields, 32 bytes",
          [](ThermalModel& m) {
            // Six floats take five bytes each, a tag and four data bytes, and the enum takes two:
            // 6 * 5 + 2 = 32.
            m.setActuatorTemperatureSource(TemperatureSource::USER).setModelStartPercentage(6.0f);
            m.setActuatorTemperatureValue(5.0f).setHousingThermalTimeConst(4.0f).setWindingThermalTimeConst(3.0f);
            m.setHousingThermalResistance(2.0f).setWindingThermalResistance(1.0f);
          },
          "0D 00 00 80 3F 15 00 00 00 40 1D 00 00 40 40 25 00 00 80 40 5D 00 00 A0 40 7D 00 00 C0 40 50 01",
          R"({"windingThermalResistance":1,"housingThermalResistance":2,"windingThermalTimeConst":3,)"
          R"("housingThermalTimeConst":4,"actuatorTemperatureValue":5,"modelStartPercentage":6,)"
          R"("actuatorTemperatureSource":"USER"})"),
      wireCase<BoardCalibration>(
          "board calibration: only the last offset", [](BoardCalibration& m) { m.setOffsetVC(1.0f); }, "3D 00 00 80 3F",
          R"({"offsetVC":1})"),
      wireCase<BoardCalibration>(
          "board calibration: all seven, 35 bytes",
          [](BoardCalibration& m) {
            // The 0.0f for VA is written in full as 2D 00 00 00 00, since a value of zero does not
            // make a field absent. That keeps the size at 7 * 5 = 35 bytes.
            m.setOffsetVC(-1.0f).setOffsetVB(0.5f).setOffsetVA(0.0f).setOffsetIBus(4.0f).setOffsetIC(3.0f);
            m.setOffsetIB(2.0f).setOffsetIA(1.0f);
          },
          "0D 00 00 80 3F 15 00 00 00 40 1D 00 00 40 40 25 00 00 80 40 2D 00 00 00 00 35 00 00 00 3F 3D 00 00 80 BF",
          R"({"offsetIA":1,"offsetIB":2,"offsetIC":3,"offsetIBus":4,"offsetVA":0,"offsetVB":0.5,"offsetVC":-1})"),
      wireCase<BoardConfig>(
          "board: hall offset's two-byte tag", [](BoardConfig& m) { m.setHallOffset(HallOffset::DEGREES_60); },
          "80 01 01", R"({"hallOffset":"DEGREES_60"})"),
      wireCase<BoardConfig>(
          "board: a negative threshold takes ten bytes", [](BoardConfig& m) { m.setCurrentSenseThresholdVds(-1); },
          "40 FF FF FF FF FF FF FF FF FF 01", R"({"currentSenseThresholdVds":-1})"),
      wireCase<BoardConfig>(
          "board: filter size prints unsigned", [](BoardConfig& m) { m.setCurrentFilterSize(0xFFFFFFFFu); },
          "58 FF FF FF FF 0F", R"({"currentFilterSize":4294967295})"),
      wireCase<BoardConfig>(
          "board: the default divider is written when present", [](BoardConfig& m) { m.setControlDivider(1); },
          "60 01", R"({"controlDivider":1})"),
      wireCase<BoardConfig>(
          "board: a NaN duty cycle", [](BoardConfig& m) { m.setMinDutyCycle(kNaNPayload); }, "0D 00 00 C0 7F",
          R"({"minDutyCycle":"NaN"})"),
      wireCase<BoardConfig>(
          "board: winding order CBA", [](BoardConfig& m) { m.setWindingOrder(Winding::CBA); }, "70 01",
          R"({"windingOrder":"CBA"})"),
      wireCase<BoardConfig>(
          "board: integers then enums",
          [](BoardConfig& m) {
            // Three groups in one message, set in the reverse of their writing order: the float in
            // field 4, the integer in field 10 and the enum in field 15. 20000.0f is 0x469C4000,
            // hence 00 40 9C 46.
            m.setHallOrder(HallOrder::CBA).setCurrentSenseGain(2).setSwitchingFrequency(20000.0f);
          },
          "25 00 40 9C 46 50 02 78 05", R"({"switchingFrequency":20000,"currentSenseGain":2,"hallOrder":"CBA"})"),
      wireCase<BoardConfig>(
          "board: every field",
          [](BoardConfig& m) {
            // These three enums have the number 0 and are still written, as 70 00, 78 00 and 80 01
            // 00. The last needs two tag bytes because field 16 gives 16 * 8 = 128, one more than
            // the seven bits of a single varint byte can hold.
            m.setHallOffset(HallOffset::DEGREES_0).setHallOrder(HallOrder::ABC).setWindingOrder(Winding::ABC);
            m.setControlDivider(9).setCurrentFilterSize(8).setCurrentSenseGain(7).setCurrentSenseThresholdWinding(6);
            // This threshold is signed, unlike the filter size. A negative value is sign-extended
            // to 64 bits before it is written, so the -1 above takes ten varint bytes, while
            // 0xFFFFFFFF in the unsigned filter size takes five.
            m.setCurrentSenseThresholdVds(5).setSwitchingFrequency(4).setMaxBoardCurrent(3).setMaxDutyCycle(2);
            m.setMinDutyCycle(1);
          },
          "0D 0000803F 15 00000040 1D 00004040 25 00008040 40 05 48 06 50 07 58 08 60 09 70 00 78 00 80 01 00",
          R"({"minDutyCycle":1,"maxDutyCycle":2,"maxBoardCurrent":3,"switchingFrequency":4,)"
          R"("currentSenseThresholdVds":5,"currentSenseThresholdWinding":6,"currentSenseGain":7,"currentFilterSize":8,)"
          R"("controlDivider":9,"windingOrder":"ABC","hallOrder":"ABC","hallOffset":"DEGREES_0"})"),
      wireCase<Controller>(
          "controller: every field, mode after the floats",
          [](Controller& m) {
            // Each gains part carries one float, so its length is 5: the tag 0D and four data
            // bytes. The parts are fields 10 and 11 (52 and 5A) and are written d-axis first,
            // although the q-axis part is created first here.
            m.getMutableFocIqGains().setKp(7);
            m.getMutableFocIdGains().setKp(6);
            // Mode is field 2, but 10 02 appears after the floats of fields 3 to 6. Sorting the
            // expected bytes by field number would break this case.
            m.setMode(Mode::FOC).setMotorMechanicalPowerLimit(5).setMotorElectricalPowerLimit(4);
            m.setSlewRateA(3).setSlewRateV(2).setOvermodulation(1);
          },
          "0D 0000803F 1D 00000040 25 00004040 2D 00008040 35 0000A040 10 02 52 05 0D 0000C040 5A 05 0D 0000E040",
          R"({"overmodulation":1,"slewRateV":2,"slewRateA":3,"motorElectricalPowerLimit":4,)"
          R"("motorMechanicalPowerLimit":5,"mode":"FOC","focIdGains":{"kp":6},"focIqGains":{"kp":7}})"),
      wireCase<Controller>(
          "controller: mode alone", [](Controller& m) { m.setMode(Mode::FOC); }, "10 02", R"({"mode":"FOC"})"),
      wireCase<Controller>(
          "controller: floats before mode", [](Controller& m) { m.setMode(Mode::FOC).setSlewRateA(2.0f); },
          "25 00 00 00 40 10 02", R"({"slewRateA":2,"mode":"FOC"})"),
      wireCase<Controller>(
          "controller: NaN overmodulation", [](Controller& m) { m.setOvermodulation(kNaN); }, "0D 00 00 C0 7F"),
      wireCase<Controller>(
          "controller: q-axis gains", [](Controller& m) { m.getMutableFocIqGains().setKp(0.5f); },
          "5A 05 0D 00 00 00 3F", R"({"focIqGains":{"kp":0.5}})"),
      wireCase<Encoders>(
          "encoders: every field",
          [](Encoders& m) {
            (void)m.getMutableEncoderB2Config();
            (void)m.getMutableEncoderB1Config();
            (void)m.getMutableEncoderA2Config();
            (void)m.getMutableEncoderA1Config();
            (void)m.getMutableHallConfig();
            // NONE has the number 0 in both enums, and choosing it is different from leaving the
            // field unset: all four selections are written with a zero byte and appear in the
            // JSON.
            m.setTorqueSource(Torque::NONE).setDeflectionEncoderSelection(Port::NONE);
            m.setOutputEncoderSelection(Port::NONE).setMotorEncoderSelection(Port::NONE);
          },
          "20 00 28 00 30 00 40 00 4A 00 52 00 5A 00 62 00 6A 00",
          R"({"motorEncoderSelection":"NONE","outputEncoderSelection":"NONE","deflectionEncoderSelection":"NONE",)"
          R"("torqueSource":"NONE","hallConfig":{},"encoderA1Config":{},"encoderA2Config":{},"encoderB1Config":{},)"
          R"("encoderB2Config":{}})"),
      wireCase<Encoders>(
          "encoders: torque source and an empty hall config",
          [](Encoders& m) {
            (void)m.getMutableHallConfig();
            // The hall config is created first and stays empty; it follows the enum as 4A 00 and
            // prints as {}.
            m.setTorqueSource(Torque::DEFLECTION);
          },
          "40 02 4A 00", R"({"torqueSource":"DEFLECTION","hallConfig":{}})"),
      wireCase<Encoders>(
          "encoders: field 4 before field 13",
          [](Encoders& m) {
            (void)m.getMutableEncoderB2Config();
            m.setMotorEncoderSelection(Port::A1);
          },
          "20 01 6A 00", R"({"motorEncoderSelection":"A1","encoderB2Config":{}})"),
      wireCase<EncoderConfig>("encoder config: new", nullptr, "", "{}"),
      wireCase<EncoderConfig>(
          "encoder config: ticks per revolution", [](EncoderConfig& m) { m.setTicksPerRevolution(4096); }, "20 80 20",
          R"({"ticksPerRevolution":4096})"),
      wireCase<EncoderConfig>(
          "encoder config: a present false", [](EncoderConfig& m) { m.setIsAbsolute(false); }, "58 00",
          R"({"isAbsolute":false})"),
      wireCase<EncoderConfig>(
          "encoder config: offset first",
          [](EncoderConfig& m) { m.setEncoderType(EncoderType::QUADRATURE).setOffset(0.0f); },
          "6D 00 00 00 00 08 02", R"({"offset":0,"encoderType":"QUADRATURE"})"),
      wireCase<EncoderConfig>(
          "encoder config: filter size prints unsigned", [](EncoderConfig& m) { m.setVelocityFilterSize(0xFFFFFFFFu); },
          "28 FF FF FF FF 0F", R"({"velocityFilterSize":4294967295})"),
      wireCase<EncoderConfig>(
          "encoder config: every field in presence order",
          [](EncoderConfig& m) {
            // The bool is field 11, but its 58 01 comes after the enum in field 12, because bools
            // form a group of their own behind the enums. The encoder type in field 1 likewise
            // waits for the float in field 13 and the integers in fields 4 to 6.
            m.setIsAbsolute(true).setCalibrationType(CalibrationType::OFFSET_TABLE_256).setDirection(Direction::REVERSE);
            m.setEncoderType(EncoderType::SPI_MA600).setPositionFilterSize(3).setVelocityFilterSize(2);
            m.setTicksPerRevolution(1).setOffset(-0.5f);
          },
          "6D 00 00 00 BF 20 01 28 02 30 03 08 05 50 01 60 02 58 01",
          R"({"offset":-0.5,"ticksPerRevolution":1,"velocityFilterSize":2,"positionFilterSize":3,)"
          R"("encoderType":"SPI_MA600","direction":"REVERSE","calibrationType":"OFFSET_TABLE_256","isAbsolute":true})"),
  });
}

// Reading is lenient about content and strict about framing. Unused fields, wrong wire types and
// unknown enum numbers are consumed and dropped without an error, while a value cut short or a
// stray end-group tag is reported.
TEST(MotorDriverMessagesTest, ReadExamples) {
  // Each case gives a label, a function that prepares the message before reading, the input bytes,
  // a function that builds the expected message, and the bytes expected when the result is written
  // again. A nullptr stands for a new message. Because the re-encoding leaves skipped fields out,
  // it also proves that they are not kept for passing on. A repeated scalar keeps its last value,
  // whereas a repeated part merges: gains of 1 and 2 followed by a part holding only 3 end as kp 3
  // and ki 2.
  vaxo::testing::expectReadCases({
      readCase<MotorDriver>(
          "driver: varint 2 reads true", nullptr, "70 02", [](MotorDriver& m) { m.setConfigSuccess(true); }, "70 01"),
      readCase<MotorDriver>("driver: field 14 as bytes is skipped", nullptr, "72 00", nullptr, ""),
      readCase<MotorDriver>(
          "driver: errors around a part", nullptr, "7A 01 61 0A 00 7A 01 62",
          [](MotorDriver& m) {
            // The two strings arrive on either side of the thermal model and are collected in
            // arrival order. Writing the message again puts the part first and the strings
            // together behind it, so the bytes differ from the input although the content is the
            // same.
            m.getMutableConfigErrors().add("a").add("b");
            (void)m.getMutableThermalModel();
          },
          "0A 00 7A 01 61 7A 01 62"),
      readCase<MotorDriver>(
          "driver: fields 7 to 13 are skipped", nullptr,
          "38 01 41 01 02 03 04 05 06 07 08 4A 01 00 55 01 02 03 04 5B 5C 68 05", nullptr, ""),
      readCase<Motor>("motor: field 1 as a varint is skipped", nullptr, "08 05", nullptr, ""),
      readCase<Motor>(
          "motor: field 1 twice keeps the second", nullptr, "0D 00 00 80 3F 0D 00 00 00 40",
          [](Motor& m) { m.setMaxWindingCurrent(2.0f); }, "0D 00 00 00 40"),
      readCase<Motor>("motor: fields 4, 5 and 12 are skipped", nullptr, "25 00 00 80 3F 2D 00 00 80 3F 60 01", nullptr, ""),
      readCase<ThermalModel>("thermal model: source 4 into a new message", nullptr, "50 04", nullptr, ""),
      readCase<ThermalModel>(
          "thermal model: source 4 keeps the earlier one",
          [](ThermalModel& m) { m.setActuatorTemperatureSource(TemperatureSource::USER); }, "50 04 1D 00 00 80 3F",
          [](ThermalModel& m) {
            // Source 4 has no constant, so it is consumed and USER stays. The winding time
            // constant that follows in the input must still be read, which shows that dropping an
            // enum number leaves the reader at the next tag.
            m.setActuatorTemperatureSource(TemperatureSource::USER).setWindingThermalTimeConst(1.0f);
          },
          "1D 00 00 80 3F 50 01"),
      readCase<ThermalModel>(
          "thermal model: a negative source is consumed and dropped", nullptr, "50 FF FF FF FF FF FF FF FF FF 01 08 05",
          nullptr, ""),
      readCase<BoardCalibration>(
          "board calibration: field 4 twice keeps the second", nullptr, "25 00 00 80 3F 25 00 00 00 40",
          [](BoardCalibration& m) { m.setOffsetIBus(2.0f); }, "25 00 00 00 40"),
      readCase<BoardCalibration>("board calibration: field 1 as a varint is skipped", nullptr, "08 01", nullptr, ""),
      readCase<BoardConfig>(
          "board: unknown hall orders are dropped", nullptr, "78 06 78 FF FF FF FF FF FF FF FF FF 01", nullptr, ""),
      readCase<BoardConfig>(
          "board: fields 5, 6, 7, 13 and tag 08 are skipped", nullptr,
          "2D 00 00 80 3F 30 01 3A 00 68 01 08 01 60 04", [](BoardConfig& m) { m.setControlDivider(4); }, "60 04"),
      readCase<BoardConfig>(
          "board: a field twice keeps the second", nullptr, "50 01 50 02", [](BoardConfig& m) { m.setCurrentSenseGain(2); },
          "50 02"),
      readCase<Controller>("controller: mode 5 is dropped", nullptr, "10 05", nullptr, ""),
      readCase<Controller>(
          "controller: a negative mode keeps the earlier one", [](Controller& m) { m.setMode(Mode::FOC); },
          "10 FF FF FF FF FF FF FF FF FF 01", [](Controller& m) { m.setMode(Mode::FOC); }, "10 02"),
      readCase<Controller>(
          "controller: an empty d-axis part", nullptr, "52 00", [](Controller& m) { (void)m.getMutableFocIdGains(); },
          "52 00", R"({"focIdGains":{}})"),
      readCase<Controller>(
          "controller: a part twice merges", nullptr, "52 0A 0D 00 00 80 3F 15 00 00 00 40 52 05 0D 00 00 40 40",
          [](Controller& m) { m.getMutableFocIdGains().setKp(3.0f).setKi(2.0f); },
          "52 0A 0D 00 00 40 40 15 00 00 00 40"),
      readCase<Controller>(
          "controller: fields 7, 8 and 9 are skipped", nullptr, "38 01 45 00 00 80 3F 4A 02 01 02", nullptr, ""),
      readCase<Encoders>("encoders: port 7 is dropped", nullptr, "20 07", nullptr, ""),
      readCase<Encoders>(
          "encoders: port 6", nullptr, "20 06", [](Encoders& m) { m.setMotorEncoderSelection(Port::POSITION_COMMAND); },
          "20 06"),
      readCase<Encoders>(
          "encoders: torque 3 and a negative port are dropped", nullptr, "40 03 28 FF FF FF FF FF FF FF FF FF 01",
          nullptr, ""),
      readCase<Encoders>(
          "encoders: the known port stays", nullptr, "20 02 20 09", [](Encoders& m) { m.setMotorEncoderSelection(Port::A2); },
          "20 02"),
      readCase<Encoders>(
          "encoders: an empty A1 part", nullptr, "52 00", [](Encoders& m) { (void)m.getMutableEncoderA1Config(); }, "52 00",
          R"({"encoderA1Config":{}})"),
      readCase<Encoders>(
          "encoders: fields 1, 2, 3 and 7 of every wire type are skipped", nullptr,
          "08 01 11 01 02 03 04 05 06 07 08 1A 00 1B 08 01 1C 3D 01 02 03 04", nullptr, ""),
      readCase<EncoderConfig>("encoder config: type 6 is dropped", nullptr, "08 06 50 02 60 03", nullptr, ""),
      readCase<EncoderConfig>(
          "encoder config: the known type stays", nullptr, "08 02 08 07",
          [](EncoderConfig& m) { m.setEncoderType(EncoderType::QUADRATURE); }, "08 02"),
      readCase<EncoderConfig>(
          "encoder config: varint 2 reads true", nullptr, "58 02", [](EncoderConfig& m) { m.setIsAbsolute(true); },
          "58 01"),
      readCase<EncoderConfig>(
          "encoder config: skipped fields", nullptr, "68 05 10 01 18 01 38 01 40 01 48 01", nullptr, ""),
  });
  // The first input promises a four-byte float but holds two bytes after the tag. In the second,
  // field 4 is a part of length 1 whose single byte 0C is an end-group tag with no group open, so
  // the error has to come up out of the nested message.
  vaxo::testing::expectErrorCases({
      errorCase<BoardCalibration>("board calibration: a cut float", "0D 00 00", kTruncated),
      errorCase<MotorDriver>("driver: a part ends on an end-group tag", "22 01 0C", vaxo::testing::kInvalidEndTag),
  });
}

// A getter returns the declared default while a field is absent, and that default is not zero for
// every field: the encoder counts and the control divider start at 1 and the floats checked here
// at NaN.
TEST(MotorDriverMessagesTest, DefaultsSurviveClear) {
  EncoderConfig config;
  EXPECT_EQ(config.getTicksPerRevolution(), 1u);
  // Values unlike the defaults, so the checks after clear() cannot pass on a message that was left
  // as it was.
  config.setTicksPerRevolution(9).setVelocityFilterSize(9).setPositionFilterSize(9).setOffset(1.0f);
  config.clear();
  EXPECT_EQ(config.getTicksPerRevolution(), 1u);
  EXPECT_EQ(config.getVelocityFilterSize(), 1u);
  EXPECT_EQ(config.getPositionFilterSize(), 1u);
  EXPECT_TRUE(std::isnan(config.getOffset()));
  // The defaults of 1 and NaN can be read through the getters but are not written, because no
  // field is present after the clear.
  EXPECT_EQ(encodeHex(config), "");

  BoardConfig board;
  // The clone is reached through a pointer and cast to a const BoardConfig to call its getters. It
  // must carry the defaults too: a copy that started from zeroed storage would give 0 for the
  // divider.
  const auto copy = board.clone();
  EXPECT_EQ(static_cast<const BoardConfig&>(*copy).getControlDivider(), 1u);
  EXPECT_TRUE(std::isnan(static_cast<const BoardConfig&>(*copy).getMaxBoardCurrent()));

  Motor motor;
  motor.setPolePairs(5).setRotorInertia(2.0f);
  // The order matters. After clearQuick() the following clear() does not bring back the default,
  // so pole pairs still reads 5, whereas clear() alone gives 0, as the next test shows. A getter
  // therefore tells nothing about presence here.
  motor.clearQuick();
  motor.clear();
  EXPECT_EQ(motor.getPolePairs(), 5u);
  // Equality looks at present fields, so the leftover 5 and 2.0f do not count and the motor equals
  // a new one.
  EXPECT_TRUE(motor.equals(Motor()));
}

// Every float of a motor defaults to the quiet NaN 0x7FC00000 and the pole
// pairs to 0, in a new message and after a clear.
TEST(MotorDriverMessagesTest, MotorDefaultsAreNaN) {
  using Value = float (Motor::*)() const noexcept;
  // Pairs each getter with its name, so that one loop can check them and a failure says which
  // field it was. A float added to Motor is not covered until it is listed here.
  constexpr std::pair<const char*, Value> kFloats[] = {
      {"maxWindingCurrent", &Motor::getMaxWindingCurrent},     {"maxWindingTemperature", &Motor::getMaxWindingTemperature},
      {"maxMotorSpeed", &Motor::getMaxMotorSpeed},             {"windingInductance", &Motor::getWindingInductance},
      {"windingResistance", &Motor::getWindingResistance},     {"speedConstant", &Motor::getSpeedConstant},
      {"torqueConstant", &Motor::getTorqueConstant},           {"torqueTempConstant", &Motor::getTorqueTempConstant},
      {"velocityTempConstant", &Motor::getVelocityTempConstant}, {"rotorInertia", &Motor::getRotorInertia},
  };
  Motor fresh;
  Motor cleared;
  // Gives every field a value other than its default; otherwise clear() would have nothing to undo
  // and the second half of the loop would prove nothing.
  cleared.setMaxWindingCurrent(1).setMaxWindingTemperature(2).setMaxMotorSpeed(3).setWindingInductance(4);
  cleared.setWindingResistance(5).setSpeedConstant(6).setTorqueConstant(7).setTorqueTempConstant(8);
  cleared.setVelocityTempConstant(9).setRotorInertia(10).setPolePairs(11);
  cleared.clear();
  for (const Motor* m : {&fresh, &cleared}) {
    // Compares bits because NaN == NaN is false, and because isnan() would also accept a NaN with
    // another sign or payload.
    for (const auto& [name, value] : kFloats) EXPECT_EQ(std::bit_cast<std::uint32_t>((m->*value)()), 0x7FC00000u) << name;
    EXPECT_EQ(m->getPolePairs(), 0u);
  }
}

// The same source goes into two messages that already hold "a". Merging keeps it and appends "x"
// (61, then 78), while copying drops it first and leaves "x" alone.
TEST(MotorDriverMessagesTest, MergeAppendsErrorsAndCopyReplacesThem) {
  MotorDriver source;
  source.getMutableConfigErrors().add("x");
  MotorDriver merged;
  merged.getMutableConfigErrors().add("a");
  merged.mergeFrom(source);
  EXPECT_EQ(encodeHex(merged), "7A 01 61 7A 01 78");
  MotorDriver copied;
  copied.getMutableConfigErrors().add("a");
  copied.copyFrom(source);
  EXPECT_EQ(encodeHex(copied), "7A 01 78");

  MotorDriver absent;
  MotorDriver falseSuccess;
  falseSuccess.setConfigSuccess(false);
  // A present false and an absent field are different messages, in line with the 70 00 that the
  // former writes.
  EXPECT_FALSE(absent.equals(falseSuccess));

  // Equality of floats differs from the == operator in both directions: two NaNs with different
  // bits are equal, while 0.0f and -0.0f are not. Replacing it with a plain float comparison would
  // fail both checks.
  BoardConfig a;
  BoardConfig b;
  a.setMinDutyCycle(kNaN);
  b.setMinDutyCycle(kNaNPayload);
  EXPECT_TRUE(a.equals(b));
  a.setMinDutyCycle(0.0f);
  b.setMinDutyCycle(-0.0f);
  EXPECT_FALSE(a.equals(b));
}

TEST(MotorDriverMessagesTest, EnumsConvertByNumberAndExactName) {
  // Comparing addresses requires the lookup to return the constant itself rather than an equal
  // copy. 6 is the highest port number, so 7 and -1 probe both ends of the range and give nullptr.
  EXPECT_EQ(Port::EncoderPortConverter::INSTANCE.forNumber(6), &Port::POSITION_COMMAND);
  EXPECT_EQ(Port::EncoderPortConverter::INSTANCE.forNumber(7), nullptr);
  EXPECT_EQ(Port::EncoderPortConverter::INSTANCE.forNumber(-1), nullptr);
  EXPECT_EQ(Port::EncoderPortConverter::INSTANCE.forNumber(0), &Port::NONE);

  const auto& types = EncoderType::EncoderTypeConverter::INSTANCE;
  // numberOf() turns a failed lookup into -1, so a missing name fails the comparison instead of
  // dereferencing a null pointer.
  EXPECT_EQ(numberOf(types.forName("SPI_AKSIM_2")), 4);
  // Near misses of one name: other case, a missing underscore, a space at either end, a cut-off
  // name and the empty string. The lookup must neither trim, fold case nor accept a prefix.
  for (const char* text : {"spi_aksim_2", "SPI_AKSIM2", " SPI_AKSIM_2", "SPI_AKSIM_2 ", "SPI_AKSIM_", ""}) {
    EXPECT_EQ(types.forName(text), nullptr) << '"' << text << '"';
  }
  EXPECT_EQ(HallOffset::HallOffsetConverter::INSTANCE.forName("DEGREES_60"), &HallOffset::DEGREES_60);
  EXPECT_EQ(HallOffset::HallOffsetConverter::INSTANCE.forName("DEGREES_6"), nullptr);
  // CBA exists in both order enums with different numbers, 5 for the hall sensors and 1 for the
  // windings, so a number from one must not be used with the other.
  EXPECT_EQ(numberOf(HallOrder::HallOrderConverter::INSTANCE.forName("CBA")), 5);
  EXPECT_EQ(numberOf(Winding::WindingOrderConverter::INSTANCE.forName("CBA")), 1);
  EXPECT_EQ(Winding::WindingOrderConverter::INSTANCE.forName("ACB"), nullptr);
  EXPECT_EQ(CalibrationType::EncoderCalibrationTypeConverter::INSTANCE.forNumber(3), nullptr);
  EXPECT_EQ(numberOf(CalibrationType::EncoderCalibrationTypeConverter::INSTANCE.forName("OFFSET_TABLE_256")), 2);
  // OFFSET is a full name and also the beginning of OFFSET_TABLE_256, so matching by prefix could
  // confuse 1 with 2.
  EXPECT_EQ(numberOf(CalibrationType::EncoderCalibrationTypeConverter::INSTANCE.forName("OFFSET")), 1);
  EXPECT_EQ(Direction::forNumber(1), &Direction::REVERSE);
  EXPECT_EQ(Torque::forNumber(3), nullptr);
  EXPECT_EQ(Mode::forNumber(4), &Mode::ELECTRONIC_BRAKE);

  const auto sources = TemperatureSource::values();
  // An ASSERT, because the loop indexes the four names by position; with more constants it would
  // read past the end of the array.
  ASSERT_EQ(sources.size(), 4u);
  const char* names[] = {"AMBIENT", "USER", "EXTERNAL_LMT87", "EXTERNAL_PT1000"};
  for (std::size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(sources[i].getName(), names[i]);
    // The position in values() must equal the number, so the constants have to stay listed from 0
    // upwards without gaps.
    EXPECT_EQ(sources[i].getNumber(), static_cast<std::int32_t>(i));
  }
}

}  // namespace
}  // namespace vaxo::protocol::protos::motordriver
