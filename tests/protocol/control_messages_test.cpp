// Wire, JSON and oracle checks of the control packets and their parts:
// actuator, I/O, motor-driver, GPS and mobile messages, Command and Feedback.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "protocol/protos/control/actuator.hpp"
#include "protocol/protos/control/command.hpp"
#include "protocol/protos/control/feedback.hpp"
#include "protocol/protos/control/io.hpp"
#include "protocol/protos/control/mobile.hpp"
#include "protocol/protos/control/motor_driver.hpp"
#include "wire_fixtures.hpp"

namespace vaxo::protocol {
namespace {

using namespace protos::control;
using testing::WireCase;
using testing::wireCase;

constexpr const char* kOne = "0000803F";  // 1.0f

std::string ns(const char* name) { return std::string("vaxo.protocol.protos.control.") + name; }

void fillActuatorFeedback(ActuatorFeedback& f) {
  f.setLegacyPosition(1).setVelocity(1).setEffort(1).setDeflection(1).setMotorVelocity(1);
  f.setDeflectionVelocity(1).setMotorCurrent(1).setMotorTemperature(1).setActuatorTemperature(1);
  f.setWindingTemperature(1).setWindingCurrent(1).setWindingVoltage(2);
  f.getMutablePosition().setOffset(1);
  f.getMutableMotorPosition().setRevolutions(1);
}

std::string floats(std::initializer_list<const char*> tags, const char* value) {
  std::string hex;
  for (const char* tag : tags) hex += std::string(tag) + " " + value + " ";
  return hex;
}

void fillAllPins(IoData& io, bool longest) {
  for (PinBank* bank : {&io.getMutableA(), &io.getMutableB(), &io.getMutableC(), &io.getMutableD(),
                        &io.getMutableE(), &io.getMutableF()}) {
    for (PinValue* pin : {&bank->getMutablePin1(), &bank->getMutablePin2(), &bank->getMutablePin3(),
                          &bank->getMutablePin4(), &bank->getMutablePin5(), &bank->getMutablePin6(),
                          &bank->getMutablePin7(), &bank->getMutablePin8()}) {
      pin->setIntValue(longest ? std::numeric_limits<std::int64_t>::min() : 0).setFloatValue(1);
    }
  }
}

std::vector<WireCase> actuatorCases() {
  const std::string command = ns("ActuatorCommand"), feedback = ns("ActuatorFeedback");
  const std::string fullFeedback =
      floats({"0D", "15", "1D", "25", "2D", "35", "3D", "45", "4D", "55", "5D"}, kOne) +
      "75 00000040 62 05 15 0000803F 6A 02 08 02";
  const std::string fullFeedbackByNumber =
      floats({"0D", "15", "1D", "25", "2D", "35", "3D", "45", "4D", "55", "5D"}, kOne) +
      "62 05 15 0000803F 6A 02 08 02 75 00000040";
  return {
      wireCase<ActuatorCommand>("command_empty", command, [](ActuatorCommand&) {}, "", "{}"),
      wireCase<ActuatorCommand>("command_offset_only", command,
                                [](ActuatorCommand& c) { c.getMutablePosition().setOffset(1); },
                                "62 05 15 0000803F", R"({"position":{"offset":1}})"),
      wireCase<ActuatorCommand>("command_empty_position", command,
                                [](ActuatorCommand& c) { c.getMutablePosition(); }, "62 00",
                                R"({"position":{}})"),
      wireCase<ActuatorCommand>(
          "command_all", command,
          [](ActuatorCommand& c) {
            c.setLegacyPosition(1).setVelocity(1).setEffort(1).setInnerEffort(1).setPwm(-1);
            c.getMutablePosition().setOffset(1);
          },
          floats({"0D", "15", "1D", "25"}, kOne) + "2D 000080BF 62 05 15 0000803F",
          R"({"legacyPosition":1,"velocity":1,"effort":1,"innerEffort":1,"pwm":-1,"position":{"offset":1}})"),
      wireCase<ActuatorFeedback>(
          "feedback_full", feedback, fillActuatorFeedback, fullFeedback,
          R"({"legacyPosition":1,"velocity":1,"effort":1,"deflection":1,"motorVelocity":1,)"
          R"("deflectionVelocity":1,"motorCurrent":1,"motorTemperature":1,"actuatorTemperature":1,)"
          R"("windingTemperature":1,"windingCurrent":1,"windingVoltage":2,"position":{"offset":1},)"
          R"("motorPosition":{"revolutions":1}})",
          {fullFeedbackByNumber}),
      wireCase<ExtendedFeedback>("extended_pressure", ns("ExtendedFeedback"),
                                 [](ExtendedFeedback& e) { e.setPressure(1); }, "0D 0000803F",
                                 R"({"pressure":1})"),
  };
}

std::vector<WireCase> ioCases() {
  const std::string io = ns("IoData"), bank = ns("PinBank"), pin = ns("PinValue");
  return {
      wireCase<PinValue>("pin_both", pin, [](PinValue& p) { p.setIntValue(-1).setFloatValue(1); },
                         "10 01 1D 0000803F", R"({"intValue":-1,"floatValue":1})",
                         {"1D 0000803F 10 01"}),
      wireCase<PinValue>("pin_skips_field_1", pin, [](PinValue& p) { p.setIntValue(1); }, "10 02",
                         R"({"intValue":1})", {"08 05 10 02"}),
      wireCase<PinValue>("pin_min", pin,
                         [](PinValue& p) { p.setIntValue(std::numeric_limits<std::int64_t>::min()); },
                         "10 FF FF FF FF FF FF FF FF FF 01", R"({"intValue":-9223372036854775808})"),
      wireCase<PinValue>("pin_max", pin,
                         [](PinValue& p) { p.setIntValue(std::numeric_limits<std::int64_t>::max()); },
                         "10 FE FF FF FF FF FF FF FF FF 01", R"({"intValue":9223372036854775807})"),
      wireCase<PinBank>("bank_merges_repeated_pin", bank,
                        [](PinBank& b) { b.getMutablePin1().setIntValue(1).setFloatValue(1); },
                        "0A 07 10 02 1D 0000803F", R"({"pin1":{"intValue":1,"floatValue":1}})",
                        {"0A 02 10 02 0A 05 1D 0000803F"}),
      wireCase<IoData>("io_c3", io, [](IoData& d) { d.getMutableC().getMutablePin3().setIntValue(5); },
                       "1A 04 1A 02 10 0A", R"({"c":{"pin3":{"intValue":5}}})"),
      wireCase<IoData>("io_empty_bank", io, [](IoData& d) { d.getMutableA(); }, "0A 00", R"({"a":{}})"),
  };
}

std::vector<WireCase> motorDriverCases() {
  const std::string command = ns("MotorDriverCommand"), feedback = ns("MotorDriverFeedback");
  return {
      wireCase<MotorDriverFeedback>("hall_only", feedback,
                                    [](MotorDriverFeedback& f) { f.setHallState(HallStates::HallState::STATE_2); },
                                    "60 02", R"({"hallState":"STATE_2"})"),
      wireCase<MotorDriverFeedback>(
          "feedback_every_field", feedback,
          [](MotorDriverFeedback& f) {
            f.setHallState(HallStates::HallState::STATE_2).setFocVq(13).setFocVd(12).setFocIq(11).setFocId(10);
            f.setPhaseDutyCycleC(9).setPhaseDutyCycleB(8).setPhaseDutyCycleA(7).setPhaseVoltageC(6);
            f.setPhaseVoltageB(5).setPhaseVoltageA(4).setPhaseCurrentC(3).setPhaseCurrentB(2).setPhaseCurrentA(1);
          },
          "0D 0000803F 15 00000040 1D 00004040 25 00008040 2D 0000A040 35 0000C040 3D 0000E040 45 00000041 "
          "4D 00001041 55 00002041 5D 00003041 6D 00004041 75 00005041 60 02",
          R"({"phaseCurrentA":1,"phaseCurrentB":2,"phaseCurrentC":3,"phaseVoltageA":4,"phaseVoltageB":5,)"
          R"("phaseVoltageC":6,"phaseDutyCycleA":7,"phaseDutyCycleB":8,"phaseDutyCycleC":9,"focId":10,"focIq":11,)"
          R"("focVd":12,"focVq":13,"hallState":"STATE_2"})",
          {"0D 0000803F 15 00000040 1D 00004040 25 00008040 2D 0000A040 35 0000C040 3D 0000E040 45 00000041 "
           "4D 00001041 55 00002041 5D 00003041 60 02 6D 00004041 75 00005041"}),
      wireCase<MotorDriverFeedback>("hall_unknown_dropped", feedback, [](MotorDriverFeedback&) {}, "", "{}",
                                    {"60 07", "60 FF FF FF FF FF FF FF FF FF 01"}),
      wireCase<MotorDriverFeedback>("hall_error_present", feedback,
                                    [](MotorDriverFeedback& f) { f.setHallState(6); }, "60 06",
                                    R"({"hallState":"STATE_ERROR"})"),
      wireCase<MotorDriverFeedback>("hall_written_last", feedback,
                                    [](MotorDriverFeedback& f) { f.setHallState(1).setPhaseCurrentA(1); },
                                    "0D 0000803F 60 01", R"({"phaseCurrentA":1,"hallState":"STATE_1"})",
                                    {"60 01 0D 0000803F"}),
      wireCase<MotorDriverFeedback>("field_14_before_12", feedback,
                                    [](MotorDriverFeedback& f) { f.setFocVq(1).setHallState(3); },
                                    "75 0000803F 60 03", R"({"focVq":1,"hallState":"STATE_3"})"),
      wireCase<MotorDriverCommand>("calibration_stop", command,
                                   [](MotorDriverCommand& c) { c.setFocId(0).setFocIq(0); },
                                   "0D 00000000 15 00000000", R"({"focId":0,"focIq":0})"),
      wireCase<MotorDriverCommand>(
          "command_all", command,
          [](MotorDriverCommand& c) {
            c.setFocId(1).setFocIq(1).setFocVd(1).setFocVq(1).setInnerFocVd(1).setInnerFocVq(1);
            c.setInnerFocId(1).setInnerFocIq(1);
          },
          floats({"0D", "15", "1D", "25", "2D", "35", "3D", "45"}, kOne),
          R"({"focId":1,"focIq":1,"focVd":1,"focVq":1,"innerFocVd":1,"innerFocVq":1,"innerFocId":1,"innerFocIq":1})"),
  };
}

std::vector<WireCase> mobileCases() {
  const std::string gps = ns("GPSData"), mobile = ns("MobileData");
  return {
      wireCase<GPSData>("gps_timestamp", gps, [](GPSData& g) { g.setTimestamp(1); }, "38 01",
                        R"({"timestamp":1})"),
      wireCase<GPSData>("gps_every_field", gps,
                        [](GPSData& g) {
                          g.setVerticalAccuracy(7).setHorizontalAccuracy(6).setHeading(5).setAltitude(4);
                          g.setTimestamp(3).setLongitude(2).setLatitude(1);
                        },
                        "09 000000000000F03F 11 0000000000000040 38 03 1D 00008040 25 0000A040 2D 0000C040 "
                        "35 0000E040",
                        R"({"latitude":1,"longitude":2,"timestamp":3,"altitude":4,"heading":5,)"
                        R"("horizontalAccuracy":6,"verticalAccuracy":7})",
                        {"09 000000000000F03F 11 0000000000000040 1D 00008040 25 0000A040 2D 0000C040 "
                         "35 0000E040 38 03"}),
      wireCase<GPSData>("gps_timestamp_third", gps,
                        [](GPSData& g) { g.setLatitude(1).setTimestamp(1).setAltitude(1); },
                        "09 000000000000F03F 38 01 1D 0000803F", R"({"latitude":1,"timestamp":1,"altitude":1})",
                        {"09 000000000000F03F 1D 0000803F 38 01"}),
      wireCase<GPSData>("gps_negative_timestamp", gps, [](GPSData& g) { g.setTimestamp(-1); },
                        "38 FF FF FF FF FF FF FF FF FF 01", R"({"timestamp":-1})"),
      wireCase<MobileData>("ar_quality", mobile,
                           [](MobileData& m) { m.setArQuality(MobileData::ArQuality::ArQualityNormal); }, "18 06",
                           R"({"arQuality":"ArQualityNormal"})"),
      wireCase<MobileData>("mobile_every_field", mobile,
                           [](MobileData& m) {
                             m.getMutableArPosition();
                             m.getMutableArOrientation();
                             m.setArQuality(MobileData::ArQuality::ArQualityNormal).setAltitude(2).setBattery(0.5f);
                           },
                           "25 0000003F 2D 00000040 18 06 0A 00 12 00",
                           R"({"battery":0.5,"altitude":2,"arQuality":"ArQualityNormal","arOrientation":{},)"
                           R"("arPosition":{}})",
                           {"0A 00 12 00 18 06 25 0000003F 2D 00000040"}),
      wireCase<MobileData>("ar_quality_unknown", mobile, [](MobileData&) {}, "", "{}", {"18 07"}),
      wireCase<MobileData>("empty_orientation", mobile, [](MobileData& m) { m.getMutableArOrientation(); },
                           "0A 00", R"({"arOrientation":{}})"),
      wireCase<MobileData>("battery_and_position", mobile,
                           [](MobileData& m) {
                             m.setBattery(0.5f);
                             m.getMutableArPosition().setX(1);
                           },
                           "25 0000003F 12 05 15 0000803F", R"({"battery":0.5,"arPosition":{"x":1}})"),
      wireCase<MobileData>("against_field_numbers", mobile,
                           [](MobileData& m) {
                             m.setBattery(0.5f).setArQuality(6);
                             m.getMutableArOrientation();
                           },
                           "25 0000003F 18 06 0A 00",
                           R"({"battery":0.5,"arQuality":"ArQualityNormal","arOrientation":{}})",
                           {"0A 00 18 06 25 0000003F"}),
  };
}

std::vector<WireCase> commandCases() {
  const std::string command = ns("Command");
  return {
      wireCase<Command>("empty", command, [](Command&) {}, "", "{}",
                        {"08 05", "12 01 00"}),  // led as a varint, lifetime as bytes: skipped
      wireCase<Command>("lifetime_250", command, [](Command& c) { c.setLifetimeMs(250); }, "10 FA 01",
                        R"({"lifetimeMs":250})", {"10 01 10 FA 01"}),
      wireCase<Command>("lifetime_negative", command, [](Command& c) { c.setLifetimeMs(-1); },
                        "10 FF FF FF FF FF FF FF FF FF 01", R"({"lifetimeMs":-1})"),
      wireCase<Command>("empty_wrench", command, [](Command& c) { c.getMutableWrench(); }, "A2 06 00",
                        R"({"wrench":{}})"),
      wireCase<Command>("lifetime_before_led", command,
                        [](Command& c) {
                          c.setLifetimeMs(1);
                          c.getMutableLed();
                        },
                        "10 01 0A 00", R"({"lifetimeMs":1,"led":{}})", {"0A 00 10 01"}),
      wireCase<Command>("every_part", command,
                        [](Command& c) {
                          c.getMutableWrench();
                          c.getMutableMotorDriverCommand();
                          c.getMutableIoCommand();
                          c.getMutableActuatorCommand();
                          c.getMutableLed();
                          c.setLifetimeMs(1);
                        },
                        "10 01 0A 00 4A 00 52 00 5A 00 A2 06 00",
                        R"({"lifetimeMs":1,"led":{},"actuatorCommand":{},"ioCommand":{},"motorDriverCommand":{},)"
                        R"("wrench":{}})",
                        {"0A 00 10 01 4A 00 52 00 5A 00 A2 06 00"}),
      wireCase<Command>("calibration_stop", command,
                        [](Command& c) {
                          c.setLifetimeMs(1);
                          c.getMutableMotorDriverCommand().setFocId(0).setFocIq(0);
                        },
                        "10 01 5A 0A 0D 00000000 15 00000000",
                        R"({"lifetimeMs":1,"motorDriverCommand":{"focId":0,"focIq":0}})"),
      wireCase<Command>("actuator_merged", command,
                        [](Command& c) { c.getMutableActuatorCommand().setVelocity(1).setEffort(2); },
                        "4A 0A 15 0000803F 1D 00000040", R"({"actuatorCommand":{"velocity":1,"effort":2}})",
                        {"4A 05 15 0000803F 4A 05 1D 00000040"}),
      wireCase<Command>("io_and_wrench", command,
                        [](Command& c) {
                          c.getMutableIoCommand().getMutableF().getMutablePin8().setFloatValue(0.5f);
                          c.getMutableWrench().getMutableTorque().setX(1);
                        },
                        "52 09 32 07 42 05 1D 0000003F A2 06 07 12 05 15 0000803F",
                        R"({"ioCommand":{"f":{"pin8":{"floatValue":0.5}}},"wrench":{"torque":{"x":1}}})"),
  };
}

std::vector<WireCase> feedbackCases() {
  const std::string feedback = ns("Feedback");
  return {
      wireCase<Feedback>("empty", feedback, [](Feedback&) {}, "", "{}", {"18 01", "10 01"}),
      wireCase<Feedback>("voltage", feedback, [](Feedback& f) { f.setVoltage(12.5f); }, "1D 00004841",
                         R"({"voltage":12.5})", {"1D 0000803F 1D 00004841"}),
      wireCase<Feedback>("every_field", feedback,
                         [](Feedback& f) {
                           f.getMutableWrench();
                           f.getMutableMotorDriverFeedback();
                           f.getMutableExtended();
                           f.getMutableMobileFeedback();
                           f.getMutableGps();
                           f.getMutableOrientation();
                           f.getMutableIoFeedback();
                           f.getMutableActuatorFeedback();
                           f.getMutableCompass();
                           f.getMutableGyro();
                           f.getMutableAccel();
                           f.getMutableLed();
                           f.setProcessorTemperature(3).setAmbientTemperature(2).setVoltage(1);
                         },
                         "1D 0000803F 25 00000040 2D 00004040 0A 00 32 00 3A 00 42 00 4A 00 52 00 5A 00 62 00 6A 00 "
                         "72 00 7A 00 A2 06 00",
                         R"({"voltage":1,"ambientTemperature":2,"processorTemperature":3,"led":{},"accel":{},"gyro":{},)"
                         R"("compass":{},"actuatorFeedback":{},"ioFeedback":{},"orientation":{},"gps":{},)"
                         R"("mobileFeedback":{},"extended":{},"motorDriverFeedback":{},"wrench":{}})",
                         {"0A 00 1D 0000803F 25 00000040 2D 00004040 32 00 3A 00 42 00 4A 00 52 00 5A 00 62 00 6A 00 "
                          "72 00 7A 00 A2 06 00"}),
      wireCase<Feedback>("empty_led", feedback, [](Feedback& f) { f.getMutableLed(); }, "0A 00",
                         R"({"led":{}})"),
      wireCase<Feedback>("empty_wrench", feedback, [](Feedback& f) { f.getMutableWrench(); }, "A2 06 00",
                         R"({"wrench":{}})"),
      wireCase<Feedback>("voltage_before_led", feedback,
                         [](Feedback& f) {
                           f.setVoltage(12.5f);
                           f.getMutableLed();
                         },
                         "1D 00004841 0A 00", R"({"voltage":12.5,"led":{}})", {"0A 00 1D 00004841"}),
      wireCase<Feedback>("gravity", feedback, [](Feedback& f) { f.getMutableAccel().setZ(9.81f); },
                         "32 05 25 C3F51C41", R"({"accel":{"z":9.81}})"),
      wireCase<Feedback>("accel_merged", feedback, [](Feedback& f) { f.getMutableAccel().setX(1).setZ(9.81f); },
                         "32 0A 15 0000803F 25 C3F51C41", R"({"accel":{"x":1,"z":9.81}})",
                         {"32 05 15 0000803F 32 05 25 C3F51C41"}),
      wireCase<Feedback>(
          "every_part", feedback,
          [](Feedback& f) {
            f.setProcessorTemperature(1);
            f.getMutableLed().setB(1);
            f.getMutableGyro().setX(1);
            f.getMutableCompass().setX(1);
            f.getMutableActuatorFeedback().setEffort(1);
            f.getMutableIoFeedback();
            f.getMutableOrientation().setW(1);
            f.getMutableGps().setTimestamp(2);
            f.getMutableMobileFeedback().setArQuality(1);
            f.getMutableExtended().setPressure(1);
            f.getMutableMotorDriverFeedback().setHallState(0);
            f.getMutableWrench().getMutableForce();
          },
          "2D 0000803F 0A 02 20 01 3A 05 15 0000803F 42 05 15 0000803F 4A 05 1D 0000803F 52 00"
          " 5A 05 0D 0000803F 62 02 38 02 6A 02 18 01 72 05 0D 0000803F 7A 02 60 00 A2 06 02 0A 00",
          R"({"processorTemperature":1,"led":{"b":1},"gyro":{"x":1},"compass":{"x":1},)"
          R"("actuatorFeedback":{"effort":1},"ioFeedback":{},"orientation":{"w":1},"gps":{"timestamp":2},)"
          R"("mobileFeedback":{"arQuality":"ArQualityLimitedUnknown"},"extended":{"pressure":1},)"
          R"("motorDriverFeedback":{"hallState":"STATE_0"},"wrench":{"force":{}}})"),
  };
}

TEST(ControlMessagesTest, ActuatorFixtures) {
  for (const WireCase& c : actuatorCases()) testing::runWireCase(c);
}
TEST(ControlMessagesTest, IoFixtures) {
  for (const WireCase& c : ioCases()) testing::runWireCase(c);
}
TEST(ControlMessagesTest, MotorDriverFixtures) {
  for (const WireCase& c : motorDriverCases()) testing::runWireCase(c);
}
TEST(ControlMessagesTest, MobileFixtures) {
  for (const WireCase& c : mobileCases()) testing::runWireCase(c);
}
TEST(ControlMessagesTest, CommandFixtures) {
  for (const WireCase& c : commandCases()) testing::runWireCase(c);
}
TEST(ControlMessagesTest, FeedbackFixtures) {
  for (const WireCase& c : feedbackCases()) testing::runWireCase(c);
}

TEST(ControlMessagesTest, GoogleProtobufAgreesBothWays) {
  vaxo::testing::checkAgainstOracle<ActuatorCommand>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.ActuatorCommand");
  vaxo::testing::checkAgainstOracle<ActuatorFeedback>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.ActuatorFeedback");
  vaxo::testing::checkAgainstOracle<ExtendedFeedback>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.ExtendedFeedback");
  vaxo::testing::checkAgainstOracle<IoData>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.IoData");
  vaxo::testing::checkAgainstOracle<PinBank>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.PinBank");
  vaxo::testing::checkAgainstOracle<PinValue>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.PinValue");
  vaxo::testing::checkAgainstOracle<MotorDriverCommand>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.MotorDriverCommand");
  vaxo::testing::checkAgainstOracle<MotorDriverFeedback>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.MotorDriverFeedback");
  vaxo::testing::checkAgainstOracle<GPSData>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.GPSData");
  vaxo::testing::checkAgainstOracle<MobileData>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.MobileData");
  vaxo::testing::checkAgainstOracle<Command>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.Command");
  vaxo::testing::checkAgainstOracle<Feedback>(vaxo::testing::oracle(), "vaxo.protocol.protos.control.Feedback");
}

TEST(ControlMessagesTest, EncodedSizeBounds) {
  ActuatorFeedback actuator;
  fillActuatorFeedback(actuator);
  EXPECT_EQ(ExtendedFeedback().getSerializedSize(), 0);
  IoData io;
  fillAllPins(io, true);
  EXPECT_EQ(io.getSerializedSize(), 882);
  MotorDriverFeedback driver;
  driver.setPhaseCurrentA(1).setPhaseCurrentB(1).setPhaseCurrentC(1).setPhaseVoltageA(1).setPhaseVoltageB(1);
  driver.setPhaseVoltageC(1).setPhaseDutyCycleA(1).setPhaseDutyCycleB(1).setPhaseDutyCycleC(1);
  driver.setFocId(1).setFocIq(1).setFocVd(1).setFocVq(1).setHallState(5);
  const std::vector<std::byte> bytes = driver.toByteArray();
  ASSERT_EQ(bytes.size(), 67u);
  EXPECT_EQ(testing::toHex({bytes.data() + 65, 2}), "60 05");
}

TEST(ControlMessagesTest, DeclaredDefaultsAfterConstructionAndClear) {
  MotorDriverFeedback driver;
  EXPECT_EQ(driver.getHallState(), HallStates::HallState::STATE_ERROR.getNumber());
  EXPECT_TRUE(std::isnan(MotorDriverCommand().getInnerFocIq()));
  driver.setHallState(0).setFocId(1);
  driver.clear();
  EXPECT_EQ(driver.getHallState(), 6);
  EXPECT_TRUE(std::isnan(driver.getFocId()));

  GPSData gps;
  EXPECT_EQ(gps.getTimestamp(), 0);
  EXPECT_TRUE(std::isnan(gps.getLatitude()) && std::isnan(gps.getVerticalAccuracy()));

  MobileData mobile;
  mobile.setBattery(1).setArQuality(6);
  mobile.getMutableArPosition().setX(1);
  mobile.clear();
  EXPECT_EQ(mobile.getArQuality(), 0);
  EXPECT_TRUE(std::isnan(mobile.getBattery()) && std::isnan(mobile.getArPosition().getX()));

  Feedback feedback;
  feedback.setVoltage(3);
  feedback.getMutableIoFeedback().getMutableB().getMutablePin2().setIntValue(4);
  feedback.clearQuick();
  EXPECT_EQ(feedback.getVoltage(), 3);  // stale but absent
  feedback.clear();                     // nothing present: nothing happens
  EXPECT_EQ(feedback.getVoltage(), 3);
  feedback.setAmbientTemperature(1);
  feedback.clear();
  EXPECT_TRUE(std::isnan(feedback.getVoltage()));
}

TEST(ControlMessagesTest, HallStatesAreAnEnumHolder) {
  ASSERT_EQ(HallStates::HallState::values().size(), 7u);
  EXPECT_EQ(HallStates::HallState::forNumber(7), nullptr);
  EXPECT_EQ(HallStates::HallState::forNumber(-1), nullptr);
  EXPECT_EQ(HallStates::HallState::HallStateConverter::INSTANCE.forNumber(6)->getName(), "STATE_ERROR");
  EXPECT_EQ(MobileData::ArQuality::ArQualityConverter::INSTANCE.forNumber(5)->getName(),
            "ArQualityLimitedInsufficientFeatures");
}

TEST(ControlMessagesTest, CloneSharesNoNestedMessage) {
  Command command;
  command.getMutableActuatorCommand().getMutablePosition().setOffset(1);
  command.getMutableIoCommand().getMutableA().getMutablePin1().setIntValue(1);
  auto copy = command.clone();
  auto& clone = dynamic_cast<Command&>(*copy);
  EXPECT_TRUE(clone.equals(command));
  clone.getMutableActuatorCommand().getMutablePosition().setOffset(2);
  clone.getMutableIoCommand().getMutableA().getMutablePin1().setIntValue(2);
  EXPECT_EQ(command.getActuatorCommand().getPosition().getOffset(), 1);
  EXPECT_EQ(command.getIoCommand().getA().getPin1().getIntValue(), 1);
  EXPECT_FALSE(clone.equals(command));
}

}  // namespace
}  // namespace vaxo::protocol
