// The assembly of the messages `device send` sends: the entry mapping and
// its count error, each fill step with the values the module reads, the
// order in which later steps win, and the refusal of a message that no
// datagram can carry.
#include "gui/tools/cli/device/outgoing_messages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/ipc/network/transport/cli_comms.hpp"
#include "gui/tools/config/util/return_code_error.hpp"

namespace vaxo::gui::tools::cli::device {
namespace {

using config::util::ReturnCodeError;
using core::ipc::network::DeviceAddress;
using core::messages::MotionStopStrategy;
using core::messages::PositionLimitStrategy;
using core::messages::nano::NanoCommand;

// Exercises the fill functions on in-memory inputs, with no device or network involved. Each test
// makes an OutgoingMessages with one message per target, passes its messages through one or more
// fills and reads the fields back. Presence is checked beside values, because a field holding zero
// and a field never written mean different things to the receiver. Refusals go through errorOf and
// are compared as whole strings, so changing an error's wording breaks these tests. The input
// tables are constant and every test builds its own messages, so the tests can run in any order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs the action and hands back the text of its ReturnCodeError, checking exit code 1 on the way.
// An action that does not throw yields "no error", which matches no expected text, so a missing
// refusal fails the comparison. Other exception types pass through and fail the test. The check
// has to be an EXPECT, since ASSERT macros cannot be used in a function that returns a value.
std::string errorOf(const auto& action) {
  try {
    action();
  } catch (const ReturnCodeError& e) {
    EXPECT_EQ(e.getExitCode(), 1);
    return e.what();
  }
  return "no error";
}

struct CountCase {
  const char* name;
  std::int32_t count;
  std::int32_t targets;
  const char* error;  // nullptr: accepted
  // Read only for accepted rows; refused rows carry false as filler.
  bool single;
};

// A count is accepted when it is 1 or equals the number of targets. The expected text shortens to
// "Expected 1." for a single target, where both choices are the same. A count of -1 is what a
// group without any list reports, as the "no list" row of kBadSafety shows.
constexpr CountCase kCounts[] = {
    {"Gains", 1, 1, nullptr, true},
    {"Gains", 1, 5, nullptr, true},
    {"Gains", 3, 3, nullptr, false},
    {"Gains", 3, 2, "Gains contains 3 devices. Expected 2 or 1.", false},
    {"Gains", 2, 1, "Gains contains 2 devices. Expected 1.", false},
    {"Gains", 0, 2, "Gains contains 0 devices. Expected 2 or 1.", false},
    {"Safety parameters", 2, 3, "Safety parameters contains 2 devices. Expected 3 or 1.", false},
    {"Safety parameters", -1, 1, "Safety parameters contains -1 devices. Expected 1.", false},
    // A name is text, never a format.
    {"100% %s", 2, 3, "100% %s contains 2 devices. Expected 3 or 1.", false},
};

TEST(CheckIndexTest, CountsMapByPositionOrFromTheOneEntry) {
  for (const CountCase& c : kCounts) {
    if (c.error == nullptr) {
      const EntryMapping mapping = checkIndex(c.name, c.count, c.targets);
      EXPECT_EQ(mapping.isSingle(), c.single) << c.count << " for " << c.targets;
      // Index 2 tells the mappings apart: a single entry serves target 2 from entry 0, while three
      // entries for three targets give entry 2.
      EXPECT_EQ(mapping(2), c.single ? 0U : 2U);
    } else {
      EXPECT_EQ(errorOf([&] { (void)checkIndex(c.name, c.count, c.targets); }), c.error);
    }
  }
}

// Every list holds exactly one entry, so the result fits any number of targets.
SafetyParameters oneOfEach() {
  SafetyParameters s;
  s.position = SafetyParameters::Position{std::vector<double>{-1.5}, std::vector<double>{40.0},
                                          std::vector<PositionLimitStrategy>{PositionLimitStrategy::MotorHold}};
  s.velocity = SafetyParameters::Limits{std::vector<double>{-2.0}, std::vector<double>{2.0}};
  s.effort = SafetyParameters::Limits{std::vector<double>{-3.0}, std::vector<double>{3.0}};
  s.mStop = SafetyParameters::MotionStop{std::vector<MotionStopStrategy>{MotionStopStrategy::MotorOff}};
  return s;
}

TEST(FillSafetyParamsTest, OneEntryServesEveryTarget) {
  OutgoingMessages out(3);
  fillSafetyParams(out.messages(), oneOfEach());
  for (const RootMessage& m : out.messages()) {
    const auto& a = m.getSettings().getActuator();
    // A small angle travels as an offset alone. The maximum of 40 is split into whole turns and a
    // rest: 6 turns are about 37.699 rad, which leaves about 2.3009.
    EXPECT_FALSE(a.getMinPosition().hasRevolutions());
    EXPECT_EQ(a.getMinPosition().getOffset(), -1.5F);
    EXPECT_EQ(a.getMaxPosition().getRevolutions(), 6);
    EXPECT_EQ(a.getMaxPosition().getOffset(), 2.3008880615234375F);
    EXPECT_EQ(a.getMinPositionLimitStrategy(), 0);  // HOLD_POSITION
    EXPECT_EQ(a.getMaxPositionLimitStrategy(), 0);
    // The strategy's number is 0, so the value alone would not prove that it was written.
    EXPECT_TRUE(a.hasMinPositionLimitStrategy());
    EXPECT_EQ(a.getMinVelocity(), -2.0F);
    EXPECT_EQ(a.getMaxVelocity(), 2.0F);
    EXPECT_EQ(a.getMinEffort(), -3.0F);
    EXPECT_EQ(a.getMaxEffort(), 3.0F);
    EXPECT_EQ(a.getMotionStopStrategy(), 1);  // MOTOR_OFF
    // The fill leaves the echo out; the frame size test below adds it to a copy, as the exchange
    // does.
    EXPECT_FALSE(m.hasEcho());
  }
}

// Four entries for four targets map by position. Upper limits are absent throughout, yet the one
// strategy list must still set both the minimum and the maximum strategy.
TEST(FillSafetyParamsTest, EntryJGoesToTargetJWithEveryStrategyNumber) {
  SafetyParameters s;
  s.position = SafetyParameters::Position{
      std::vector<double>{30.0, -40.0, kNaN, 0.0}, std::nullopt,
      std::vector<PositionLimitStrategy>{PositionLimitStrategy::Disabled, PositionLimitStrategy::MotorOff,
                                         PositionLimitStrategy::DampedSpring, PositionLimitStrategy::Unknown}};
  s.velocity = SafetyParameters::Limits{std::vector<double>{kNaN, 1.0, 2.0, 1e300}, std::nullopt};
  s.mStop = SafetyParameters::MotionStop{std::vector<MotionStopStrategy>{
      MotionStopStrategy::Disabled, MotionStopStrategy::MotorOff, MotionStopStrategy::MotorHold,
      MotionStopStrategy::None}};
  OutgoingMessages out(4);
  fillSafetyParams(out.messages(), s);
  // The lambda returns a copy of the actuator, so whatever is read through it must be used within
  // the same statement.
  const auto actuator = [&](std::size_t i) { return out.messages()[i].getSettings().getActuator(); };
  // 30 rad is almost five turns but still goes out unsplit, whereas -40 becomes -6 turns and a
  // negative rest. Turns and rest share the sign of the input.
  EXPECT_EQ(actuator(0).getMinPosition().getOffset(), 30.0F);
  EXPECT_FALSE(actuator(0).getMinPosition().hasRevolutions());
  EXPECT_EQ(actuator(1).getMinPosition().getRevolutions(), -6);
  EXPECT_EQ(actuator(1).getMinPosition().getOffset(), -2.3008880615234375F);
  EXPECT_TRUE(std::isnan(actuator(2).getMinPosition().getOffset()));
  // Number 0 is covered by MotorHold in the test above, so the two tests together check 0 to 3.
  const std::int32_t strategies[] = {3, 2, 1};  // DISABLED, MOTOR_OFF, DAMPED_SPRING
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(actuator(i).getMinPositionLimitStrategy(), strategies[i]) << i;
    EXPECT_EQ(actuator(i).getMaxPositionLimitStrategy(), strategies[i]) << i;
    EXPECT_FALSE(actuator(i).hasMaxPosition());
    // The motion stop entries are listed in the order of their numbers, so the index is the
    // expected value. These numbers differ from the position limit ones: Disabled is 0 here and 3
    // there.
    EXPECT_EQ(actuator(i).getMotionStopStrategy(), static_cast<std::int32_t>(i)) << i;
    EXPECT_TRUE(actuator(i).hasMotionStopStrategy());
  }
  // The label for no value: the limit still goes out, neither strategy does.
  EXPECT_TRUE(actuator(3).hasMinPosition());
  EXPECT_FALSE(actuator(3).hasMinPositionLimitStrategy());
  EXPECT_FALSE(actuator(3).hasMaxPositionLimitStrategy());
  EXPECT_FALSE(actuator(3).hasMotionStopStrategy());
  // NaN is sent as NaN; a double beyond the float range as infinity.
  EXPECT_TRUE(actuator(0).hasMinVelocity());
  EXPECT_TRUE(std::isnan(actuator(0).getMinVelocity()));
  EXPECT_EQ(actuator(3).getMinVelocity(), std::numeric_limits<float>::infinity());
}

TEST(FillSafetyParamsTest, AMotionStopWithoutValueStillMakesTheMessageSendable) {
  SafetyParameters s;
  s.mStop = SafetyParameters::MotionStop{std::vector<MotionStopStrategy>{MotionStopStrategy::None}};
  OutgoingMessages out(1);
  fillSafetyParams(out.messages(), s);
  const RootMessage& m = out.messages()[0];
  EXPECT_TRUE(m.hasSettings());
  EXPECT_TRUE(m.getSettings().hasActuator());
  // The actuator is present but empty, and that presence alone makes the root message non-empty.
  EXPECT_EQ(m.getSettings().getActuator().getPresenceBits(), 0);
  EXPECT_NE(m.getPresenceBits(), 0);
}

// One refused input: make alters an empty SafetyParameters, and what labels the row in failure
// output.
struct BadSafety {
  const char* what;
  void (*make)(SafetyParameters&);
  std::size_t targets;
  const char* error;
};

const BadSafety kBadSafety[] = {
    {"no list", [](SafetyParameters& s) { s.position = SafetyParameters::Position{}; }, 1,
     "Safety parameters contains -1 devices. Expected 1."},
    {"count mismatch", [](SafetyParameters& s) { s.velocity = SafetyParameters::Limits{std::vector<double>{1, 2}, {}}; },
     3, "Safety parameters contains 2 devices. Expected 3 or 1."},
    {"short list",
     [](SafetyParameters& s) {
       // The group counts as 3 devices, so its one-entry maximum list is refused. Repeating a
       // single entry is decided for the whole group, not list by list.
       s.velocity = SafetyParameters::Limits{std::vector<double>{1, 2, 3}, std::vector<double>{1}};
     },
     3, "Safety parameters list velocity/max_limit holds 1 values, but the file describes 3 devices."},
    {"empty list beside a single entry",
     [](SafetyParameters& s) {
       // A list that is present but empty is an error, unlike an absent one, which the next row's
       // effort group uses validly.
       s.effort = SafetyParameters::Limits{std::vector<double>{1}, std::vector<double>{}};
     },
     2, "Safety parameters list effort/max_limit holds 0 values, but the file describes 1 devices."},
    {"mstop without strategy",
     [](SafetyParameters& s) {
       // This group is valid on its own. It is here so that a fill writing group by group would
       // leave effort values behind before mstop fails.
       s.effort = SafetyParameters::Limits{std::vector<double>{1}, std::nullopt};
       s.mStop = SafetyParameters::MotionStop{};
     },
     1, "Safety parameters group mstop has no strategy list."},
};

TEST(FillSafetyParamsTest, EntriesSomeTargetWouldLackAreRefusedBeforeAnyWrite) {
  for (const BadSafety& c : kBadSafety) {
    SafetyParameters s;
    c.make(s);
    OutgoingMessages out(c.targets);
    EXPECT_EQ(errorOf([&] { fillSafetyParams(out.messages(), s); }), c.error) << c.what;
    // No presence bit may be set in any message, which shows that all groups are checked before
    // the first write.
    for (const RootMessage& m : out.messages()) EXPECT_EQ(m.getPresenceBits(), 0) << c.what;
  }
}

// Makes one entry per value, with Kp at ten times the velocity so that each result can be traced
// to its entry. Minimum velocity is used because the safety fill writes it too.
Gains gainsWithVelocity(std::vector<float> values) {
  Gains gains;
  for (float v : values) {
    gains.push_back(std::make_shared<NanoCommand>());
    auto& actuator = gains.back()->getRootMessage().getMutableSettings().getMutableActuator();
    actuator.setMinVelocity(v);
    actuator.getMutablePositionGains().setKp(v * 10);
  }
  return gains;
}

TEST(FillGainsTest, GainsMergeAfterTheSafetyFillAndWinWhereBothWrite) {
  OutgoingMessages out(2);
  // Order matters: with the two fills swapped, the minimum velocity would end as -2 instead of 7
  // and 8.
  fillSafetyParams(out.messages(), oneOfEach());
  fillGains(out.messages(), gainsWithVelocity({7.0F, 8.0F}));
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& a = out.messages()[i].getSettings().getActuator();
    EXPECT_EQ(a.getMinVelocity(), 7.0F + static_cast<float>(i));  // the gains entry's value
    EXPECT_EQ(a.getMaxVelocity(), 2.0F);                           // the safety fill's, kept
    EXPECT_EQ(a.getPositionGains().getKp(), 70.0F + 10.0F * static_cast<float>(i));
  }
  OutgoingMessages five(5);
  fillGains(five.messages(), gainsWithVelocity({4.0F}));
  for (const RootMessage& m : five.messages()) EXPECT_EQ(m.getSettings().getActuator().getMinVelocity(), 4.0F);
  // The reader's array stays as it was for the next target.
  OutgoingMessages three(3);
  EXPECT_EQ(errorOf([&] { fillGains(three.messages(), gainsWithVelocity({1, 2})); }),
            "Gains contains 2 devices. Expected 3 or 1.");
  // An empty gains list is refused rather than taken as nothing to do.
  EXPECT_EQ(errorOf([&] { fillGains(three.messages(), Gains{}); }), "Gains contains 0 devices. Expected 3 or 1.");
}

TEST(FillMobileLayoutTest, BytesTypeAndVersionGoIntoEveryMessageAndPersistComesLast) {
  // The zero byte and 0xFF show that the layout is handled as raw bytes; a copy that stopped at a
  // terminator would keep only one.
  const std::vector<std::byte> layout = {std::byte{'{'}, std::byte{0}, std::byte{0xFF}, std::byte{'}'}};
  OutgoingMessages out(2);
  fillMobileLayout(out.messages(), layout);
  fillMobileLayout(out.messages(), std::span<const std::byte>());  // replaces, never appends
  fillMobileLayout(out.messages(), layout);
  fillPersist(out.messages());
  for (const RootMessage& m : out.messages()) {
    const auto& mobile = m.getSettings().getMobile();
    ASSERT_TRUE(mobile.hasLayout());
    // Three fills of 4, 0 and 4 bytes leave 4; appending would give 8.
    EXPECT_EQ(mobile.getLayout().length(), 4);
    EXPECT_EQ(static_cast<unsigned char>(mobile.getLayout().get(2)), 0xFFU);
    EXPECT_EQ(mobile.getLayoutSerializationType(), 1);
    EXPECT_EQ(mobile.getLayoutVersionMajor(), 1);
    EXPECT_TRUE(mobile.hasLayoutVersionMinor());
    EXPECT_EQ(mobile.getLayoutVersionMinor(), 0);
    EXPECT_TRUE(m.getSettings().getPersistAll());
  }
  OutgoingMessages empty(1);
  fillMobileLayout(empty.messages(), std::span<const std::byte>());
  // An empty layout is still sent as a present field of length 0, with its type set.
  EXPECT_TRUE(empty.messages()[0].getSettings().getMobile().hasLayout());
  EXPECT_EQ(empty.messages()[0].getSettings().getMobile().getLayout().length(), 0);
  EXPECT_EQ(empty.messages()[0].getSettings().getMobile().getLayoutSerializationType(), 1);

  OutgoingMessages persist(2);
  fillPersist(persist.messages());
  for (const RootMessage& m : persist.messages()) {
    RootMessage expected;
    expected.getMutableSettings().setPersistAll(true);
    // Comparing whole messages proves that fillPersist sets the flag and nothing else.
    EXPECT_TRUE(m.equals(expected));
  }
}

TEST(CheckFrameSizesTest, TheSizeIsTheFrameTheExchangeSends) {
  // The frame the exchange builds, echo included, for several sizes and sub-addresses.
  for (const std::size_t layoutBytes : {0UL, 100UL, 16000UL, 65000UL}) {
    for (const std::int32_t sub : {0, 1, 200, 16383}) {
      OutgoingMessages out(1);
      fillMobileLayout(out.messages(), std::vector<std::byte>(layoutBytes));
      RootMessage sent;
      sent.copyFrom(out.messages()[0]);
      // The message given to frameSizeOf has no echo, yet its result must equal this frame's size.
      // The size therefore already allows for an echo with the largest possible time.
      sent.getMutableEcho().setTxTime(std::numeric_limits<std::uint64_t>::max()).setSequenceNumber(0);
      const auto frame = core::ipc::network::CliComms::encodeDelimitedMessage(sent, sub);
      EXPECT_EQ(frameSizeOf(out.messages()[0], sub), frame.size()) << layoutBytes << " " << sub;
    }
  }
}

TEST(CheckFrameSizesTest, AMessageBeyondOneDatagramIsRefused) {
  const std::vector<DeviceAddress> targets = {DeviceAddress::forString("10.0.0.1"),
                                              DeviceAddress::forString("10.0.0.2")};
  OutgoingMessages fits(2);
  OutgoingMessages tooLarge(2);
  // The limit of 65507 leaves 107 bytes for the other fields and framing here, which is enough.
  // The 65480 bytes below would fit by themselves, but leave only 27.
  fillMobileLayout(fits.messages(), std::vector<std::byte>(65400));
  fillMobileLayout(tooLarge.messages(), std::vector<std::byte>(65480));
  EXPECT_NO_THROW(checkFrameSizes(fits.messages(), targets));
  // Sub-address 0 matches the target, whose address is printed with ";0" in the error.
  const std::size_t size = frameSizeOf(tooLarge.messages()[0], 0);
  EXPECT_GT(size, kMaxDatagramBytes);
  // Both messages are too large; the error names the first target.
  EXPECT_EQ(errorOf([&] { checkFrameSizes(tooLarge.messages(), targets); }),
            "The message for /10.0.0.1:16665;0 takes " + std::to_string(size) +
                " bytes in its frame; one datagram holds at most 65507.");
}

}  // namespace
}  // namespace vaxo::gui::tools::cli::device
