/*
 * Hands requests straight to the handlers of a simulated module and checks what they answer and
 * what they keep. Most tests send a command first and read the result with a second request, so
 * the state under test lives in the handler or device between the two calls. Tests on a whole
 * device also show how its handlers act on one message. Command lifetimes are measured with a
 * clock that is shared by the tests and moved by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "core/device/handlers/imitation_actuator_handler.hpp"
#include "core/device/handlers/imitation_debug_handler.hpp"
#include "core/device/handlers/imitation_io_board_handler.hpp"
#include "core/device/handlers/message_source.hpp"
#include "core/device/imitation_device.hpp"
#include "device_test_support.hpp"
#include "protocol/io_pins.hpp"
#include "protocol/position_conversion.hpp"
#include "util/errors.hpp"

namespace vaxo::core::device::handlers {
namespace {

using device::testing::kLoopbackModule;
using device::testing::RootMessage;
using device::testing::sourceFor;
using protocol::protos::control::PinValue;

// A wall clock the test moves by hand.
std::int64_t fakeNow = 1'700'000'000'000'000;
// Counts microseconds and stands still between changes of fakeNow, so a command and the request
// after it happen at the same instant unless a test adds time.
std::int64_t fakeClock() { return fakeNow; }

RootMessage feedbackRequest() {
  RootMessage request;
  request.setRequestFeedback(true);
  return request;
}

RootMessage commandRequest() {
  RootMessage request;
  request.setRequestCommand(true);
  return request;
}

// Starts with an empty response, so whatever it returns was filled in by this one call. The
// handler's own result is dropped; tests that need it call handleMessage themselves.
RootMessage ask(MessageHandler& handler, const RootMessage& request) {
  RootMessage response;
  handler.handleMessage(sourceFor(0), request, response);
  return response;
}

// Feedback describes a module lying still: the identity quaternion, no rotation, and gravity alone
// on the z axis. Values that were not commanded are reported as 0, except the debug values, which
// are present but NaN.
TEST(ImitationHandlersTest, FreshModuleReportsRestingFeedback) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  const RootMessage reply = ask(*device, feedbackRequest());
  const auto& feedback = reply.getFeedback();
  const auto& actuator = feedback.getActuatorFeedback();
  ASSERT_TRUE(actuator.hasPosition());
  EXPECT_FALSE(actuator.getPosition().hasRevolutions());
  EXPECT_EQ(actuator.getPosition().getOffset(), 0.0F);
  EXPECT_EQ(actuator.getLegacyPosition(), 0.0F);
  EXPECT_EQ(actuator.getVelocity(), 0.0F);
  EXPECT_EQ(actuator.getEffort(), 0.0F);
  const auto& q = feedback.getOrientation();
  EXPECT_EQ(q.getW(), 1.0F);
  EXPECT_EQ(q.getX() + q.getY() + q.getZ(), 0.0F);
  EXPECT_EQ(feedback.getGyro().getX() + feedback.getGyro().getY() + feedback.getGyro().getZ(), 0.0F);
  EXPECT_EQ(feedback.getAccel().getX(), 0.0F);
  EXPECT_EQ(feedback.getAccel().getY(), 0.0F);
  EXPECT_EQ(feedback.getAccel().getZ(), 9.81F);
  for (int pin = 0; pin < protocol::kPinCount; ++pin) {
    // A pin number splits into a bank and a place within it, eight pins to a bank: pin 13 is place
    // 5 of bank 1.
    const PinValue& value = protocol::getPin(protocol::getBank(feedback.getIoFeedback(), pin / 8), pin % 8);
    ASSERT_TRUE(value.hasIntValue()) << protocol::pinName(pin);
    EXPECT_EQ(value.getIntValue(), 0);
    EXPECT_FALSE(value.hasFloatValue());
  }
  ASSERT_TRUE(reply.getDebug().hasDebug9());
  EXPECT_TRUE(std::isnan(reply.getDebug().getDebug1()) && std::isnan(reply.getDebug().getDebug9()));
}

// A missing command is sent as a present field holding NaN, not left out. The presence checks
// therefore come first; reading alone would not show that the field was really set.
TEST(ImitationHandlersTest, FreshModuleReportsNaNCommands) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  const RootMessage reply = ask(*device, commandRequest());
  const auto& command = reply.getCommand().getActuatorCommand();
  ASSERT_TRUE(command.hasPosition() && command.hasLegacyPosition() && command.hasVelocity() && command.hasEffort());
  EXPECT_TRUE(std::isnan(command.getPosition().getOffset()));
  EXPECT_TRUE(std::isnan(command.getLegacyPosition()));
  EXPECT_TRUE(std::isnan(command.getVelocity()) && std::isnan(command.getEffort()));
  const auto& driver = reply.getCommand().getMotorDriverCommand();
  ASSERT_TRUE(driver.hasFocId() && driver.hasFocIq());
  EXPECT_TRUE(std::isnan(driver.getFocId()) && std::isnan(driver.getFocIq()));
}

TEST(ImitationHandlersTest, FeedbackFollowsTheCommandedValues) {
  ImitationActuatorHandler handler(&fakeClock);
  RootMessage velocity;
  velocity.getMutableCommand().getMutableActuatorCommand().setVelocity(2);
  RootMessage none;
  // The message carries a command but asks for nothing, so the handler reports that there is no
  // reply to send.
  EXPECT_FALSE(handler.handleMessage(sourceFor(0), velocity, none));
  RootMessage reply = ask(handler, feedbackRequest());
  EXPECT_EQ(reply.getFeedback().getActuatorFeedback().getVelocity(), 2.0F);
  EXPECT_EQ(reply.getFeedback().getActuatorFeedback().getLegacyPosition(), 0.0F);

  // 1 turn plus 10 - 2*pi: 10 radians, below five turns sent as offset alone.
  RootMessage position;
  position.getMutableCommand().getMutableActuatorCommand().getMutablePosition().setRevolutions(1).setOffset(
      static_cast<float>(10 - protocol::kTwoPi));
  ask(handler, position);
  reply = ask(handler, feedbackRequest());
  const auto& actuator = reply.getFeedback().getActuatorFeedback();
  // The position is put together from a turn and an offset already rounded to float, so the sum
  // may miss 10 by a rounding step. EXPECT_FLOAT_EQ allows for that.
  EXPECT_FLOAT_EQ(actuator.getLegacyPosition(), 10.0F);
  EXPECT_FALSE(actuator.getPosition().hasRevolutions());
  EXPECT_FLOAT_EQ(actuator.getPosition().getOffset(), 10.0F);
  // The position command did not mention velocity, so the 2 from the earlier command must still be
  // there.
  EXPECT_EQ(actuator.getVelocity(), 2.0F);

  // A legacy position is taken when there is no high-resolution one.
  RootMessage legacy;
  legacy.getMutableCommand().getMutableActuatorCommand().setLegacyPosition(-1.5F);
  ask(handler, legacy);
  EXPECT_EQ(ask(handler, feedbackRequest()).getFeedback().getActuatorFeedback().getLegacyPosition(), -1.5F);
}

// One command, the time that passes after it, and whether it has expired by then. The lifetime is
// in milliseconds but the wait in microseconds: a lifetime of 100 ends after 100,000 of the
// latter.
struct LifetimeCase {
  bool hasLifetime;
  std::int32_t lifetimeMs;
  std::int64_t laterMicros;
  bool expired;
};


// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// LifetimeCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LifetimeCase& c, std::ostream* os) {
  if (c.hasLifetime) {
    *os << "lifetime " << c.lifetimeMs << " ms";
  } else {
    *os << "no lifetime";
  }
  *os << ", " << c.laterMicros << " us later -> " << (c.expired ? "expired" : "live");
}
class LifetimeTest : public ::testing::TestWithParam<LifetimeCase> {};

// Expiry turns the commanded values to NaN together, while the feedback keeps the last position.
// The two requests at the end therefore see different states of one handler.
TEST_P(LifetimeTest, CommandsExpireOnlyWithinTheLifetimeRange) {
  const LifetimeCase c = GetParam();
  ImitationActuatorHandler handler(&fakeClock);
  RootMessage command;
  auto& part = command.getMutableCommand();
  part.getMutableActuatorCommand().setLegacyPosition(3).setVelocity(1).setEffort(0.5F);
  if (c.hasLifetime) part.setLifetimeMs(c.lifetimeMs);
  ask(handler, command);
  // The clock moves on for the following cases too. That does no harm, because each case measures
  // from the moment of its own command.
  fakeNow += c.laterMicros;
  const RootMessage reply = ask(handler, commandRequest());
  const auto& commanded = reply.getCommand().getActuatorCommand();
  EXPECT_EQ(std::isnan(commanded.getLegacyPosition()), c.expired);
  EXPECT_EQ(std::isnan(commanded.getVelocity()), c.expired);
  EXPECT_EQ(std::isnan(commanded.getEffort()), c.expired);
  // The reported values stay where the command left them.
  EXPECT_EQ(ask(handler, feedbackRequest()).getFeedback().getActuatorFeedback().getLegacyPosition(), 3.0F);
}

// Covers both edges of the range: 5000 ms is still honoured and has run out one microsecond later,
// while 5001, 0, -1 and an absent lifetime leave the command in force even after a million
// seconds.
INSTANTIATE_TEST_SUITE_P(Lifetimes, LifetimeTest,
                         ::testing::Values(LifetimeCase{true, 100, 200'000, true},
                                           LifetimeCase{true, 100, 50'000, false},
                                           LifetimeCase{true, 5000, 5'000'001, true},
                                           LifetimeCase{true, 0, 1'000'000'000'000, false},
                                           LifetimeCase{true, 5001, 1'000'000'000'000, false},
                                           LifetimeCase{true, -1, 1'000'000'000'000, false},
                                           LifetimeCase{false, 0, 1'000'000'000'000, false}));

TEST(ImitationHandlersTest, LifetimeNearTheEndOfTimeSaturates) {
  const std::int64_t saved = fakeNow;
  // Only 10 microseconds are left before the largest value, but the lifetime adds 100,000. A
  // wrapped sum would be negative and make the command look long expired; it has to count as live.
  fakeNow = std::numeric_limits<std::int64_t>::max() - 10;
  ImitationActuatorHandler handler(&fakeClock);
  RootMessage command;
  command.getMutableCommand().setLifetimeMs(100).getMutableActuatorCommand().setVelocity(1);
  ask(handler, command);
  EXPECT_EQ(ask(handler, commandRequest()).getCommand().getActuatorCommand().getVelocity(), 1.0F);
  // Put back for the tests that follow: adding their waiting time this close to the maximum would
  // overflow.
  fakeNow = saved;
}

// The request mixes a faulty position with a good velocity and a good debug value. Either of those
// showing up afterwards would mean that part of a refused message had been applied.
TEST(ImitationHandlersTest, PositionWithoutOffsetFailsBeforeAnythingApplies) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  RootMessage request;
  auto& actuator = request.getMutableCommand().getMutableActuatorCommand();
  actuator.getMutablePosition().setRevolutions(2);
  actuator.setVelocity(4);
  request.getMutableDebug().setDebug1(1);
  request.setRequestFeedback(true);
  RootMessage response;
  try {
    device->handleMessage(sourceFor(0), request, response);
    FAIL() << "no failure";
  } catch (const util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "missing offset in high res position");
  }
  // A fresh request to the same device reads what the failed one left behind: velocity still at
  // its resting 0.
  const RootMessage reply = ask(*device, feedbackRequest());
  EXPECT_EQ(reply.getFeedback().getActuatorFeedback().getVelocity(), 0.0F);
  // The debug handler after the actuator handler did not run.
  EXPECT_TRUE(std::isnan(reply.getDebug().getDebug1()));
}

// One command to one pin and the feedback expected for it. Bank and pin count from 0 while printed
// names count from 1, so bank 1 with pin 2 is b3. The two flags are separate because a command may
// carry both values or neither.
struct PinCase {
  int bank;
  int pin;
  bool hasInt;
  std::int64_t intValue;
  bool hasFloat;
  float floatValue;
  // What feedback reports.
  bool reportsInt;
  std::int64_t reportedInt;
  double reportedFloat;  // NaN compared as NaN
};


void PrintTo(const PinCase& c, std::ostream* os) {
  *os << "bank " << c.bank << " pin " << c.pin;
  if (c.hasInt) *os << " int " << c.intValue;
  if (c.hasFloat) *os << " float " << c.floatValue;
  if (!c.hasInt && !c.hasFloat) *os << " unset";
  *os << " -> ";
  if (c.reportsInt) {
    *os << "int " << c.reportedInt;
  } else {
    *os << "float " << c.reportedFloat;
  }
}
class PinTest : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinTest, CommandedPinsComeBackAsBoardsReportThem) {
  const PinCase c = GetParam();
  ImitationIoBoardHandler handler;
  RootMessage command;
  auto& bank = protocol::getMutableBank(command.getMutableCommand().getMutableIoCommand(), c.bank);
  auto& pin = protocol::getMutablePin(bank, c.pin);
  if (c.hasInt) pin.setIntValue(c.intValue);
  if (c.hasFloat) pin.setFloatValue(c.floatValue);
  ask(handler, command);
  const RootMessage reply = ask(handler, feedbackRequest());
  const auto& io = reply.getFeedback().getIoFeedback();
  // Goes over the other pins as well: a command to one pin must leave them at the integer 0 they
  // started with.
  for (int b = 0; b < protocol::kPinBankCount; ++b) {
    for (int p = 0; p < protocol::kPinsPerBank; ++p) {
      const PinValue& value = protocol::getPin(protocol::getBank(io, b), p);
      if (b != c.bank || p != c.pin) {
        EXPECT_TRUE(value.hasIntValue() && value.getIntValue() == 0) << protocol::pinName(b * 8 + p);
        continue;
      }
      // A pin reports exactly one kind of value, so the float must be absent when the integer is
      // there and the other way round.
      EXPECT_EQ(value.hasIntValue(), c.reportsInt);
      EXPECT_EQ(value.hasFloatValue(), !c.reportsInt);
      if (c.reportsInt) {
        EXPECT_EQ(value.getIntValue(), c.reportedInt);
      } else if (std::isnan(c.reportedFloat)) {
        EXPECT_TRUE(std::isnan(value.getFloatValue()));
      } else {
        // The expected value is a double and has to be rounded to float first: 1e30 is not the
        // same number in the two types, and an exact comparison would fail.
        EXPECT_EQ(value.getFloatValue(), static_cast<float>(c.reportedFloat));
      }
    }
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Pins, PinTest,
    ::testing::Values(PinCase{1, 2, true, 7, false, 0, true, 7, 0},           // b3 int 7
                      PinCase{1, 3, false, 0, true, 0.5F, false, 0, 0.5},     // b4 float 0.5
                      PinCase{2, 0, false, 0, true, 2.0F, true, 2, 0},        // a whole float reads as int
                      PinCase{0, 4, false, 0, false, 0, false, 0, kNaN},      // neither value: NaN
                      PinCase{5, 5, true, -9, true, 1.5F, true, -9, 0},       // int wins over float
                      PinCase{3, 6, false, 0, true, 1e30F, false, 0, 1e30},   // beyond int64 stays a float
                      PinCase{4, 7, true, INT64_MIN, false, 0, true, INT64_MIN, 0}));

// Sends one pin per command, so the values must add up over three messages: 6, 7 and 8 on pins 5
// to 7. A handler that replaced the whole bank would end with the last one alone.
TEST(ImitationHandlersTest, HighPinsUpdateOnlyTheirOwnValues) {
  ImitationIoBoardHandler handler;
  for (int pin : {5, 6, 7}) {
    RootMessage command;
    auto& bank = protocol::getMutableBank(command.getMutableCommand().getMutableIoCommand(), 0);
    protocol::getMutablePin(bank, pin).setIntValue(pin + 1);
    ask(handler, command);
  }
  const RootMessage reply = ask(handler, feedbackRequest());
  const auto& a = protocol::getBank(reply.getFeedback().getIoFeedback(), 0);
  for (int pin = 0; pin < 8; ++pin) EXPECT_EQ(protocol::getPin(a, pin).getIntValue(), pin >= 5 ? pin + 1 : 0);
}

// Debug values are replaced as a set, unlike pins and actuator values, which keep what a command
// leaves out. The second message names only value 2, so 1 and 9 go back to NaN.
TEST(ImitationHandlersTest, DebugPartReplacesAllNineValues) {
  ImitationDebugHandler handler;
  RootMessage first;
  first.getMutableDebug().setDebug1(1).setDebug9(9);
  ask(handler, first);
  RootMessage second;
  second.getMutableDebug().setDebug2(5);
  ask(handler, second);
  const RootMessage reply = ask(handler, feedbackRequest());
  const auto& debug = reply.getDebug();
  EXPECT_EQ(debug.getDebug2(), 5.0F);
  for (float v : {debug.getDebug1(), debug.getDebug3(), debug.getDebug4(), debug.getDebug5(), debug.getDebug6(),
                  debug.getDebug7(), debug.getDebug8(), debug.getDebug9()}) {
    EXPECT_TRUE(std::isnan(v));
  }
}

TEST(ImitationHandlersTest, FamilyAloneKeepsTheName) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  device->setName("J1");
  RootMessage request;
  request.getMutableSettings().getMutableName().setFamily("Leg");
  RootMessage ignored;
  // Changing a setting is not a request for one, so nothing is answered here; the separate
  // settings request below reads the result.
  EXPECT_FALSE(device->handleMessage(sourceFor(0), request, ignored));
  RootMessage settings;
  settings.setRequestSettings(true);
  const RootMessage reply = ask(*device, settings);
  const auto& name = reply.getSettings().getName();
  EXPECT_EQ(name.getName().toString(), "J1");
  EXPECT_EQ(name.getFamily().toString(), "Leg");
}

TEST(ImitationHandlersTest, EveryEthernetRequestButNoneIsAnswered) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  // 0 stands for no request. 7 is there to show that a number outside the small ones is answered
  // as well.
  for (const std::int32_t kind : {0, 1, 2, 7}) {
    RootMessage request;
    request.setRequestEthernetInfo(kind);
    const RootMessage reply = ask(*device, request);
    EXPECT_EQ(reply.hasEthernetInfo(), kind != 0) << kind;
    if (kind != 0) {
      // The answer must match what the device's database holds, so the information has a single
      // source.
      EXPECT_TRUE(reply.getEthernetInfo().equals(device->getDatabase().getMessage().getEthernetInfo()));
    }
  }
  RootMessage hardware;
  hardware.setRequestHardwareInfo(true);
  EXPECT_TRUE(ask(*device, hardware).getHardwareInfo().equals(device->getDatabase().getMessage().getHardwareInfo()));
}

TEST(ImitationHandlersTest, HardwareInfoFromARequestIsIgnoredInApplicationMode) {
  const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  // auto takes a copy. With a reference the final check would compare the database with itself and
  // could not fail.
  const auto before = device->getDatabase().getMessage().getHardwareInfo();
  RootMessage request;
  request.getMutableHardwareInfo().setSerialNumber("X-1");
  ask(*device, request);
  EXPECT_TRUE(device->getDatabase().getMessage().getHardwareInfo().equals(before));
}

// Two sources are equal when their parts are, receive time and response method included, and equal
// sources must have equal hashes to work as keys in hashed containers.
TEST(MessageSourceTest, ValueSemanticsAndText) {
  device::testing::RecordingResponse response;
  const util::SocketAddress remote(util::IpAddress::v4(0x0A000005), 40001);
  const BasicMessageSource a(MessageSource::Protocol::UDP, remote, 7, std::nullopt, 2, 99, &response);
  BasicMessageSource b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<BasicMessageSource>{}(a), std::hash<BasicMessageSource>{}(b));
  b.setRxTimestamp(100);
  EXPECT_NE(a, b);
  // Brings the receive time back to 99, so the response method is the only difference left for the
  // next check.
  b.setRxTimestamp(99).setOnResponse(nullptr);
  EXPECT_NE(a, b);  // the response method counts by identity
  const std::string text = a.toString();
  // The text is compared only up to onResponse=, which leaves open how the response object itself
  // is printed.
  EXPECT_EQ(text.rfind("BasicMessageSource(protocol=UDP, remoteAddress=10.0.0.5:40001, remoteSubAddress=7, "
                       "localAddress=null, localSubAddress=2, rxTimestamp=99, onResponse=",
                       0),
            0U)
      << text;
  // Stops the test if the size is wrong, because the next line reads index 1.
  ASSERT_EQ(MessageSource::protocolValues().size(), 2U);
  EXPECT_EQ(MessageSource::protocolValues()[1], MessageSource::Protocol::TCP);
  // A source without a response method answers an attempt to reply with UnsupportedOperationError,
  // so callers get an exception instead of a null pointer.
  EXPECT_THROW(BasicMessageSource().onResponse().sendResponse(0, RootMessage()), util::UnsupportedOperationError);
}

}  // namespace
}  // namespace vaxo::core::device::handlers
