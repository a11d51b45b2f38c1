/*
 * Pins how a NanoInfo view turns the fields of a RootMessage into typed values. A typical test
 * fills a message in a lambda, frames it as a datagram, lets a view parse it and compares what the
 * getters return; a few write to a message directly or wrap one. Much of the checking separates a
 * field that was not sent from one sent as zero or false: absent reals read NaN, while absent
 * enums read Unknown or None. Further tests work on a bare RootMessage, building the text of a
 * refused motor driver configuration and picking an encoder's configuration by port.
 */
#include "core/messages/nano/nano_info.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/messages/nano/encoder_port_configs.hpp"
#include "core/messages/nano/nano_conversions.hpp"
#include "core/messages/nano/nano_motor_driver.hpp"
#include "util/errors.hpp"
#include "view_test_support.hpp"

namespace vaxo::core::messages::nano {
namespace {

using testing::frame;
using testing::kNaN;
using testing::RootMessage;
using testing::sameDouble;
using MD = MotorDriverEnums;
using Mode = Info::FirmwareInfo::FirmwareMode;
using Ids = std::vector<vaxo::util::UniqueIdentifier>;

// Builds a datagram from the fill function and parses it at receive time 1, so a test gets a
// filled view in one statement. The bytes are kept as a member and therefore stay alive after the
// constructor returns, for as long as the object that holds the view.
class Decoded {
 public:
  explicit Decoded(const std::function<void(RootMessage&)>& fill) : bytes_(frame(fill)) {
    // A constructor cannot use the ASSERT macros, because they return from the enclosing function.
    // A failed parse is therefore recorded here and the test carries on with whatever the view
    // then holds.
    EXPECT_TRUE(view.parseFrom(1, bytes_));
  }
  NanoInfo view;

 private:
  std::vector<std::byte> bytes_;
};

TEST(NanoInfoTest, AFreshViewReadsItsDefaults) {
  NanoInfo view;
  EXPECT_EQ(view.getFamily(), "");
  EXPECT_EQ(view.getName(), "");
  EXPECT_EQ(view.getNumErrors(), 0);
  EXPECT_EQ(view.getFirmwareInfo().getMode(), Mode::Unknown);
  const auto& network = view.getNetworkInfo();
  EXPECT_EQ(network.getAddressMode(), IpAddressMode::Unknown);
  // An absent MAC address reads as the broadcast address, whereas absent IP addresses read as
  // zeros.
  EXPECT_EQ(network.getMacAddress().toString(), "FF:FF:FF:FF:FF:FF");
  EXPECT_EQ(network.getProximalId().toLong(), 0);
  EXPECT_EQ(network.getAddress().toString(), "0.0.0.0");
  EXPECT_EQ(network.getGateway().toString(), "0.0.0.0");
  EXPECT_EQ(network.getSubnetMask().toString(), "0.0.0.0");
  // The list starts with one id, so finding it empty afterwards proves that getDistalIdsInto
  // clears its target even when there is nothing to add.
  Ids ids{vaxo::util::UniqueIdentifier(1)};
  network.getDistalIdsInto(ids);
  EXPECT_TRUE(ids.empty());
  const auto& limits = view.getSafetyLimits();
  for (const double value : {limits.getMaxEffort(), limits.getMaxPosition(), limits.getMaxVelocity(),
                             limits.getMinEffort(), limits.getMinPosition(), limits.getMinVelocity()}) {
    // NaN compares unequal to itself, so EXPECT_EQ would fail here even on the right value;
    // sameDouble does the comparison instead.
    EXPECT_TRUE(sameDouble(kNaN, value));
  }
  EXPECT_EQ(limits.getMinPositionLimitStrategy(), PositionLimitStrategy::Unknown);
  EXPECT_EQ(limits.getMaxPositionLimitStrategy(), PositionLimitStrategy::Unknown);
  const auto& services = view.getRemoteServices();
  EXPECT_FALSE(services.isOffsetDeflection() || services.isOffsetEncoders() || services.isSetEffort() ||
               services.isSetEncoders());
  EXPECT_FALSE(view.getImuInfo().isAccelIncludesGravity());
  // The second getter tells whether the flag was sent at all. The flag alone cannot, since it
  // reads false in both cases.
  EXPECT_FALSE(view.getImuInfo().isAccelIncludesGravityAvailable());
  EXPECT_EQ(view.getReceiveTime(), 0);
}

TEST(NanoInfoTest, IdentityAndNetwork) {
  Decoded d([](RootMessage& r) {
    // The count is written as an unsigned 32-bit number and read back as a signed one, so
    // 0xFFFFFFFF comes out as -1.
    r.setNumErrors(0xFFFFFFFFu);
    r.getMutableSettings().getMutableName().setName("elbow").setFamily("arm");
    // Mode 2 reads as Bootloader, the same as mode 1 further down; mode 0 reads as Application.
    // The firmware type is left out on purpose of the check for an empty string below.
    r.getMutableFirmwareInfo().setMode(2).setRevision("1.4.0");
    r.getMutableHardwareInfo().setMechanicalType("T8");
    auto& e = r.getMutableEthernetInfo();
    // The highest byte of the address is its first octet: 0xC0A8000C splits into C0, A8, 00 and
    // 0C, which is 192.168.0.12. A static flag sent as false reads as DHCP, while a flag that was
    // not sent reads as Unknown.
    e.setIpAddress(0xC0A8000Cu).setNetmask(0xFFFFFF00u).setIsStaticIp(false).setMacAddress(0x0A0B0C0D0E0FULL);
    // Ids print as lower-case hexadecimal without padding, so 0xABC becomes "abc".
    e.setProximalId(0xABC).setFirstDistalId(5);
    e.getMutableMoreDistalIds().add(7);
    e.getMutableMoreDistalIds().add(8);
  });
  const NanoInfo& v = d.view;
  EXPECT_EQ(v.getNumErrors(), -1);
  EXPECT_EQ(v.getName(), "elbow");
  EXPECT_EQ(v.getFamily(), "arm");
  EXPECT_EQ(v.getFirmwareInfo().getMode(), Mode::Bootloader);
  EXPECT_EQ(v.getFirmwareInfo().getRevision(), "1.4.0");
  EXPECT_EQ(v.getFirmwareInfo().getType(), "");
  EXPECT_EQ(v.getHardwareInfo().getMechanicalType(), "T8");
  const auto& n = v.getNetworkInfo();
  EXPECT_EQ(n.getAddress().toString(), "192.168.0.12");
  EXPECT_EQ(n.getSubnetMask().toString(), "255.255.255.0");
  EXPECT_EQ(n.getAddressMode(), IpAddressMode::DHCP);
  EXPECT_EQ(n.getMacAddress().toString(), "0A:0B:0C:0D:0E:0F");
  EXPECT_EQ(n.getProximalId().toString(), "abc");
  // Two stale ids go in and neither may survive: the call replaces the contents instead of
  // appending. The result starts with the first distal id, followed by the further ones in the
  // order they were added.
  Ids ids{vaxo::util::UniqueIdentifier(99), vaxo::util::UniqueIdentifier(98)};
  n.getDistalIdsInto(ids);
  EXPECT_EQ(ids, (Ids{vaxo::util::UniqueIdentifier(5), vaxo::util::UniqueIdentifier(7), vaxo::util::UniqueIdentifier(8)}));
  // The sender falls back to the MAC address.
  EXPECT_EQ(v.getSenderId().toLong(), 0x007A0A0B0C0D0E0FLL);

  Decoded application([](RootMessage& r) { r.getMutableFirmwareInfo().setMode(0); });
  EXPECT_EQ(application.view.getFirmwareInfo().getMode(), Mode::Application);
  Decoded bootloader([](RootMessage& r) { r.getMutableFirmwareInfo().setMode(1); });
  EXPECT_EQ(bootloader.view.getFirmwareInfo().getMode(), Mode::Bootloader);
  // Further distal ids count only when a first one is present. Here 7 is sent without a first id,
  // so the result is empty, and the three ids left in the list from the earlier call are cleared
  // as well.
  Decoded noFirst([](RootMessage& r) {
    r.getMutableEthernetInfo().setIsStaticIp(true).getMutableMoreDistalIds().add(7);
  });
  noFirst.view.getNetworkInfo().getDistalIdsInto(ids);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(noFirst.view.getNetworkInfo().getAddressMode(), IpAddressMode::Static);
}

TEST(NanoInfoTest, AnInvalidMacAddressIsBroadcastAndReportedOnce) {
  // A MAC address fills the lower 48 bits. This value has bit 48 set, just above them, which makes
  // the whole address invalid even though its lower part would be readable.
  Decoded d([](RootMessage& r) { r.getMutableEthernetInfo().setMacAddress(0x0001000000000001ULL); });
  ::testing::internal::CaptureStderr();
  // The capture begins after the datagram was parsed, so the captured message comes from reading
  // the address. The second read returns the same broadcast address but must add no second line.
  EXPECT_EQ(d.view.getNetworkInfo().getMacAddress().toString(), "FF:FF:FF:FF:FF:FF");
  EXPECT_EQ(d.view.getNetworkInfo().getMacAddress().toString(), "FF:FF:FF:FF:FF:FF");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Received invalid mac address. Expected upper 2 bytes to be zero.\n");
}

TEST(NanoInfoTest, SafetyLimitsRemoteServicesAndImu) {
  Decoded d([](RootMessage& r) {
    auto& a = r.getMutableSettings().getMutableActuator();
    // One revolution plus an offset of 0.5 reads as 0.5 + 2π radians. The maximum below has an
    // offset only, and its missing revolutions count as zero, which leaves 1.5.
    a.getMutableMinPosition().setRevolutions(1).setOffset(0.5f);
    a.getMutableMaxPosition().setOffset(1.5f);
    // Zero is a real strategy here: 0 reads as MotorHold and 3 as Disabled, while a strategy that
    // was not sent reads as Unknown.
    a.setMaxPositionLimitStrategy(0).setMinPositionLimitStrategy(3).setMaxEffort(4.0f);
    r.getMutableRemoteServices().getMutableCalibrate().setOffsetEncoders(false).setSetEffort(true);
    // Sending false makes the flag available, unlike leaving it out. The last two checks of this
    // block depend on that difference.
    r.getMutableSettings().getMutableImu().setAccelIncludesGravity(false);
  });
  const auto& limits = d.view.getSafetyLimits();
  EXPECT_EQ(limits.getMinPosition(), 0.5 + NanoConversions::kTwoPi);
  EXPECT_EQ(limits.getMaxPosition(), 1.5);
  EXPECT_EQ(limits.getMaxEffort(), 4.0);
  EXPECT_EQ(limits.getMaxPositionLimitStrategy(), PositionLimitStrategy::MotorHold);
  EXPECT_EQ(limits.getMinPositionLimitStrategy(), PositionLimitStrategy::Disabled);
  EXPECT_FALSE(d.view.getRemoteServices().isOffsetEncoders());
  EXPECT_TRUE(d.view.getRemoteServices().isSetEffort());
  EXPECT_FALSE(d.view.getImuInfo().isAccelIncludesGravity());
  EXPECT_TRUE(d.view.getImuInfo().isAccelIncludesGravityAvailable());

  // A limit strategy alone gives no position.
  Decoded strategyOnly([](RootMessage& r) { r.getMutableSettings().getMutableActuator().setMinPositionLimitStrategy(1); });
  // NaN here stands for a limit that was not sent. Setting the strategy, a neighbouring field,
  // must not make the position look present.
  EXPECT_TRUE(sameDouble(kNaN, strategyOnly.view.getSafetyLimits().getMinPosition()));
  EXPECT_EQ(strategyOnly.view.getSafetyLimits().getMinPositionLimitStrategy(), PositionLimitStrategy::DampedSpring);

  // A limit without offset reads NaN, the datagram is kept and each limit
  // is told of once.
  NanoInfo view;
  const auto bytes = frame([](RootMessage& r) {
    // Revolutions without an offset do not give a position, so this limit is malformed rather than
    // two turns. The maximum is filled before the minimum, yet the expected messages name the
    // minimum first, so their order does not follow the order of filling.
    r.getMutableSettings().getMutableActuator().getMutableMaxPosition().setRevolutions(2);
    // Asking for the mutable sub-message is enough to mark it present. It then has neither
    // revolutions nor offset and is reported just like the maximum.
    r.getMutableSettings().getMutableActuator().getMutableMinPosition();
    r.getMutableSettings().getMutableName().setName("J1");
  });
  ::testing::internal::CaptureStderr();
  // The same bytes are parsed twice within one capture. Both parses must succeed, and the second
  // must not repeat the two messages.
  EXPECT_TRUE(view.parseFrom(1, bytes));
  EXPECT_TRUE(view.parseFrom(2, bytes));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Kept an incoming message with a malformed field (settings.actuator.min_position: "
            "missing offset in high res position, read as NaN)\n"
            "Kept an incoming message with a malformed field (settings.actuator.max_position: "
            "missing offset in high res position, read as NaN)\n");
  // The captured text was taken before these reads, so the messages come from parsing and not from
  // the getters.
  EXPECT_TRUE(sameDouble(kNaN, view.getSafetyLimits().getMaxPosition()));
  EXPECT_TRUE(sameDouble(kNaN, view.getSafetyLimits().getMinPosition()));
  // A field next to the malformed ones still arrives, which shows that the rest of the datagram
  // was kept.
  EXPECT_EQ(view.getName(), "J1");
}

TEST(NanoGainFeedbackTest, StrategiesAndGains) {
  // Only one gain is sent. Touching the actuator settings this way makes them present without
  // giving either strategy a value.
  Decoded absent([](RootMessage& r) { r.getMutableSettings().getMutableActuator().getMutablePositionGains().setKp(2.0f); });
  const auto& a = absent.view.getGains();
  EXPECT_EQ(a.getControlStrategy(), ControlStrategy::NONE);
  EXPECT_EQ(a.getMotionStopStrategy(), MotionStopStrategy::None);
  EXPECT_EQ(a.getPositionKp(), 2.0);
  EXPECT_TRUE(sameDouble(kNaN, a.getPositionKi()));
  // The plain getter has to answer true or false and gives false for a missing flag. The form
  // returning a double keeps the third case apart: NaN when absent, 0.0 for false and 1.0 for
  // true.
  EXPECT_FALSE(a.getPositionDOnError());
  EXPECT_TRUE(sameDouble(kNaN, a.getPositionDOnErrorAsDouble()));

  Decoded d([](RootMessage& r) {
    auto& actuator = r.getMutableSettings().getMutableActuator();
    // Strategy 6 reads as DIRECT_FOC. Motion stop strategy 0 reads as Disabled, which is a
    // different answer from the None of a field that was not sent.
    actuator.setStrategy(6).setMotionStopStrategy(0);
    actuator.getMutableEffortGains().setDOnError(false).setMinOutputValue(-3.0f);
    actuator.getMutableVelocityGains().setDOnError(true).setFf(0.1f);
  });
  const auto& g = d.view.getGains();
  EXPECT_EQ(g.getControlStrategy(), ControlStrategy::DIRECT_FOC);
  EXPECT_EQ(g.getMotionStopStrategy(), MotionStopStrategy::Disabled);
  EXPECT_FALSE(g.getEffortDOnError());
  EXPECT_EQ(g.getEffortDOnErrorAsDouble(), 0.0);
  EXPECT_EQ(g.getEffortMinOutputValue(), -3.0);
  EXPECT_TRUE(g.getVelocityDOnError());
  EXPECT_EQ(g.getVelocityDOnErrorAsDouble(), 1.0);
  // The gain travels as a float, and widening 0.1f to double gives this value rather than 0.1. The
  // wire value must not be rounded to look tidier.
  EXPECT_EQ(g.getVelocityFeedForward(), 0.10000000149011612);

  // Numbers a program stored that the enum lacks read as the field's default.
  NanoInfo view;
  // These numbers are stored straight into the view's own message, without going through a parse.
  view.getRootMessage().getMutableSettings().getMutableActuator().setStrategy(9).setMotionStopStrategy(7);
  EXPECT_EQ(view.getGains().getControlStrategy(), ControlStrategy::OFF);
  EXPECT_EQ(view.getGains().getMotionStopStrategy(), MotionStopStrategy::Disabled);
  // Absent and unrecognised are two different answers: the number 9 read as OFF, and with the
  // field cleared the same getter gives NONE. It also shows that the getter looks at the message
  // again on each of these calls.
  view.getRootMessage().getMutableSettings().getMutableActuator().clearStrategy();
  EXPECT_EQ(view.getGains().getControlStrategy(), ControlStrategy::NONE);
}

// Goes through the nested parts of the motor driver information on a view that has decoded
// nothing. The getters must still answer there, with Unknown or NaN.
TEST(NanoMotorDriverTest, AClearedMessageReadsUnknownAndNaN) {
  NanoInfo view;
  const MotorDriverInfo& md = view.getMotorDriverInfo();
  EXPECT_EQ(md.getControllerInfo().getControlMode(), MD::MotorControlMode::Unknown);
  EXPECT_EQ(md.getEncoderInfo().getMotorEncoderPort(), MD::EncoderPort::Unknown);
  EXPECT_EQ(md.getEncoderInfo().getOutputEncoderPort(), MD::EncoderPort::Unknown);
  EXPECT_EQ(md.getEncoderInfo().getDeflectionEncoderPort(), MD::EncoderPort::Unknown);
  EXPECT_EQ(md.getEncoderInfo().getTorqueSource(), MD::TorqueSource::Unknown);
  EXPECT_EQ(md.getThermalModelInfo().getTemperatureSource(), MD::TemperatureSource::Unknown);
  EXPECT_EQ(md.getBoardInfo().getHallOffset(), MD::HallOffset::Unknown);
  EXPECT_EQ(md.getBoardInfo().getHallOrder(), MD::HallOrder::Unknown);
  EXPECT_EQ(md.getBoardInfo().getWindingOrder(), MD::WindingOrder::Unknown);
  const auto& e = md.getEncoderInfo();
  // The five encoder configurations share one type, so pointers to them can go through the same
  // checks.
  for (const MotorDriverInfo::EncoderConfigInfo* c : {&e.getA1(), &e.getA2(), &e.getB1(), &e.getB2(), &e.getHalls()}) {
    EXPECT_EQ(c->getType(), MD::EncoderType::Unknown);
    EXPECT_EQ(c->getDirection(), MD::EncoderDirection::Unknown);
    EXPECT_EQ(c->getCalibrationType(), MD::EncoderCalibrationType::Unknown);
    EXPECT_EQ(c->getInitializationType(), MD::EncoderInitializationType::Unknown);
    EXPECT_TRUE(sameDouble(kNaN, c->getTicksPerRevolution()));
    EXPECT_TRUE(sameDouble(kNaN, c->getPositionFilterSize()));
  }
  // Some of these values are whole numbers on the wire, such as the control divider. They are
  // returned as doubles, which lets NaN mark them as missing where a zero could pass for a
  // reading.
  for (const double value : {md.getBoardInfo().getBoardControlDivider(), md.getMotorInfo().getNumPolePairs(),
                             md.getMotorInfo().getWindingInductance(), md.getGearTrainInfo().getGearRatioNumerator(),
                             md.getBoardCalibrationInfo().getOffsetIBus(), md.getControllerInfo().getFocIdGains().getKp()}) {
    EXPECT_TRUE(sameDouble(kNaN, value));
  }
}

// Sends one value for many of the fields and checks the enum or number it maps to. Fields left out
// next to them must still read Unknown or NaN, so a getter that reads its neighbour's field would
// show.
TEST(NanoMotorDriverTest, ConfigurationReadsByTable) {
  Decoded d([](RootMessage& r) {
    auto& m = r.getMutableSettings().getMutableMotorDriver();
    // Mode 2 reads as FOC. The slew rate is sent only for the current, and the one for the voltage
    // must stay NaN.
    m.getMutableController().setMode(2).setSlewRateA(5.0f);
    // The two gain sets get different values, 1 and 2, so exchanging them would be noticed.
    m.getMutableController().getMutableFocIdGains().setKp(1.0f);
    m.getMutableController().getMutableFocIqGains().setKp(2.0f);
    // Port 5 reads as Halls and port 0 as Disabled. Zero is a sent choice, not a missing one, and
    // the same holds for the torque source.
    m.getMutableEncoders().setOutputEncoderSelection(5).setMotorEncoderSelection(0).setTorqueSource(0);
    // The boolean isAbsolute is returned as an initialization type: false gives Relative, and an
    // absent flag gives Unknown. Encoder type 4 reads as SPI_AKSIM_2.
    m.getMutableEncoders().getMutableEncoderA1Config().setTicksPerRevolution(4096).setIsAbsolute(false).setEncoderType(4);
    m.getMutableEncoders().getMutableHallConfig().setDirection(1);
    m.getMutableThermalModel().setActuatorTemperatureSource(1);
    // Hall offset 0 means zero degrees and must not be confused with the Unknown of the hall
    // order, which is not sent. The gain of -3 checks that the sign survives the conversion to
    // double.
    m.getMutableBoard().setHallOffset(0).setControlDivider(4).setCurrentSenseGain(-3);
    m.getMutableMotor().setWindingInductance(0.0005f).setMaxMotorSpeed(300.0f);
    m.getMutableBoardCalibration().setOffsetIBus(0.25f);
    // The numerator is read as a signed 32-bit number before it becomes a double, so these bits
    // give -1.0 and not 4294967295.0.
    r.getMutableSettings().getMutableActuator().getMutableGearTrain().setGearRatioNumerator(0xFFFFFFFFu);
  });
  const MotorDriverInfo& md = d.view.getMotorDriverInfo();
  EXPECT_EQ(md.getControllerInfo().getControlMode(), MD::MotorControlMode::FOC);
  EXPECT_EQ(md.getControllerInfo().getSlewRateCurrent(), 5.0);
  EXPECT_TRUE(sameDouble(kNaN, md.getControllerInfo().getSlewRateVoltage()));
  EXPECT_EQ(md.getControllerInfo().getFocIdGains().getKp(), 1.0);
  EXPECT_EQ(md.getControllerInfo().getFocIqGains().getKp(), 2.0);
  EXPECT_EQ(md.getEncoderInfo().getOutputEncoderPort(), MD::EncoderPort::Halls);
  EXPECT_EQ(md.getEncoderInfo().getMotorEncoderPort(), MD::EncoderPort::Disabled);
  EXPECT_EQ(md.getEncoderInfo().getTorqueSource(), MD::TorqueSource::Disabled);
  const auto& a1 = md.getEncoderInfo().getA1();
  EXPECT_EQ(a1.getTicksPerRevolution(), 4096.0);
  EXPECT_EQ(a1.getInitializationType(), MD::EncoderInitializationType::Relative);
  EXPECT_EQ(a1.getType(), MD::EncoderType::SPI_AKSIM_2);
  EXPECT_TRUE(sameDouble(kNaN, a1.getVelocityFilterSize()));
  EXPECT_EQ(md.getEncoderInfo().getHalls().getDirection(), MD::EncoderDirection::Reverse);
  EXPECT_EQ(md.getThermalModelInfo().getTemperatureSource(), MD::TemperatureSource::User);
  EXPECT_EQ(md.getBoardInfo().getHallOffset(), MD::HallOffset::DEGREES_0);
  EXPECT_EQ(md.getBoardInfo().getHallOrder(), MD::HallOrder::Unknown);
  EXPECT_EQ(md.getBoardInfo().getBoardControlDivider(), 4.0);
  EXPECT_EQ(md.getBoardInfo().getCurrentSensingGain(), -3.0);
  // The getter returns the stored inductance times 1000, here about 0.5. The expected value is
  // computed from the same float because 0.0005f is not exactly 0.0005 and a decimal literal could
  // miss by the last bits.
  EXPECT_EQ(md.getMotorInfo().getWindingInductance(), static_cast<double>(0.0005f) * 1000.0);
  EXPECT_TRUE(sameDouble(kNaN, md.getMotorInfo().getNumPolePairs()));
  EXPECT_EQ(md.getBoardCalibrationInfo().getOffsetIBus(), 0.25);
  EXPECT_EQ(md.getGearTrainInfo().getGearRatioNumerator(), -1.0);
  EXPECT_TRUE(sameDouble(kNaN, md.getGearTrainInfo().getGearRatioDenominator()));
}

// One row of the table below: a label for failure output, the function that prepares the message,
// and the expected result, where nullopt means that no error is reported.
struct ConfigCase {
  const char* name;
  std::function<void(RootMessage&)> fill;
  std::optional<std::string> error;
};

// An error exists only when the success flag is present and false. Reasons alone do not make one,
// whether the flag is missing or true. With a refusal, the fixed headline comes first and each
// reason follows on a new line after "* ", so the reasons a and b add "\n* a\n* b".
TEST(NanoMotorDriverTest, TryGetConfigError) {
  const ConfigCase cases[] = {
      {"no settings", [](RootMessage& r) { r.setSenderId(1); }, std::nullopt},
      {"settings without motor driver", [](RootMessage& r) { r.getMutableSettings().getMutableName().setName("n"); },
       std::nullopt},
      {"success absent with reasons",
       [](RootMessage& r) { r.getMutableSettings().getMutableMotorDriver().getMutableConfigErrors().add("a"); },
       std::nullopt},
      {"success true with reasons",
       [](RootMessage& r) {
         r.getMutableSettings().getMutableMotorDriver().setConfigSuccess(true).getMutableConfigErrors().add("a");
       },
       std::nullopt},
      {"refused without reasons",
       [](RootMessage& r) { r.getMutableSettings().getMutableMotorDriver().setConfigSuccess(false); },
       "Failed to set the desired configuration"},
      {"refused with two reasons",
       [](RootMessage& r) {
         auto& m = r.getMutableSettings().getMutableMotorDriver().setConfigSuccess(false);
         m.getMutableConfigErrors().add("a");
         m.getMutableConfigErrors().add("b");
       },
       "Failed to set the desired configuration\n* a\n* b"},
  };
  for (const auto& c : cases) {
    // Names the row in the output of a failing check; without it the failures of the six rows
    // would look alike.
    SCOPED_TRACE(c.name);
    RootMessage root;
    c.fill(root);
    EXPECT_EQ(NanoMotorDriver::tryGetConfigError(&root), c.error);
  }
  // A null message is accepted and counts as having no error.
  EXPECT_EQ(NanoMotorDriver::tryGetConfigError(nullptr), std::nullopt);
}

// The shown text differs only inside the reasons: a reason's controls and
// line feed stay on its own line, the raw text keeps the module's bytes.
TEST(NanoMotorDriverTest, TryGetShownConfigErrorShowsEachReasonOnItsLine) {
  RootMessage root;
  EXPECT_EQ(NanoMotorDriver::tryGetShownConfigError(&root), std::nullopt);
  EXPECT_EQ(NanoMotorDriver::tryGetShownConfigError(nullptr), std::nullopt);
  auto& m = root.getMutableSettings().getMutableMotorDriver().setConfigSuccess(false);
  // Without reasons the headline stands alone, with no line break after it.
  EXPECT_EQ(NanoMotorDriver::tryGetShownConfigError(&root), "Failed to set the desired configuration");
  // Holds two escape characters, a bell and a line feed. In the shown text they become the visible
  // pairs \e, \a and \n, so the reason stays on one line.
  m.getMutableConfigErrors().add("bad \x1b[31mRED\x1b[0m \a reason\nsecond line");
  // A backslash that is already in a reason is not doubled. The shown text is therefore for
  // reading only: a written \n in it may have been a line feed or those two characters.
  m.getMutableConfigErrors().add("plain \\ kept");
  EXPECT_EQ(NanoMotorDriver::tryGetShownConfigError(&root),
            "Failed to set the desired configuration\n* bad \\e[31mRED\\e[0m \\a reason\\nsecond line\n"
            "* plain \\ kept");
  // The same message through the other function: the control bytes come through unchanged, and the
  // line feed really splits the first reason.
  EXPECT_EQ(NanoMotorDriver::tryGetConfigError(&root),
            "Failed to set the desired configuration\n* bad \x1b[31mRED\x1b[0m \a reason\nsecond line\n"
            "* plain \\ kept");
}

TEST(EncoderPortConfigsTest, SelectThePortsConfiguration) {
  RootMessage root;
  root.getMutableSettings().getMutableMotorDriver().getMutableEncoders().getMutableEncoderB1Config().setOffset(0.5f);
  const auto& b1 = getProtocolConfig(MD::EncoderPort::B1, root);
  EXPECT_EQ(b1.getOffset(), 0.5f);

  RootMessage cleared;
  // Four ports that have no protocol configuration of their own. Halls is among them, although the
  // message does have a separate hall configuration.
  for (const auto port : {MD::EncoderPort::Halls, MD::EncoderPort::Unknown, MD::EncoderPort::Disabled,
                          MD::EncoderPort::PositionCommand}) {
    try {
      getMutableProtocolConfig(port, cleared);
      // Reached only if the call above did not throw. The explicit try block is used because
      // EXPECT_THROW checks the type of an exception but not its text.
      ADD_FAILURE();
    } catch (const vaxo::util::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), "Motor encoder must be one of: [a1,a2,b1,b2]");
    }
    EXPECT_THROW(getProtocolConfig(port, cleared), vaxo::util::IllegalArgumentError);
  }
  EXPECT_FALSE(cleared.hasSettings());  // a refused port marks nothing

  // Asking for a mutable configuration creates the path to it: settings, motor driver, encoders
  // and the B2 entry all become present, while the sibling A1 stays absent.
  auto& b2 = getMutableProtocolConfig(MD::EncoderPort::B2, cleared);
  const auto& encoders = cleared.getSettings().getMotorDriver().getEncoders();
  // Comparing addresses shows that the result refers into the message itself, so writing through
  // it changes the message.
  EXPECT_EQ(&b2, &encoders.getEncoderB2Config());
  EXPECT_TRUE(cleared.hasSettings() && cleared.getSettings().hasMotorDriver() &&
              cleared.getSettings().getMotorDriver().hasEncoders() && encoders.hasEncoderB2Config());
  EXPECT_FALSE(encoders.hasEncoderA1Config());
}

TEST(NanoInfoTest, AWrappingViewReadsTheRepliesValues) {
  RootMessage reply;
  reply.getMutableSettings().getMutableName().setFamily("legs");
  reply.getMutableFeedback().setVoltage(48.0f);
  // The view refers to the reply instead of copying it, as the address check at the end shows. The
  // reply must therefore outlive the view.
  NanoInfo view(reply);
  EXPECT_EQ(view.getFamily(), "legs");
  EXPECT_EQ(view.getActuator().getVoltage(), 48.0);
  // Nothing was parsed, so there is no receive time and it stays at zero.
  EXPECT_EQ(view.getReceiveTime(), 0);
  EXPECT_EQ(&view.getRootMessage(), &reply);
}

}  // namespace
}  // namespace vaxo::core::messages::nano
