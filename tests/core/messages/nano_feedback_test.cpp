/*
 * Builds protocol messages, frames them as datagrams, parses them with NanoInfo and checks what
 * the feedback getters return. The first half goes through the views hanging off NanoInfo
 * (actuator, motor driver, states, pins, GPS, mobile, LED and debug), where an absent number
 * mostly reads as NaN and an absent state as Unknown. The second half tests the view itself: its
 * defaults, rejected input, sender identity, echo fields and cached texts. A view may be parsed
 * into repeatedly, so several tests reuse one to show which state is replaced by a new datagram
 * and which, such as the record of warnings already printed, is kept.
 */
#include "core/messages/nano/nano_feedback.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "core/messages/nano/nano_info.hpp"
#include "view_test_support.hpp"

namespace vaxo::core::messages::nano {
namespace {

using testing::frame;
using testing::kNaN;
using testing::RootMessage;
using testing::sameDouble;
using AF = Generated::ActuatorFeedback;
using MDF = Generated::MotorDriverFeedback;
using State = ActuatorStateFeedback;
using ModuleState = protocol::protos::core::ModuleState;

// Decodes the datagram into a fresh owning view; the view must accept it.
class Decoded {
 public:
  // Both members are initialised before the body runs, so the bytes are ready when the view parses
  // them. The check is an EXPECT because googletest's ASSERT macros return from the function and
  // cannot be used in a constructor; after a rejected datagram the test therefore carries on.
  explicit Decoded(const std::function<void(RootMessage&)>& fill) : bytes_(frame(fill)) {
    EXPECT_TRUE(view.parseFrom(1234, bytes_));
  }
  NanoInfo view;

 private:
  std::vector<std::byte> bytes_;
};

// Pointers to the getters that must read NaN when their field is absent. A getter added to the
// view is covered by the absence test once it is listed here.
constexpr double (AF::*kActuatorValues[])() const = {
    &AF::getAccelerometerX, &AF::getAccelerometerY, &AF::getAccelerometerZ, &AF::getActuatorTemperature,
    &AF::getAmbientTemperature, &AF::getDeflection, &AF::getDeflectionVelocity, &AF::getEffort,
    &AF::getEffortCommand, &AF::getForceX, &AF::getForceXCommand, &AF::getForceY, &AF::getForceYCommand,
    &AF::getForceZ, &AF::getForceZCommand, &AF::getGyroX, &AF::getGyroY, &AF::getGyroZ,
    &AF::getInnerEffortCommand, &AF::getMagnetometerX, &AF::getMagnetometerY, &AF::getMagnetometerZ,
    &AF::getMotorCurrent, &AF::getMotorPosition, &AF::getMotorTemperature, &AF::getMotorVelocity,
    &AF::getOrientationW, &AF::getOrientationX, &AF::getOrientationY, &AF::getOrientationZ, &AF::getPosition,
    &AF::getPositionCommand, &AF::getPressure, &AF::getProcessorTemperature, &AF::getPwmCommand, &AF::getTorqueX,
    &AF::getTorqueXCommand, &AF::getTorqueY, &AF::getTorqueYCommand, &AF::getTorqueZ, &AF::getTorqueZCommand,
    &AF::getVelocity, &AF::getVelocityCommand, &AF::getVoltage, &AF::getWindingCurrent,
    &AF::getWindingTemperature};
// Set-point flags, which let a caller tell whether a command was present without testing the value
// for NaN.
constexpr bool (AF::*kActuatorFlags[])() const = {
    &AF::hasEffortCommand,   &AF::hasForceXCommand,  &AF::hasForceYCommand,  &AF::hasForceZCommand,
    &AF::hasInnerEffortCommand, &AF::hasPositionCommand, &AF::hasPwmCommand, &AF::hasTorqueXCommand,
    &AF::hasTorqueYCommand,  &AF::hasTorqueZCommand, &AF::hasVelocityCommand};

TEST(NanoActuatorFeedbackTest, ADatagramWithoutActuatorPartsReadsNaNAndNoFlags) {
  // The sender id makes the datagram non-empty while leaving out both the feedback and the command
  // part, so the getters have to cope with missing parents and not just missing leaves.
  Decoded d([](RootMessage& root) { root.setSenderId(5); });
  const AF& actuator = d.view.getActuator();
  for (const auto get : kActuatorValues) EXPECT_TRUE(sameDouble(kNaN, (actuator.*get)()));
  for (const auto has : kActuatorFlags) EXPECT_FALSE((actuator.*has)());
}

// A getter and the double it must return; kNaN as the expected value means the field has to read
// as absent.
struct ActuatorRead {
  double (AF::*get)() const;
  double expected;
};
struct ActuatorFlag {
  bool (AF::*has)() const;
  bool expected;
};
// One datagram and the getters to check on it. The name goes into the failure trace, and an empty
// flags list simply checks no flags.
struct ActuatorCase {
  const char* name;
  std::function<void(RootMessage&)> fill;
  std::vector<ActuatorRead> reads;
  std::vector<ActuatorFlag> flags;
};

const ActuatorCase kActuatorCases[] = {
    {"floats widen exactly",
     [](RootMessage& r) {
       auto& f = r.getMutableFeedback();
       // 0.1f has no exact binary form, so widened to double it reads 0.10000000149011612. The
       // getter must hand on that value and not round it back to 0.1.
       f.setVoltage(24.5f).setAmbientTemperature(0.1f);
       f.getMutableAccel().setX(-9.8f);
       f.getMutableOrientation().setW(1.0f);
       f.getMutableExtended().setPressure(101.25f);
       // Negative zero is used here and for the velocity because it counts as a value that was
       // sent, not as an absent field.
       f.getMutableWrench().getMutableTorque().setZ(-0.0f);
       f.getMutableActuatorFeedback().setVelocity(-0.0f).setWindingCurrent(3.5f);
     },
     {{&AF::getVoltage, 24.5},
      {&AF::getAmbientTemperature, 0.10000000149011612},
      {&AF::getAccelerometerX, static_cast<double>(-9.8f)},
      {&AF::getAccelerometerY, kNaN},
      {&AF::getOrientationW, 1.0},
      {&AF::getPressure, 101.25},
      {&AF::getTorqueZ, -0.0},
      {&AF::getVelocity, -0.0},
      {&AF::getWindingCurrent, 3.5},
      {&AF::getEffort, kNaN}},
     {}},
    {"turns and offset",
     [](RootMessage& r) {
       // Two turns are 12.566370614359172 radians; the offset of 0.5 is added to them.
       r.getMutableFeedback().getMutableActuatorFeedback().getMutablePosition().setRevolutions(2).setOffset(0.5f);
     },
     {{&AF::getPosition, 13.066370614359172}},
     {}},
    {"negative turns",
     [](RootMessage& r) {
       // The offset is added with its own sign, also for negative turns: -6.283185307179586 + 0.25
       // = -6.033185307179586.
       r.getMutableFeedback().getMutableActuatorFeedback().getMutablePosition().setRevolutions(-1).setOffset(0.25f);
     },
     {{&AF::getPosition, -6.033185307179586}},
     {}},
    {"offset alone",
     [](RootMessage& r) { r.getMutableFeedback().getMutableActuatorFeedback().getMutablePosition().setOffset(0.5f); },
     {{&AF::getPosition, 0.5}},
     {}},
    {"position without offset falls back to the legacy copy",
     [](RootMessage& r) {
       auto& a = r.getMutableFeedback().getMutableActuatorFeedback();
       // Turns without an offset are not used on their own: the 3 turns are dropped and the legacy
       // float gives the position. With no legacy float either, the next case expects NaN.
       a.getMutablePosition().setRevolutions(3);
       a.setLegacyPosition(1.5f);
     },
     {{&AF::getPosition, 1.5}},
     {}},
    {"position without offset or legacy copy",
     [](RootMessage& r) { r.getMutableFeedback().getMutableActuatorFeedback().getMutablePosition().setRevolutions(3); },
     {{&AF::getPosition, kNaN}},
     {}},
    {"legacy position only",
     [](RootMessage& r) { r.getMutableFeedback().getMutableActuatorFeedback().setLegacyPosition(1.5f); },
     {{&AF::getPosition, 1.5}, {&AF::getMotorPosition, kNaN}},
     {}},
    {"motor position",
     [](RootMessage& r) {
       // These are the turns and offset that 40.0 radians are stored as, so the result shows the
       // float rounding of the offset: 39.999999904600955.
       r.getMutableFeedback().getMutableActuatorFeedback().getMutableMotorPosition().setRevolutions(6).setOffset(
           2.3008880615234375f);
     },
     {{&AF::getMotorPosition, 39.999999904600955}},
     {}},
    {"legacy command position only",
     [](RootMessage& r) { r.getMutableCommand().getMutableActuatorCommand().setLegacyPosition(-2.0f); },
     {{&AF::getPositionCommand, -2.0}},
     {{&AF::hasPositionCommand, true}}},
    {"command set-points and their flags",
     [](RootMessage& r) {
       auto& c = r.getMutableCommand().getMutableActuatorCommand();
       c.setEffort(1.25f).setPwm(0.5f);
       // An offset without turns is enough both to read the position command and to raise its
       // flag.
       c.getMutablePosition().setOffset(0.75f);
     },
     {{&AF::getEffortCommand, 1.25}, {&AF::getPwmCommand, 0.5}, {&AF::getPositionCommand, 0.75},
      {&AF::getVelocityCommand, kNaN}},
     {{&AF::hasEffortCommand, true}, {&AF::hasPwmCommand, true}, {&AF::hasPositionCommand, true},
      {&AF::hasVelocityCommand, false}, {&AF::hasInnerEffortCommand, false}}},
    {"command wrench with only force y",
     [](RootMessage& r) { r.getMutableCommand().getMutableWrench().getMutableForce().setY(4.0f); },
     {{&AF::getForceYCommand, 4.0}, {&AF::getForceXCommand, kNaN}, {&AF::getForceZCommand, kNaN},
      {&AF::getForceY, kNaN}},
     {{&AF::hasForceYCommand, true}, {&AF::hasForceXCommand, false}, {&AF::hasForceZCommand, false},
      {&AF::hasTorqueYCommand, false}}},
};

TEST(NanoActuatorFeedbackTest, ReadsEachDatagramByItsRule) {
  for (const ActuatorCase& c : kActuatorCases) {
    SCOPED_TRACE(c.name);
    // A fresh view is decoded for each case, so no value can leak from one case into the next.
    Decoded d(c.fill);
    for (const auto& read : c.reads) EXPECT_TRUE(sameDouble(read.expected, (d.view.getActuator().*read.get)()));
    for (const auto& flag : c.flags) EXPECT_EQ((d.view.getActuator().*flag.has)(), flag.expected);
  }
}

// A value absent from this datagram never reads as the one before it.
TEST(NanoActuatorFeedbackTest, ReadsTheCurrentDatagramOnly) {
  // One view takes both datagrams on purpose; the Decoded helper would create a new one and could
  // not show a stale velocity.
  NanoInfo view;
  const auto first = frame([](RootMessage& r) { r.getMutableFeedback().getMutableActuatorFeedback().setVelocity(2.0f); });
  const auto second = frame([](RootMessage& r) { r.getMutableFeedback().getMutableActuatorFeedback().setEffort(1.0f); });
  ASSERT_TRUE(view.parseFrom(1, first));
  EXPECT_EQ(view.getActuator().getVelocity(), 2.0);
  ASSERT_TRUE(view.parseFrom(2, second));
  EXPECT_TRUE(sameDouble(kNaN, view.getActuator().getVelocity()));
  EXPECT_EQ(view.getActuator().getEffort(), 1.0);
}

// A motor position without offset reads NaN; the datagram is kept with its
// other values and the field told of once for the view, not per datagram.
TEST(NanoActuatorFeedbackTest, AMotorPositionWithoutOffsetReadsNaNInAKeptDatagram) {
  NanoInfo view;
  const auto bytes = frame([](RootMessage& r) {
    // Position has a legacy float to fall back on, but motor position reads NaN when its offset is
    // missing. The effort set beside it proves that the rest of the datagram is still read.
    r.getMutableFeedback().getMutableActuatorFeedback().getMutableMotorPosition().setRevolutions(3);
    r.getMutableFeedback().getMutableActuatorFeedback().setEffort(2.5f);
  });
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(view.parseFrom(7, bytes));
  EXPECT_TRUE(view.parseFrom(8, bytes));
  // Two datagrams with the same defect give a single line. The text names the field by its path in
  // the message and says how it is read.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Kept an incoming message with a malformed field (feedback.actuator_feedback.motor_position: "
            "missing offset in high res position, read as NaN)\n");
  // The datagram was accepted, so no malformation is on record for it, even though a warning was
  // printed.
  EXPECT_EQ(view.getMalformation(), "");
  EXPECT_TRUE(sameDouble(kNaN, view.getActuator().getMotorPosition()));
  EXPECT_EQ(view.getActuator().getEffort(), 2.5);
  EXPECT_EQ(view.getReceiveTime(), 8);
}

TEST(NanoMotorDriverFeedbackTest, PairsCommandAndFeedback) {
  Decoded absent([](RootMessage& r) { r.getMutableFeedback().getMutableMotorDriverFeedback().setFocId(1.0f); });
  // The motor driver part is present but its hall state is not, and that must read NaN and not the
  // protocol default 0. Below, a hall state sent as 0 reads 0.0.
  EXPECT_TRUE(sameDouble(kNaN, absent.view.getMotorDriver().getHallState()));
  EXPECT_EQ(absent.view.getMotorDriver().getFocId(), 1.0);

  Decoded d([](RootMessage& r) {
    r.getMutableFeedback().getMutableMotorDriverFeedback().setHallState(0).setPhaseVoltageC(12.0f);
    r.getMutableCommand().getMutableMotorDriverCommand().setInnerFocIq(0.25f);
  });
  const MDF& md = d.view.getMotorDriver();
  EXPECT_EQ(md.getHallState(), 0.0);
  EXPECT_EQ(md.getPhaseVoltageC(), 12.0);
  EXPECT_EQ(md.getInnerFocIqCommand(), 0.25);
  EXPECT_TRUE(sameDouble(kNaN, md.getFocIdCommand()));
  // The one set-point sent, inner FOC Iq, is left out of this list and checked separately, so a
  // flag wired to a neighbouring field shows up.
  bool (MDF::* const flags[])() const = {&MDF::hasFocIdCommand,      &MDF::hasFocIqCommand,
                                        &MDF::hasFocVdCommand,      &MDF::hasFocVqCommand,
                                        &MDF::hasInnerFocIdCommand, &MDF::hasInnerFocVdCommand,
                                        &MDF::hasInnerFocVqCommand};
  for (const auto has : flags) EXPECT_FALSE((md.*has)());
  EXPECT_TRUE(md.hasInnerFocIqCommand());
}

TEST(NanoActuatorStateFeedbackTest, StatesByTable) {
  Decoded cleared([](RootMessage& r) { r.setSenderId(1); });
  const State& none = cleared.view.getActuatorState();
  // Without a module state part the states fall back to their Unknown constants, while needs-reset
  // is a plain bool and reads false.
  EXPECT_EQ(none.getCommandLockState(), State::CommandLockState::Unknown);
  EXPECT_EQ(none.getDrivetrainState(), State::DrivetrainState::Unknown);
  EXPECT_EQ(none.getMotionStopState(), State::MStopState::Unknown);
  EXPECT_EQ(none.getResetButtonState(), State::MStopState::Unknown);
  EXPECT_EQ(none.getTemperatureState(), State::TemperatureState::Unknown);
  EXPECT_EQ(none.getEffortLimitState(), State::SafetyLimitState::Unknown);
  EXPECT_FALSE(none.isNeedsReset());

  Decoded d([](RootMessage& r) {
    // The three limits get three different states, so a getter that reads a neighbouring limit
    // would return the wrong one.
    r.getMutableModuleState()
        .setEffortLimits(ModuleState::SafetyLimits::SAFETY_LIMIT_STATE_UNINITIALIZED)
        .setPositionLimits(ModuleState::SafetyLimits::SAFETY_LIMIT_STATE_BELOW)
        .setVelocityLimits(ModuleState::SafetyLimits::SAFETY_LIMIT_STATE_AT_UPPER)
        .setCommandLifetime(ModuleState::CommandLifetime::COMMAND_LIFETIME_STATE_LOCKED_BY_SENDER)
        .setDrivetrain(ModuleState::Drivetrain::DRIVETRAIN_STATE_SAFETY_FAULT)
        .setMStop(ModuleState::MStop::MSTOP_STATE_TRIGGERED)
        .setTemperature(ModuleState::Temperature::TEMP_STATE_EXCEED_MAX_BOARD)
        .setResetButtonPressed(false)
        .setNeedsReset(true);
  });
  const State& s = d.view.getActuatorState();
  EXPECT_EQ(s.getEffortLimitState(), State::SafetyLimitState::Uninitialized);
  EXPECT_EQ(s.getPositionLimitState(), State::SafetyLimitState::Below);
  EXPECT_EQ(s.getVelocityLimitState(), State::SafetyLimitState::AtUpper);
  EXPECT_EQ(s.getCommandLockState(), State::CommandLockState::LockedBySender);
  EXPECT_EQ(s.getDrivetrainState(), State::DrivetrainState::SafetyFault);
  EXPECT_EQ(s.getMotionStopState(), State::MStopState::Triggered);
  EXPECT_EQ(s.getTemperatureState(), State::TemperatureState::ExceedMaxBoard);
  // The button is sent as a bool: false gives NotTriggered, which differs from the Unknown of a
  // datagram without the field.
  EXPECT_EQ(s.getResetButtonState(), State::MStopState::NotTriggered);
  EXPECT_TRUE(s.isNeedsReset());
}

TEST(NanoIoBoardFeedbackTest, PinsPreferTheIntegerAndBanksKeepTheirOrder) {
  Decoded d([](RootMessage& r) {
    auto& io = r.getMutableFeedback().getMutableIoFeedback();
    // Both kinds of value are set on this pin; the integer 3 has to win over the float 2.5.
    io.getMutableA().getMutablePin1().setIntValue(3).setFloatValue(2.5f);
    io.getMutableA().getMutablePin2().setFloatValue(0.5f);
    io.getMutableA().getMutablePin3().setIntValue(-2);
    io.getMutableA().getMutablePin4();  // present, empty
    io.getMutableF().getMutablePin8().setIntValue(6);
    // Asking for the mutable part marks bank B as present without giving it pins. Its pins must
    // read NaN, just like those of bank C, which is not sent.
    io.getMutableB();
  });
  const auto& board = d.view.getIoBoard();
  EXPECT_EQ(board.getBankA().getPin1(), 3.0);
  EXPECT_EQ(board.getBankA().getPin2(), 0.5);
  EXPECT_EQ(board.getBankA().getPin3(), -2.0);
  EXPECT_TRUE(sameDouble(kNaN, board.getBankA().getPin4()));
  EXPECT_TRUE(sameDouble(kNaN, board.getBankA().getPin5()));
  EXPECT_TRUE(sameDouble(kNaN, board.getBankB().getPin1()));
  EXPECT_TRUE(sameDouble(kNaN, board.getBankC().getPin1()));
  EXPECT_EQ(board.getBankF().getPin8(), 6.0);
}

TEST(NanoGpsAndMobileFeedbackTest, TimestampAndQualityLookAtPresence) {
  Decoded d([](RootMessage& r) {
    // The timestamp is scaled by a million on reading: 1500000 gives 1.5.
    r.getMutableFeedback().getMutableGps().setTimestamp(1500000).setLatitude(47.25);
    r.getMutableFeedback().getMutableMobileFeedback().setArQuality(6).setBattery(0.75f);
    r.getMutableFeedback().getMutableMobileFeedback().getMutableArPosition().setZ(2.0f);
  });
  EXPECT_EQ(d.view.getGps().getTimestamp(), 1.5);
  EXPECT_EQ(d.view.getGps().getLatitude(), 47.25);
  EXPECT_TRUE(sameDouble(kNaN, d.view.getGps().getAltitude()));
  EXPECT_EQ(d.view.getMobile().getArQuality(), Mobile::ArQuality::Normal);
  EXPECT_EQ(d.view.getMobile().getBatteryLevel(), 0.75);
  EXPECT_EQ(d.view.getMobile().getArPositionZ(), 2.0);
  EXPECT_TRUE(sameDouble(kNaN, d.view.getMobile().getArOrientationW()));

  Decoded zero([](RootMessage& r) { r.getMutableFeedback().getMutableGps().setTimestamp(0); });
  // A timestamp of 0 is a reading and stays 0.0, while the datagram without the field gives NaN.
  // Testing the number against zero would merge the two.
  EXPECT_EQ(zero.view.getGps().getTimestamp(), 0.0);
  Decoded none([](RootMessage& r) { r.getMutableFeedback().getMutableGps().setHeading(1.0f); });
  EXPECT_TRUE(sameDouble(kNaN, none.view.getGps().getTimestamp()));
  EXPECT_EQ(none.view.getMobile().getArQuality(), Mobile::ArQuality::NotAvailable);
}

TEST(NanoLedFeedbackTest, EnabledByAColourChannelNotByAlpha) {
  Decoded d([](RootMessage& r) {
    r.getMutableFeedback().getMutableLed().setA(255);
    // Green is sent as 0. Presence of a colour channel is what enables the LED, so a zero still
    // counts, while the alpha of 255 in the feedback does not.
    r.getMutableCommand().getMutableLed().setG(0);
  });
  const auto& led = d.view.getLed();
  EXPECT_EQ(led.getAlpha(), 255);
  EXPECT_TRUE(led.hasAlpha());
  EXPECT_FALSE(led.isEnabled());
  // An absent channel reads 0, the same as a channel sent as 0; isEnabled tells whether any colour
  // was sent.
  EXPECT_EQ(led.getRed(), 0);
  const auto& command = d.view.getLedCommand();
  EXPECT_TRUE(command.isEnabled());
  EXPECT_FALSE(command.hasAlpha());
  EXPECT_EQ(command.getGreen(), 0);

  Decoded high([](RootMessage& r) { r.getMutableFeedback().getMutableLed().setB(0xFFFFFFFFu); });
  // The channel is unsigned in the message but signed in the getter, so a value with all 32 bits
  // set reads as -1.
  EXPECT_EQ(high.view.getLed().getBlue(), -1);
}

TEST(NanoDebugFeedbackTest, ValuesUnitsAndPayloads) {
  Decoded d([](RootMessage& r) {
    auto& debug = r.getMutableDebug();
    debug.setDebug3(7.5f).setUnit3("mA");
    debug.getMutableBytesPayloads().add(std::as_bytes(std::span("abcd", 4)));
    // An empty payload keeps its place in the list, so the payloads after it do not move up an
    // index.
    debug.getMutableBytesPayloads().add({});
    debug.getMutableBytesPayloads().add(std::as_bytes(std::span("xy", 2)));
  });
  const auto& debug = d.view.getDebug();
  EXPECT_EQ(debug.getDebug3(), 7.5);
  EXPECT_TRUE(sameDouble(kNaN, debug.getDebug1()));
  EXPECT_EQ(debug.getDebugUnits3(), "mA");
  EXPECT_EQ(debug.getDebugUnits1(), "");
  // The list starts with one array of 3 bytes, which must be replaced, and it has to grow to the
  // three payloads. Stale content or a fixed size would show in the sizes checked next.
  std::vector<ByteArray> arrays{std::make_shared<const std::vector<std::byte>>(3)};
  debug.getByteArraysInto(arrays);
  ASSERT_EQ(arrays.size(), 3U);
  EXPECT_EQ(arrays[0]->size(), 4U);
  EXPECT_EQ(arrays[1]->size(), 0U);
  EXPECT_EQ(arrays[2]->size(), 2U);
  EXPECT_EQ(std::memcmp(arrays[0]->data(), "abcd", 4), 0);
}

// --- the feedback view itself -------------------------------------------------

TEST(NanoFeedbackTest, ANewViewReportsDefaults) {
  NanoInfo view;
  EXPECT_EQ(view.getReceiveTime(), 0);
  // The sequence number starts at -1, so 0 stays usable as a real number.
  EXPECT_EQ(view.getReceiveSequenceNumber(), -1);
  EXPECT_EQ(view.getSenderId().toLong(), 0);
  EXPECT_FALSE(view.hasSenderId());
  const std::string text = view.toString();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // part after each @ is left unchecked.
  EXPECT_EQ(text.rfind("NanoFeedback(repeatErrorTracker=vaxo::util::RepeatErrorTracker@", 0), 0U);
  EXPECT_NE(text.find(", rx_time=0, rx_sequence=-1, decoder=vaxo::protocol::ProtoDecoder@"), std::string::npos);
  EXPECT_TRUE(text.ends_with(", stringCache=null)"));
  (void)view.getName();
  // The string cache is created by the first text read: it printed as null before getName() and is
  // an object now, although no datagram was parsed.
  EXPECT_NE(view.toString().find(", stringCache=vaxo::core::messages::nano::StringCache@"), std::string::npos);
}

struct BadRange {
  const char* name;
  std::int64_t offset;
  std::int64_t length;
  const char* line;
};

TEST(NanoFeedbackTest, UnusableInputIsReportedOncePerCause) {
  const auto good = frame([](RootMessage& r) { r.setSenderId(9); });
  std::vector<std::byte> cut = good;
  cut.resize(cut.size() - 1);  // the sender id's varint is incomplete
  std::vector<std::byte> longer = good;
  longer[1] = std::byte{0x40};  // claims 64 payload bytes
  const std::string truncated =
      "Failed to parse at least one incoming message (While parsing a protocol message, the input ended "
      "unexpectedly in the middle of a field.  This could mean either than the input has been truncated or that "
      "an embedded message misreported its own length.)\n";

  NanoInfo view;
  ::testing::internal::CaptureStderr();
  // A negative offset, a length beyond the buffer and a negative length are each refused by
  // returning false, not by reading outside the buffer.
  EXPECT_FALSE(view.parseFrom(1, good, -1, 3));
  EXPECT_FALSE(view.parseFrom(1, good, 0, 100));
  EXPECT_FALSE(view.parseFrom(1, good, 2, -1));
  // Ending the capture here is needed before the next one starts, since googletest allows one
  // stderr capturer at a time. Only the opening of the message is compared.
  const std::string ranges = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ranges.rfind("Failed to parse at least one incoming message (", 0), 0U);

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(view.parseFrom(1, longer));
  EXPECT_FALSE(view.getRootMessage().hasSenderId());  // nothing was merged
  EXPECT_FALSE(view.parseFrom(1, cut));
  // A single byte ends before the length that a frame carries in its second byte.
  EXPECT_FALSE(view.parseFrom(1, std::span(good).first(1)));
  // The claimed length, the cut varint and the lone byte share one cause and print one line
  // between them. The range errors reported earlier on this view do not silence it.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), truncated);

  // A success after failures stamps the time and resets the sequence number.
  view.setReceiveSequenceNumber(12);
  EXPECT_TRUE(view.parseFrom(55, good));
  EXPECT_EQ(view.getReceiveTime(), 55);
  // Parsing resets the sequence number, so the 12 set before is lost; a caller that wants to keep
  // a number has to set it after the parse.
  EXPECT_EQ(view.getReceiveSequenceNumber(), -1);
  EXPECT_EQ(view.getSenderId().toLong(), 9);
}

TEST(NanoFeedbackTest, ACutInsideAPartKeepsWhatCameBefore) {
  auto bytes = frame([](RootMessage& r) {
    r.setSenderId(3);
    r.getMutableFeedback().setVoltage(12.0f);
  });
  // This removes half of the four bytes of the voltage, the last field written, so the error lies
  // inside the feedback part.
  bytes.resize(bytes.size() - 2);
  // The length byte is lowered to match, not counting the two header bytes. Otherwise the frame
  // would be refused as a whole and no field would be merged.
  bytes[1] = static_cast<std::byte>(bytes.size() - 2);  // the frame itself is whole
  NanoInfo view;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(view.parseFrom(1, bytes));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(view.getRootMessage().hasSenderId());
  // A failed parse leaves the receive time alone, even though the sender id has already been
  // merged. After a false result the message content may therefore be partial.
  EXPECT_EQ(view.getReceiveTime(), 0);
}

TEST(NanoFeedbackTest, SenderIdentity) {
  Decoded zero([](RootMessage& r) { r.setSenderId(0); });
  // An id sent as 0 counts as present; getSenderId() alone returns 0 in both cases, so
  // hasSenderId() is needed to tell them apart.
  EXPECT_TRUE(zero.view.hasSenderId());
  EXPECT_EQ(zero.view.getSenderId().toLong(), 0);

  Decoded mac([](RootMessage& r) { r.getMutableEthernetInfo().setMacAddress(0x0123456789ABULL); });
  EXPECT_TRUE(mac.view.hasSenderId());
  // Without a sender id the identity comes from the MAC address: its 48 bits are kept and 0x7A is
  // placed above them. The text form is hexadecimal without leading zeros.
  EXPECT_EQ(mac.view.getSenderId().toLong(), 0x007A0123456789ABLL);
  EXPECT_EQ(mac.view.getSenderId().toString(), "7a0123456789ab");

  Decoded both([](RootMessage& r) {
    // The explicit id wins over the MAC address. With all 64 bits set it must print as unsigned
    // hex and not as -1.
    r.setSenderId(0xFFFFFFFFFFFFFFFFULL);
    r.getMutableEthernetInfo().setMacAddress(1);
  });
  EXPECT_EQ(both.view.getSenderId().toString(), "ffffffffffffffff");

  Decoded neither([](RootMessage& r) { r.setRxTime(5).setTxTime(6); });
  EXPECT_FALSE(neither.view.hasSenderId());
  EXPECT_EQ(neither.view.getSenderId().toLong(), 0);
  EXPECT_EQ(neither.view.getHardwareReceiveTime(), 5);
  EXPECT_EQ(neither.view.getHardwareTransmitTime(), 6);
}

TEST(NanoFeedbackTest, EchoAnswersAFeedbackRequestOnlyWithBothFields) {
  Decoded onlyTime([](RootMessage& r) { r.getMutableEcho().setTxTime(10); });
  // A transmit time alone is not enough, and the missing sequence number reads 0, so the getter
  // cannot show that it was absent.
  EXPECT_FALSE(onlyTime.view.isResponseToFeedbackRequest());
  EXPECT_EQ(onlyTime.view.getTransmitTime(), 10);
  EXPECT_EQ(onlyTime.view.getSequenceNumber(), 0);
  Decoded both([](RootMessage& r) { r.getMutableEcho().setTxTime(10).setSequenceNumber(4); });
  EXPECT_TRUE(both.view.isResponseToFeedbackRequest());
  EXPECT_EQ(both.view.getSequenceNumber(), 4);
}

TEST(NanoFeedbackTest, TextsComeFromTheCacheAndSurviveClear) {
  NanoInfo view;
  const auto bytes = frame([](RootMessage& r) { r.getMutableHardwareInfo().setSerialNumber("X-1"); });
  ASSERT_TRUE(view.parseFrom(1, bytes));
  const std::string_view first = view.getHardwareInfo().getSerialNumber();
  EXPECT_EQ(first, "X-1");
  // The same pointer on a second read shows that the text is not decoded into new storage for each
  // call.
  EXPECT_EQ(view.getHardwareInfo().getSerialNumber().data(), first.data());  // the field's own text
  // Clearing empties the message, so the serial number reads as empty text, but the cache object
  // is kept, as the toString() check shows. The same view then has to return the text again after
  // another parse.
  view.clear();
  EXPECT_EQ(view.getHardwareInfo().getSerialNumber(), "");
  EXPECT_NE(view.toString().find("stringCache=vaxo"), std::string::npos);
  ASSERT_TRUE(view.parseFrom(2, bytes));
  EXPECT_EQ(view.getHardwareInfo().getSerialNumber(), "X-1");
}

// The raw bytes of a string field, well-formed or not.
void setBytes(wirelet::Utf8String& field, std::string_view bytes) {
  // Sizing the field first gives a span over its own storage, and the bytes are copied in
  // unchanged, so no text encoding step can repair or refuse them.
  const std::span<std::byte> out = field.setSize(static_cast<std::int32_t>(bytes.size()));
  std::memcpy(out.data(), bytes.data(), bytes.size());
}

// Ties the path printed in the warning to the field that receives the bytes and to the getter that
// reads it back. The in function returns a reference, because setBytes has to change the field
// inside the message.
struct MalformedText {
  const char* field;
  std::function<wirelet::Utf8String&(RootMessage&)> in;
  std::function<std::string_view(const NanoInfo&)> read;
};

const MalformedText kMalformedTexts[] = {
    {"settings.name.name", [](RootMessage& r) -> auto& { return r.getMutableSettings().getMutableName().getMutableName(); },
     [](const NanoInfo& v) { return v.getName(); }},
    {"settings.name.family",
     [](RootMessage& r) -> auto& { return r.getMutableSettings().getMutableName().getMutableFamily(); },
     [](const NanoInfo& v) { return v.getFamily(); }},
    {"hardware_info.serial_number",
     [](RootMessage& r) -> auto& { return r.getMutableHardwareInfo().getMutableSerialNumber(); },
     [](const NanoInfo& v) { return v.getHardwareInfo().getSerialNumber(); }},
    {"hardware_info.mechanical_type",
     [](RootMessage& r) -> auto& { return r.getMutableHardwareInfo().getMutableMechanicalType(); },
     [](const NanoInfo& v) { return v.getHardwareInfo().getMechanicalType(); }},
    {"firmware_info.bootloader_hash",
     [](RootMessage& r) -> auto& { return r.getMutableFirmwareInfo().getMutableBootloaderHash(); },
     [](const NanoInfo& v) { return v.getFirmwareInfo().getBootloaderHash(); }},
    {"debug.unit9", [](RootMessage& r) -> auto& { return r.getMutableDebug().getMutableUnit9(); },
     [](const NanoInfo& v) { return v.getDebug().getDebugUnits9(); }},
};

// A text that is no UTF-8 reads with one U+FFFD per malformed sequence, the
// rest of the datagram stays readable, and each field is told of once
// however many datagrams carry it.
TEST(NanoFeedbackTest, TextThatIsNoUtf8ReadsWithReplacementInAKeptDatagram) {
  // One view serves all fields, so the record of what was reported has to be kept per field: a
  // warning about one must not suppress the next.
  NanoInfo view;
  std::string expected;
  for (const MalformedText& c : kMalformedTexts) {
    SCOPED_TRACE(c.field);
    RootMessage root;
    root.setSenderId(42);
    root.getMutableSettings().getMutableName().setName("kept");
    // 0xC3 opens a two-byte sequence, but "(" cannot continue it, so that byte alone is replaced
    // and the bracket stays. 0xFF never occurs in UTF-8 and gives the second replacement.
    setBytes(c.in(root), "a\xC3(b\xFF");
    const auto bytes = frame(root);
    ::testing::internal::CaptureStderr();
    // The view is cleared between the rounds, yet a single warning is expected at the end, so
    // clear() must not forget which fields were reported.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(view.parseFrom(10 + i, bytes));
      EXPECT_EQ(c.read(view), "a\xEF\xBF\xBD(b\xEF\xBF\xBD");
      EXPECT_EQ(view.getSenderId().toLong(), 42);
      // In the case of the name field, the malformed bytes have overwritten "kept", so there is no
      // intact name to compare.
      if (std::string_view(c.field) != "settings.name.name") {
        EXPECT_EQ(view.getName(), "kept");
      }
      view.clear();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("Kept an incoming message with a malformed field (") + c.field +
                  ": Invalid UTF-8, read with U+FFFD)\n");
  }
  // Well-formed texts after them still come through the cache.
  const auto good = frame([](RootMessage& r) { r.getMutableSettings().getMutableName().setName("J\xC3\xA9"); });
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(view.parseFrom(20, good));
  EXPECT_EQ(view.getName(), "J\xC3\xA9");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vaxo::core::messages::nano
