/*
 * Checks the conversion between an angle in radians and a wire form that splits it into whole
 * turns and a float offset. Expected bytes pin what setRadians writes, while splitRadians is
 * probed directly for sign, range and saturation. toRadians covers the way back. The actuator
 * cases build on both directions: a set writes the legacy float and the split form, and a get
 * takes the split form once it has an offset. The motor position has no second source to fall back
 * on.
 */
#include "protocol/position_conversion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "util/errors.hpp"
#include "wire_fixtures.hpp"

namespace vaxo::protocol {
namespace {

using protos::control::ActuatorCommand;
using protos::control::ActuatorFeedback;
using protos::types::HighResPosition;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct RadiansCase {
  double radians;
  const char* wire;  // the HighResPosition written
};

// Field 1 holds the turn count in zigzag form, field 2 the offset as a float. 100 / (2 pi) is
// 15.9, so 15 turns go out as 30 (1E) with 5.752 left over; -15 becomes 29 (1D). 31.4 lies just
// below five turns (31.416) and stays a plain offset.
constexpr RadiansCase kRadiansCases[] = {
    {1.0, "15 0000803F"},
    {0.0, "15 00000000"},
    {100.0, "08 1E 15 3112B840"},
    {-100.0, "08 1D 15 3112B8C0"},
    {31.41592653589793, "08 0A 15 00000000"},   // five turns exactly
    {-31.41592653589793, "08 09 15 00000000"},  // offset +0.0
    {31.4, "15 3333FB41"},
    {-31.4, "15 3333FBC1"},
    {kNaN, "15 0000C07F"},
    {kInf, "08 FE FF FF FF FF FF FF FF FF 01 15 0000807F"},
    {-kInf, "08 FF FF FF FF FF FF FF FF FF 01 15 000080FF"},
};

TEST(PositionConversionTest, RadiansToHighResPosition) {
  for (const auto& c : kRadiansCases) {
    SCOPED_TRACE(c.radians);
    HighResPosition position;
    position.setRevolutions(99);  // below five turns the count is cleared
    setRadians(position, c.radians);
    EXPECT_EQ(testing::toHex(position.toByteArray()), testing::normalHex(c.wire));
    if (!position.hasRevolutions()) {
      EXPECT_EQ(position.getRevolutions(), 0);
    }
  }
}

TEST(PositionConversionTest, SplitKeepsTheSignAndStaysBelowOneTurn) {
  for (double x : {10 * kTwoPi + 0.5, -10 * kTwoPi - 0.5, 1e6, -1e6, 123456.789}) {
    const SplitPosition split = splitRadians(x);
    ASSERT_TRUE(split.hasRevolutions) << x;
    EXPECT_EQ(std::signbit(split.offset), std::signbit(x)) << x;
    EXPECT_LT(std::fabs(split.offset), kTwoPi) << x;
    // The offset is a float, so the sum cannot match x bit for bit; the tolerance grows with x and
    // is 1.0 at 1e6.
    EXPECT_NEAR(static_cast<double>(split.revolutions) * kTwoPi + split.offset, x, 1e-6 * std::fabs(x));
  }
  EXPECT_EQ(splitRadians(kInf).revolutions, kMax);
  EXPECT_EQ(splitRadians(-kInf).revolutions, kMin);
  EXPECT_EQ(splitRadians(kNaN).revolutions, 0);
  // Beyond the int64 range of turns the count saturates and the offset stays finite or infinite, never undefined.
  const SplitPosition huge = splitRadians(-1e300);
  EXPECT_EQ(huge.revolutions, kMin);
  EXPECT_EQ(huge.offset, -std::numeric_limits<float>::infinity());
}

TEST(PositionConversionTest, HighResPositionToRadians) {
  HighResPosition position;
  position.setOffset(0.25f);
  EXPECT_EQ(toRadians(position), 0.25);
  position.setRevolutions(10);
  EXPECT_EQ(toRadians(position), 0.25 + 10 * kTwoPi);

  HighResPosition turnsOnly;
  turnsOnly.setRevolutions(5);
  // A count without an offset is an error, not an offset of zero. The catch by hand also checks
  // the text, and FAIL() covers the case where nothing is thrown.
  try {
    toRadians(turnsOnly);
    FAIL() << "no error";
  } catch (const vaxo::util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "missing offset in high res position");
  }
}

TEST(PositionConversionTest, ActuatorWritesBothFormsAndReadsPreferHighRes) {
  ActuatorCommand command;
  setPosition(command, 1.0);
  EXPECT_EQ(testing::toHex(command.toByteArray()), testing::normalHex("0D 0000803F 62 05 15 0000803F"));
  EXPECT_TRUE(hasPosition(command));
  EXPECT_EQ(getPosition(command), 1.0);

  // The legacy float carries the full 100.0, while the nested message carries 15 turns and the
  // rest.
  ActuatorFeedback feedback;
  setPosition(feedback, 100.0);
  EXPECT_EQ(testing::toHex(feedback.toByteArray()),
            testing::normalHex("0D 0000C842 62 07 08 1E 15 3112B840"));

  ActuatorFeedback legacyOnly;
  EXPECT_TRUE(std::isnan(getPosition(legacyOnly)));
  legacyOnly.setLegacyPosition(1.5f);
  EXPECT_EQ(getPosition(legacyOnly), 1.5);
  legacyOnly.getMutablePosition().setRevolutions(10);  // no offset: falls back
  EXPECT_EQ(getPosition(legacyOnly), 1.5);
  // Once the offset is there, the turns set earlier count too and the legacy 1.5 is ignored.
  legacyOnly.getMutablePosition().setOffset(0.25f);
  EXPECT_EQ(getPosition(legacyOnly), 10 * kTwoPi + 0.25);

  ActuatorCommand none;
  EXPECT_FALSE(hasPosition(none));
  EXPECT_TRUE(std::isnan(getPosition(none)));
}

TEST(PositionConversionTest, MotorPositionHasNoFallback) {
  ActuatorFeedback feedback;
  feedback.setLegacyPosition(1.5f);
  EXPECT_TRUE(std::isnan(getMotorPosition(feedback)));
  // A count alone throws here, whereas getPosition falls back to the legacy float in the same
  // state.
  feedback.getMutableMotorPosition().setRevolutions(1);
  EXPECT_THROW(getMotorPosition(feedback), vaxo::util::IllegalArgumentError);
  feedback.getMutableMotorPosition().setOffset(1.0f);
  EXPECT_EQ(getMotorPosition(feedback), kTwoPi + 1.0);
}

}  // namespace
}  // namespace vaxo::protocol
