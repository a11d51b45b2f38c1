#include "protocol/io_pins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "util/errors.hpp"
#include "wire_fixtures.hpp"

namespace vaxo::protocol {
namespace {

using protos::control::IoData;
using protos::control::PinValue;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(IoPinsTest, NamesRunFromA1ToF8BankMajor) {
  std::string all;
  for (int i = 0; i < kPinCount; ++i) {
    const std::string name(pinName(i));
    EXPECT_EQ(name, std::string(1, static_cast<char>('a' + i / 8)) + static_cast<char>('1' + i % 8));
    EXPECT_EQ(pinIndex(name), i);
  }
  EXPECT_EQ(pinName(0), "a1");
  EXPECT_EQ(pinName(47), "f8");
  EXPECT_THROW(pinName(-1), vaxo::util::IndexOutOfBoundsError);
  EXPECT_THROW(pinName(48), vaxo::util::IndexOutOfBoundsError);
  for (const char* bad : {"", "a", "a0", "a9", "g1", "A1", "a10", "1a"}) {
    EXPECT_EQ(pinIndex(bad), std::nullopt) << bad;
  }
}

TEST(IoPinsTest, BankAndPinAccessMatchTheFields) {
  IoData io;
  getMutablePin(getMutableBank(io, 2), 2).setIntValue(5);  // c3
  EXPECT_EQ(testing::toHex(io.toByteArray()), testing::normalHex("1A 04 1A 02 10 0A"));
  EXPECT_TRUE(hasBank(io, 2));
  EXPECT_FALSE(hasBank(io, 0));
  EXPECT_EQ(getPinValue(io, *pinIndex("c3")), 5.0);
  EXPECT_TRUE(std::isnan(getPinValue(io, *pinIndex("c4"))));
  EXPECT_TRUE(std::isnan(getPinValue(io, *pinIndex("a1"))));
  EXPECT_THROW(getBank(io, 6), vaxo::util::IndexOutOfBoundsError);
  EXPECT_THROW(hasPin(io.getA(), 8), vaxo::util::IndexOutOfBoundsError);
  EXPECT_THROW(getPinValue(io, 48), vaxo::util::IndexOutOfBoundsError);

  // A present bank with no pin present has 8 pins without a value.
  IoData emptyBank;
  testing::mergeHex(emptyBank, "0A 00");
  for (int pin = 0; pin < kPinsPerBank; ++pin) EXPECT_TRUE(std::isnan(getPinValue(emptyBank, pin)));
}

TEST(IoPinsTest, IntegerWinsOverFloat) {
  PinValue both;
  testing::mergeHex(both, "10 01 1D 0000803F");
  EXPECT_EQ(getPinValue(both), -1.0);
  PinValue floatOnly;
  floatOnly.setFloatValue(2.5f);
  EXPECT_EQ(getPinValue(floatOnly), 2.5);
  EXPECT_TRUE(std::isnan(getPinValue(PinValue())));

  // Merging keeps both values; the integer still wins.
  PinValue merged;
  merged.setIntValue(7);
  merged.mergeFrom(floatOnly);
  EXPECT_TRUE(merged.hasIntValue() && merged.hasFloatValue());
  EXPECT_EQ(getPinValue(merged), 7.0);
}

TEST(IoPinsTest, ClearRestoresEveryPin) {
  IoData io;
  testing::mergeHex(io, "0A 04 0A 02 10 02 32 07 42 05 1D 0000003F");  // a1 = 1, f8 = 0.5
  EXPECT_EQ(getPinValue(io, 0), 1.0);
  EXPECT_EQ(getPinValue(io, 47), 0.5);
  io.clear();
  for (int i = 0; i < kPinCount; ++i) {
    const PinValue& pin = getPin(getBank(io, i / kPinsPerBank), i % kPinsPerBank);
    EXPECT_FALSE(pin.hasIntValue() || pin.hasFloatValue()) << pinName(i);
    EXPECT_EQ(pin.getIntValue(), 0) << pinName(i);
    EXPECT_TRUE(std::isnan(pin.getFloatValue())) << pinName(i);
    EXPECT_TRUE(std::isnan(getPinValue(io, i))) << pinName(i);
  }
}

struct StoreCase {
  double value;
  const char* wire;  // the PinValue written
};

const StoreCase kStoreCases[] = {
    {0.0, "10 00"},
    {-0.0, "10 00"},
    {-1.0, "10 01"},
    {42.0, "10 54"},
    {-0x1p63, "10 FF FF FF FF FF FF FF FF FF 01"},
    {0.5, "1D 0000003F"},
    {kNaN, "1D 0000C07F"},
    {kInf, "1D 0000807F"},
    {-kInf, "1D 000080FF"},
    // Whole numbers beyond the int64 range keep their magnitude as a float.
    {0x1p63, "1D 0000005F"},
    {1e300, "1D 0000807F"},
};

TEST(IoPinsTest, StoresWholeNumbersAsIntegersAndEverythingElseAsFloat) {
  for (const auto& c : kStoreCases) {
    SCOPED_TRACE(c.value);
    PinValue pin;
    pin.setIntValue(7).setFloatValue(7.5f);  // exactly one of the two stays
    setPinValue(pin, c.value);
    EXPECT_EQ(testing::toHex(pin.toByteArray()), testing::normalHex(c.wire));
  }
}

}  // namespace
}  // namespace vaxo::protocol
