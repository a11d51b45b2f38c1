/*
 * Checks the model enums against the values kept for their constants: display text, XML name,
 * exported double and protocol number. The tests call the generic helpers in enums:: with
 * constants whose position, name and number disagree, so a conversion that relied on declaration
 * order or on spelling would fail here. Absence runs through all of it: a cleared presence flag
 * gives an enum's first constant, and that constant exports as empty text, "Unknown" or NaN. The
 * last tests cover control strategies read from doubles, encoder calibration targets and hash
 * codes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/messages/actuator_state_feedback.hpp"
#include "core/messages/command.hpp"
#include "core/messages/enum_operations.hpp"
#include "core/messages/group_feedback.hpp"
#include "core/messages/info.hpp"
#include "core/messages/mobile.hpp"
#include "core/messages/motor_driver_enums.hpp"
#include "util/errors.hpp"

namespace vaxo::core::messages {
namespace {

using enums::fromBool;
using enums::fromProtocol;
using enums::getDoubleValue;
using enums::toProtocol;
using enums::toString;
using State = ActuatorStateFeedback;
using MD = MotorDriverEnums;

TEST(ModelEnumsTest, FirstConstantsStandForAnAbsentField) {
  EXPECT_EQ(toString(ControlStrategy::NONE), "");
  EXPECT_EQ(toString(PositionLimitStrategy::Unknown), "");
  EXPECT_EQ(toString(MD::EncoderPort::Unknown), "");
  EXPECT_EQ(toString(State::DrivetrainState::Unknown), "Unknown");
  EXPECT_EQ(toString(Info::FirmwareInfo::FirmwareMode::Unknown), "Unknown");
  EXPECT_TRUE(std::isnan(getDoubleValue(State::CommandLockState::Unknown)));
  EXPECT_TRUE(std::isnan(getDoubleValue(State::SafetyLimitState::Unknown)));
  EXPECT_TRUE(std::isnan(getDoubleValue(ControlStrategy::NONE)));
  EXPECT_TRUE(std::isnan(getDoubleValue(Mobile::ArQuality::NotAvailable)));
  EXPECT_EQ(enums::getXmlName(MotionStopStrategy::None), "nan");
  // The presence flag outranks the value: with false, the number 0 and the bool true are both
  // ignored and the result is Unknown.
  EXPECT_EQ(fromProtocol<MD::WindingOrder>(false, 0), MD::WindingOrder::Unknown);
  EXPECT_EQ(fromBool<IpAddressMode>(false, true), IpAddressMode::Unknown);
  EXPECT_FALSE(toProtocol(ControlStrategy::NONE).has_value());
}

TEST(ModelEnumsTest, ExportValuesFollowTheTableNotTheOrder) {
  EXPECT_EQ(getDoubleValue(State::SafetyLimitState::Uninitialized), 10.0);
  // Unlocked exports as -1 and LockedBySender as 0, so a consumer of these doubles must not treat
  // zero as the unlocked state.
  EXPECT_EQ(getDoubleValue(State::CommandLockState::Unlocked), -1.0);
  EXPECT_EQ(getDoubleValue(State::CommandLockState::LockedBySender), 0.0);
  EXPECT_EQ(getDoubleValue(Mobile::ArQuality::Normal), 0.0);
  EXPECT_EQ(getDoubleValue(ControlStrategy::DIRECT_FOC), 6.0);
}

// Protocol number in, model constant out: the table decides, never the
// position or the name.
TEST(ModelEnumsTest, ProtocolNumbersConvertByTheTable) {
  EXPECT_EQ(fromProtocol<PositionLimitStrategy>(true, 0), PositionLimitStrategy::MotorHold);
  EXPECT_EQ(fromProtocol<PositionLimitStrategy>(true, 3), PositionLimitStrategy::Disabled);
  EXPECT_EQ(toString(PositionLimitStrategy::MotorHold), "Hold Position");
  EXPECT_EQ(toString(MotionStopStrategy::MotorHold), "Motor Hold");
  EXPECT_EQ(enums::getXmlName(PositionLimitStrategy::MotorHold), "motor_hold");
  EXPECT_EQ(enums::getXmlName(PositionLimitStrategy::DampedSpring), "spring");
  EXPECT_EQ(fromProtocol<MD::TemperatureSource>(true, 1), MD::TemperatureSource::User);
  // User carries protocol number 1 yet is declared last, so indexing the list of constants with
  // the protocol number would return a different source.
  EXPECT_EQ(enums::values<MD::TemperatureSource>().back(), MD::TemperatureSource::User);
  EXPECT_EQ(fromProtocol<MD::TemperatureSource>(true, 2), MD::TemperatureSource::LMT87);
  EXPECT_EQ(fromProtocol<Info::FirmwareInfo::FirmwareMode>(true, 2), Info::FirmwareInfo::FirmwareMode::Bootloader);
  EXPECT_EQ(fromProtocol<Info::FirmwareInfo::FirmwareMode>(true, 0), Info::FirmwareInfo::FirmwareMode::Application);
  EXPECT_EQ(fromProtocol<MD::EncoderPort>(true, 0), MD::EncoderPort::Disabled);
  EXPECT_EQ(fromProtocol<State::CommandLockState>(true, 2), State::CommandLockState::LockedBySender);
  EXPECT_EQ(fromProtocol<Mobile::ArQuality>(true, 0), Mobile::ArQuality::NotAvailable);
  EXPECT_EQ(fromBool<State::MStopState>(true, true), State::MStopState::Triggered);
  EXPECT_EQ(fromBool<IpAddressMode>(true, false), IpAddressMode::DHCP);
  EXPECT_EQ(fromBool<MD::EncoderInitializationType>(true, true), MD::EncoderInitializationType::Absolute);
  // A number its enum lacks (never stored by the reader) is no constant.
  EXPECT_EQ(fromProtocol<MD::HallOrder>(true, 9), MD::HallOrder::Unknown);
  EXPECT_EQ(fromProtocol<MD::HallOrder>(true, -1), MD::HallOrder::Unknown);
}

// Walks all constants of E and converts those with a protocol number there and back. Constants
// without one, such as ControlStrategy::NONE, are skipped, because toProtocol gives an empty
// optional for them.
template <enums::WithCounterpart E>
void expectCounterpartsRoundTrip() {
  for (const E e : enums::values<E>()) {
    if (const auto number = toProtocol(e)) {
      EXPECT_EQ(fromProtocol<E>(true, *number), e) << toString(e);
    }
  }
}

TEST(ModelEnumsTest, CounterpartsRoundTrip) {
  expectCounterpartsRoundTrip<ControlStrategy>();
  expectCounterpartsRoundTrip<PositionLimitStrategy>();
  expectCounterpartsRoundTrip<MD::EncoderCalibrationType>();
  expectCounterpartsRoundTrip<MD::EncoderPort>();
  expectCounterpartsRoundTrip<MD::MotorControlMode>();
  EXPECT_EQ(toProtocol(PositionLimitStrategy::Disabled), 3);
  EXPECT_EQ(toProtocol(MD::EncoderPort::Halls), 5);
}

TEST(ModelEnumsTest, LabelsKeepTheirExactText) {
  // The leading space is part of the label and pads the single digit to the width of "60".
  EXPECT_EQ(toString(MD::HallOffset::DEGREES_0), " 0\u00B0 deg");
  EXPECT_EQ(toString(MD::HallOffset::DEGREES_60), "60\u00B0 deg");
  EXPECT_EQ(toString(MD::EncoderType::SPI_AKSIM_2), "SPI AksIM-2");
  EXPECT_EQ(toString(MD::MotorControlMode::FOC), "Field Oriented Control");
  EXPECT_EQ(toString(MD::EncoderPort::Halls), "Hall Switches");
  EXPECT_EQ(enums::name(MD::EncoderPort::Halls), "Halls");
  EXPECT_EQ(enums::ordinal(MD::EncoderPort::PositionCommand), 7U);
}

TEST(ModelEnumsTest, ControlStrategyFromNumber) {
  // Values a little off a whole number still map: 2.00005 and 5.99995 are each 0.00005 away and
  // give 2 and 6, whereas 2.5 is refused.
  EXPECT_EQ(controlStrategyFromNumber(2.00005), ControlStrategy::STRATEGY_2);
  EXPECT_EQ(controlStrategyFromNumber(0.0), ControlStrategy::OFF);
  EXPECT_EQ(controlStrategyFromNumber(5.99995), ControlStrategy::DIRECT_FOC);
  const struct {
    // The messages also fix how the number is printed: a whole value keeps its ".0", 1.0e7 becomes
    // "1.0E7" and a NaN reads "NaN".
    double value;
    const char* text;
  } failing[] = {{2.5, "Input cannot be mapped to a valid control strategy: 2.5"},
                 {-1.0, "Input cannot be mapped to a valid control strategy: -1.0"},
                 {1.0e7, "Input cannot be mapped to a valid control strategy: 1.0E7"},
                 {std::nan(""), "Input cannot be mapped to a valid control strategy: NaN"}};
  for (const auto& c : failing) {
    try {
      controlStrategyFromNumber(c.value);
      // Reached if the call returns instead of throwing. It records the failure without leaving
      // the loop, so the remaining values are still tried.
      ADD_FAILURE() << c.text;
    } catch (const util::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), c.text);
    }
  }
}

TEST(ModelEnumsTest, CalibrationTargetsOfThePorts) {
  EXPECT_EQ(getCalibrationTarget(MD::EncoderPort::A1), 10);
  EXPECT_EQ(getCalibrationTarget(MD::EncoderPort::B2), 13);
  EXPECT_EQ(getCalibrationTarget(MD::EncoderPort::Halls), 3);
  // PositionCommand is a real port, but it has no calibration target, so it is refused with the
  // same message as the two constants that name no encoder.
  for (const auto port : {MD::EncoderPort::Unknown, MD::EncoderPort::Disabled, MD::EncoderPort::PositionCommand}) {
    try {
      getCalibrationTarget(port);
      ADD_FAILURE();
    } catch (const util::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), "Motor encoder must be one of: [a1,a2,b1,b2,halls]");
    }
  }
}

TEST(ModelEnumsTest, HashesDifferAcrossConstantsAndEnums) {
  EXPECT_NE(enums::hashCode(MD::HallOrder::ABC), enums::hashCode(MD::HallOrder::ACB));
  // Both constants are spelled ABC, so the hash has to take in the enum type as well as the name.
  EXPECT_NE(enums::hashCode(MD::HallOrder::ABC), enums::hashCode(MD::WindingOrder::ABC));
}

}  // namespace
}  // namespace vaxo::core::messages
