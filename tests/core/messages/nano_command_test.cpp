/*
 * Drives the setters of NanoCommand and checks the protocol message they fill in, along with the
 * position conversion behind them and the prepared poll requests. A setter marks the parts on the
 * path to its field as present, so the tests look at the presence flags as closely as at the
 * values. Most tests keep a reference into the root message and watch later setter calls through
 * it. Model doubles are narrowed to float on the way, which is why expected values are float
 * literals or slightly rounded doubles.
 */
#include "core/messages/nano/nano_command.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/messages/nano/nano_conversions.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "core/messages/nano/nano_poll_request.hpp"
#include "util/errors.hpp"
#include "view_test_support.hpp"

namespace vaxo::core::messages::nano {
namespace {

using testing::kNaN;
using testing::RootMessage;
using testing::sameDouble;
using protocol::protos::types::HighResPosition;

// One input and the message fields expected from it. Where hasRevolutions is false, revolutions is
// 0, since that is what the getter gives for an absent field.
struct PositionCase {
  double radians;
  bool hasRevolutions;
  std::int64_t revolutions;
  float offset;
};

// Radians to turns and offset, with the examples of the rule.
TEST(NanoConversionsTest, RadiansToHighResolution) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Turns are split off from five full turns on, that is from 10 pi = 31.4159: 31.4 stays a plain
  // offset, while 31.5 becomes 5 turns and 0.08407. The split truncates toward zero, so -40 gives
  // -6 turns and -2.3009, with both parts of the same sign. An infinity has no turns, and for
  // 1e300 the count saturates and the offset overflows to infinity.
  const PositionCase cases[] = {
      {10.0, false, 0, 10.0f},
      {31.4, false, 0, 31.4f},
      {31.5, true, 5, 0.08407346f},
      {40.0, true, 6, 2.300888f},
      {-40.0, true, -6, -2.300888f},
      {10 * 3.141592653589793, true, 5, 0.0f},
      {-kInf, false, 0, -std::numeric_limits<float>::infinity()},
      {1.0e300, true, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radians);
    HighResPosition p;
    // A leftover count shows that the conversion removes the field for small angles; if it merely
    // left the field alone, 77 would remain.
    p.setRevolutions(77);
    NanoConversions::convertDoubleToHighResPosition(p, c.radians);
    EXPECT_EQ(p.hasRevolutions(), c.hasRevolutions);
    EXPECT_EQ(p.getRevolutions(), c.revolutions);
    EXPECT_TRUE(p.hasOffset());
    EXPECT_EQ(p.getOffset(), c.offset);
  }
  // NaN stands outside the table because it compares unequal to itself, so the EXPECT_EQ on the
  // offset could not pass.
  HighResPosition nan;
  NanoConversions::convertDoubleToHighResPosition(nan, kNaN);
  EXPECT_FALSE(nan.hasRevolutions());
  EXPECT_TRUE(std::isnan(nan.getOffset()));

  HighResPosition there;
  NanoConversions::convertDoubleToHighResPosition(there, 40.0);
  // The offset was stored as a float, so 40.0 does not come back exactly: 6 turns are 37.69911184
  // and the stored offset is 2.30088806.
  EXPECT_EQ(NanoConversions::convertHighResToDoublePosition(there), 39.999999904600955);
  HighResPosition turnsOnly;
  // Turns without an offset do not make a position. The strict conversion throws, and
  // toRadiansOrNaN reports the same message as NaN.
  turnsOnly.setRevolutions(1);
  try {
    NanoConversions::convertHighResToDoublePosition(turnsOnly);
    ADD_FAILURE();
  } catch (const vaxo::util::IllegalArgumentError& error) {
    EXPECT_STREQ(error.what(), "missing offset in high res position");
  }
  EXPECT_TRUE(sameDouble(kNaN, NanoConversions::toRadiansOrNaN(turnsOnly)));
}

TEST(NanoCommandTest, ANewViewWritesNothing) {
  NanoCommand command;
  EXPECT_TRUE(command.getRootMessage().toByteArray().empty());
  std::byte buffer[16];
  // An empty message still makes a frame of two bytes, both zero.
  EXPECT_EQ(command.writeDelimitedTo(buffer, 0), 2);
  EXPECT_EQ(buffer[0], std::byte{0});
  EXPECT_EQ(buffer[1], std::byte{0});
}

TEST(NanoCommandTest, PositionSetPointsMarkTheirPath) {
  NanoCommand command;
  command.getActuator().setPosition(1.0);
  const RootMessage& root = command.getRootMessage();
  ASSERT_TRUE(root.hasCommand() && root.getCommand().hasActuatorCommand());
  // This reference stays bound to the live message, so the assertions after later setPosition
  // calls see the new values without fetching it again.
  const auto& ac = root.getCommand().getActuatorCommand();
  EXPECT_TRUE(ac.hasPosition());
  EXPECT_FALSE(ac.getPosition().hasRevolutions());
  EXPECT_EQ(ac.getPosition().getOffset(), 1.0f);
  // The set-point is written twice, as turns with offset and as a single legacy float, and both
  // copies have to follow each call.
  EXPECT_EQ(ac.getLegacyPosition(), 1.0f);
  EXPECT_FALSE(ac.hasVelocity());
  EXPECT_FALSE(root.getCommand().hasWrench() || root.getCommand().hasMotorDriverCommand());
  EXPECT_FALSE(root.hasSettings());

  command.getActuator().setPosition(-40.0);
  EXPECT_EQ(ac.getPosition().getRevolutions(), -6);
  EXPECT_EQ(ac.getPosition().getOffset(), -2.3008881f);
  EXPECT_EQ(ac.getLegacyPosition(), -40.0f);
  command.getActuator().setPosition(2.0);  // below five turns again
  // The -6 turns of the previous call must be gone. Left in place they would make 2.0 read as 2.0
  // - 37.699 = -35.699 radians.
  EXPECT_FALSE(ac.getPosition().hasRevolutions());
  EXPECT_EQ(ac.getPosition().getRevolutions(), 0);

  command.getActuator().setPosition(kNaN);
  EXPECT_TRUE(std::isnan(ac.getPosition().getOffset()));
  EXPECT_TRUE(std::isnan(ac.getLegacyPosition()));
}

TEST(NanoCommandTest, CurrentSetPointsAndLifetime) {
  NanoCommand command;
  command.getMotorDriver().setFocId(2.5);
  // Zero is a set-point like any other: the field must be marked present, not skipped as a
  // default.
  command.getMotorDriver().setFocIq(0);
  command.setLifetimeMs(1);
  const auto& c = command.getRootMessage().getCommand();
  EXPECT_TRUE(c.hasLifetimeMs());
  EXPECT_EQ(c.getLifetimeMs(), 1);
  const auto& md = c.getMotorDriverCommand();
  EXPECT_TRUE(md.hasFocId() && md.hasFocIq());
  EXPECT_EQ(md.getFocId(), 2.5f);
  EXPECT_EQ(md.getFocIq(), 0.0f);
  EXPECT_FALSE(md.hasFocVd() || md.hasInnerFocId());

  command.clear();
  EXPECT_TRUE(command.getRootMessage().toByteArray().empty());
  command.getMotorDriver().setFocIq(1e300);  // beyond the float range: an infinity, no failure
  EXPECT_TRUE(std::isinf(command.getRootMessage().getCommand().getMotorDriverCommand().getFocIq()));
}

TEST(NanoGainCommandTest, GainsStrategiesAndDOnError) {
  NanoCommand command;
  auto& gains = command.getGains();
  gains.setVelocityKi(0.5);
  const auto& actuator = command.getRootMessage().getSettings().getActuator();
  EXPECT_TRUE(command.getRootMessage().hasSettings() && command.getRootMessage().getSettings().hasActuator());
  EXPECT_TRUE(actuator.hasVelocityGains() && actuator.getVelocityGains().hasKi());
  EXPECT_EQ(actuator.getVelocityGains().getKi(), 0.5f);
  EXPECT_FALSE(actuator.hasPositionGains() || actuator.hasEffortGains());

  gains.setPositionKp(kNaN);
  EXPECT_TRUE(actuator.getPositionGains().hasKp() && std::isnan(actuator.getPositionGains().getKp()));

  gains.setEffortDOnError(1.0);
  EXPECT_TRUE(actuator.getEffortGains().getDOnError());
  // The double stands for a three-way switch: NaN removes the flag, zero of either sign means
  // false, and other values, infinity included, mean true. Removing the flag leaves the
  // surrounding gains part present.
  gains.setEffortDOnError(kNaN);
  EXPECT_FALSE(actuator.getEffortGains().hasDOnError());
  EXPECT_FALSE(actuator.getEffortGains().getDOnError());
  EXPECT_TRUE(actuator.hasEffortGains());
  for (const double value : {-0.0, 0.0}) {
    gains.setPositionDOnError(value);
    EXPECT_FALSE(actuator.getPositionGains().getDOnError());
  }
  for (const double value : {-2.0, std::numeric_limits<double>::infinity()}) {
    gains.setPositionDOnError(value);
    EXPECT_TRUE(actuator.getPositionGains().getDOnError());
  }

  gains.setControlStrategy(ControlStrategy::DIRECT_FOC);
  EXPECT_EQ(actuator.getStrategy(), 6);
  // NONE does not clear the field: the strategy 6 set before stays in the message. This differs
  // from the NaN given to setEffortDOnError, which removes its field.
  gains.setControlStrategy(ControlStrategy::NONE);
  EXPECT_TRUE(actuator.hasStrategy());
  EXPECT_EQ(actuator.getStrategy(), 6);
  gains.setMotionStopStrategy(MotionStopStrategy::MotorHold);
  EXPECT_EQ(actuator.getMotionStopStrategy(), 2);
  gains.setMotionStopStrategy(MotionStopStrategy::None);
  EXPECT_EQ(actuator.getMotionStopStrategy(), 2);
  // The cast makes a value that has no constant. It is refused with an exception instead of being
  // written as a number.
  EXPECT_THROW(gains.setMotionStopStrategy(static_cast<MotionStopStrategy>(9)), vaxo::util::IllegalArgumentError);
}

TEST(NanoGainCommandTest, NoneStrategyStillMarksTheActuatorSettings) {
  NanoCommand command;
  command.getGains().setMotionStopStrategy(MotionStopStrategy::None);
  const RootMessage& root = command.getRootMessage();
  EXPECT_TRUE(root.hasSettings() && root.getSettings().hasActuator());
  EXPECT_FALSE(root.getSettings().getActuator().hasMotionStopStrategy());
  // A settings part holding an empty actuator part: 0xA2 0x01 <len 2> 0x1A 0x00.
  const auto bytes = root.toByteArray();
  // 0xA2 0x01 is the varint 162, field 20 with wire type 2, followed by length 2. Inside, 0x1A is
  // 26, field 3 with wire type 2, and its length is 0.
  EXPECT_EQ(bytes, (std::vector<std::byte>{std::byte{0xA2}, std::byte{0x01}, std::byte{0x02}, std::byte{0x1A},
                                           std::byte{0x00}}));
}

TEST(NanoSafetyLimitsCommandTest, LimitsJoinTheSettingsAlreadyThere) {
  RootMessage outgoing;
  outgoing.getMutableSettings().getMutableName().setName("keep");
  // The command writes straight into the message it is given, so the name already set there must
  // survive and the limits appear in outgoing itself.
  NanoCommand command(outgoing);
  command.getSafetyLimits().setMinPositionLimit(31.5);
  command.getSafetyLimits().setMaxPositionLimit(1.0);
  const auto& actuator = outgoing.getSettings().getActuator();
  EXPECT_EQ(outgoing.getSettings().getName().getName().getString(), "keep");
  EXPECT_EQ(actuator.getMinPosition().getRevolutions(), 5);
  EXPECT_EQ(actuator.getMinPosition().getOffset(), 0.08407346f);
  EXPECT_FALSE(actuator.getMaxPosition().hasRevolutions());
  EXPECT_EQ(actuator.getMaxPosition().getOffset(), 1.0f);
  EXPECT_FALSE(outgoing.hasCommand());
}

TEST(NanoCommandTest, LedWrenchAndPins) {
  NanoCommand command;
  command.getLed().setColor(255, 0, 16);
  command.getWrench().setForce(1.0, 2.0, 3.0);
  // The value picks the field: the whole number 5.0 is stored as an integer, while 0.5 goes into
  // the float field. The other of the two stays unset.
  command.getIoBoard().getBankC().setPin(2, 5.0);
  command.getIoBoard().getBankC().setPin(3, 0.5);
  command.getIoBoard().getBankF().setPinLabel(8, "valve");
  command.getIoBoard().getBankA().setPin(9, 1.0);  // no such pin: nothing
  const RootMessage& root = command.getRootMessage();
  EXPECT_EQ(root.getCommand().getLed().getR(), 255U);
  EXPECT_FALSE(root.getCommand().getLed().hasA());
  EXPECT_EQ(root.getCommand().getWrench().getForce().getZ(), 3.0f);
  const auto& c = root.getCommand().getIoCommand().getC();
  EXPECT_TRUE(c.getPin2().hasIntValue() && !c.getPin2().hasFloatValue());
  EXPECT_EQ(c.getPin2().getIntValue(), 5);
  EXPECT_TRUE(c.getPin3().hasFloatValue() && !c.getPin3().hasIntValue());
  // The refused pin 9 must not even mark bank A as present.
  EXPECT_FALSE(root.getCommand().getIoCommand().hasA());
  // Pin values travel in the command part but pin labels in the settings part, so one bank object
  // writes to both.
  EXPECT_EQ(root.getSettings().getIoConfig().getF().getPin8Label().getString(), "valve");
}

TEST(NanoPollRequestTest, TheTwoProfilesDifferInTheMotorDriverRequests) {
  NanoPollRequest fresh;
  EXPECT_TRUE(fresh.message.toByteArray().empty());
  std::byte buffer[64];
  EXPECT_EQ(fresh.encoder.writeDelimitedTo(buffer, 64, 0, fresh.message), 2);
  NanoPollRequest broadcast;
  broadcast.requestInfo();
  NanoPollRequest full;
  full.requestFullInfo();
  const RootMessage& b = broadcast.message;
  EXPECT_TRUE(b.getRequestHardwareInfo() && b.getRequestFirmwareInfo() && b.getRequestSettings() &&
              b.getRequestCommand() && b.getRequestFeedback() && b.getRequestModuleState());
  EXPECT_EQ(b.getRequestEthernetInfo(), 1);
  EXPECT_FALSE(b.hasRequestMotorDriverSettings() || b.hasRequestEncoderSettings());
  // Built from the broadcast request plus two flags, so the comparison also fails if the full
  // request differs in anything else.
  RootMessage expected;
  expected.copyFrom(b);
  expected.setRequestMotorDriverSettings(true).setRequestEncoderSettings(true);
  EXPECT_TRUE(full.message.equals(expected));
  // The lookup's request as a frame to all devices behind an endpoint.
  const std::int32_t size = broadcast.encoder.writeDelimitedTo(buffer, 64, 16383, b);
  NanoInfo view;
  // The view gets just the bytes that were written; the rest of the buffer is uninitialised.
  ASSERT_TRUE(view.parseFrom(1, std::span(buffer).first(static_cast<std::size_t>(size))));
  EXPECT_TRUE(view.getRootMessage().equals(b));
}

}  // namespace
}  // namespace vaxo::core::messages::nano
