/*
 * Pins how the repeated-field containers grow, copy, compare and print. A typed suite runs the
 * shared rules over the five numeric containers, and plain tests cover what depends on the element
 * type, such as floating-point text and enum lookup. Many expectations are exact capacities, so a
 * changed growth rule shows up here even when the stored values stay right.
 */
#include "wirelet/repeated_field.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "util/errors.hpp"

namespace vaxo::wirelet {
namespace {

using vaxo::util::IllegalArgumentError;
using vaxo::util::IndexOutOfBoundsError;
using vaxo::util::NegativeSizeError;

// The fixture holds no state. Each test creates its own containers of TypeParam, and
// decltype(c.get(0)) names the element type where a cast is needed.
template <class C>
class NumericContainerTest : public ::testing::Test {};

using NumericContainers = ::testing::Types<RepeatedByte, RepeatedInt, RepeatedLong, RepeatedFloat, RepeatedDouble>;
TYPED_TEST_SUITE(NumericContainerTest, NumericContainers);

TYPED_TEST(NumericContainerTest, NewContainerIsEmptyAndOwnsNoStorage) {
  TypeParam c;
  EXPECT_EQ(c.length(), 0);
  EXPECT_EQ(c.capacity(), 0);
  // No storage is taken before the first element, so array() may be null and has to be read
  // together with the length.
  EXPECT_EQ(c.array(), nullptr);
  EXPECT_TRUE(c.toArray().empty());
  EXPECT_EQ(c.toString(), "[]");
  EXPECT_EQ(c.hashCode(), 0);
  try {
    c.get(0);
    FAIL() << "get(0) of an empty container";
  } catch (const IndexOutOfBoundsError& e) {
    // The exception type carries the whole meaning here, as the message is empty.
    EXPECT_STREQ(e.what(), "");
  }
}

TYPED_TEST(NumericContainerTest, AppendingOneAtATimeGrowsByHalf) {
  TypeParam c;
  std::vector<std::int32_t> capacities;
  for (int i = 0; i < 110; ++i) {
    // The values stay below 100, which a signed byte element can hold too.
    c.add(static_cast<decltype(c.get(0))>(i % 100));
    if (capacities.empty() || capacities.back() != c.capacity()) capacities.push_back(c.capacity());
  }
  // The first add takes room for 10. After that each step adds half the capacity, rounded down: 15
  // + 7 = 22, 33 + 16 = 49, 73 + 36 = 109.
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{10, 15, 22, 33, 49, 73, 109, 163}));
  EXPECT_EQ(c.length(), 110);
  for (int i = 0; i < 110; ++i) EXPECT_EQ(c.get(i), static_cast<decltype(c.get(0))>(i % 100));
}

TYPED_TEST(NumericContainerTest, GrowthRulesOfEachOperation) {
  {
    TypeParam c;
    // addLength returns the length before the call, and a request for nothing allocates nothing.
    EXPECT_EQ(c.addLength(0), 0);
    EXPECT_EQ(c.capacity(), 0);
    EXPECT_EQ(c.addLength(25), 0);
    EXPECT_EQ(c.capacity(), 25);
    EXPECT_EQ(c.addLength(2), 25);  // the returned index is where the caller writes
    EXPECT_EQ(c.length(), 27);
    EXPECT_EQ(c.get(26), 0);  // fresh storage is zero
  }
  {
    TypeParam c;
    c.reserve(3);
    EXPECT_EQ(c.capacity(), 3);
    for (int i = 0; i < 3; ++i) c.add(1);
    c.add(1);
    // Half of 3 rounds down to 1, so the capacity becomes 4, and the next step adds 2 to reach 6.
    EXPECT_EQ(c.capacity(), 4);
    c.add(1);
    EXPECT_EQ(c.capacity(), 6);
    // Zero and negative amounts are accepted by reserve and change nothing, unlike a negative
    // addLength or setLength.
    c.reserve(-5);
    c.reserve(0);
    EXPECT_EQ(c.capacity(), 6);
    c.reserve(2);  // 7 needed: half again the capacity
    EXPECT_EQ(c.capacity(), 9);
    c.reserve(100);  // more than half again: exactly what is needed
    // The amount is counted from the length and not from the capacity: 5 + 100 = 105.
    EXPECT_EQ(c.capacity(), 105);
  }
  {
    TypeParam c;
    c.setLength(2);
    EXPECT_EQ(c.capacity(), 2);
    c.setLength(4);
    EXPECT_EQ(c.capacity(), 4);
    // Shortening drops elements but keeps the storage.
    c.setLength(1);
    EXPECT_EQ(c.capacity(), 4);
    EXPECT_EQ(c.length(), 1);
  }
}

TYPED_TEST(NumericContainerTest, ClearKeepsStorageForTheNextFill) {
  TypeParam c;
  for (int i = 0; i < 50; ++i) c.add(1);
  const std::int32_t capacity = c.capacity();
  const auto* storage = c.array();
  c.clear();
  EXPECT_EQ(c.length(), 0);
  EXPECT_EQ(c.capacity(), capacity);
  for (int i = 0; i < 50; ++i) c.add(2);
  // The same pointer shows that the second fill went into the old storage, not merely into new
  // storage of equal size.
  EXPECT_EQ(c.array(), storage);
  EXPECT_EQ(c.capacity(), capacity);
}

TYPED_TEST(NumericContainerTest, CopyFromReusesStorageThatIsLargeEnough) {
  TypeParam big;
  big.reserve(100);
  TypeParam five;
  for (int i = 1; i <= 5; ++i) five.add(static_cast<decltype(five.get(0))>(i));
  // The target takes over the values and the length, but keeps its own larger capacity.
  big.copyFrom(five);
  EXPECT_EQ(big.capacity(), 100);
  EXPECT_EQ(big.length(), 5);
  EXPECT_TRUE(big.equals(five));

  TypeParam seven;
  for (int i = 0; i < 7; ++i) seven.add(9);
  const std::int32_t capacity = seven.capacity();
  TypeParam three;
  for (int i = 0; i < 3; ++i) three.add(4);
  seven.copyFrom(three);
  // The old length of 7 must not survive: only the three copied values count, in unchanged
  // storage.
  EXPECT_EQ(seven.capacity(), capacity);
  EXPECT_EQ(seven.length(), 3);
  EXPECT_TRUE(seven.equals(three));

  TypeParam empty;
  empty.copyFrom(five);
  EXPECT_EQ(empty.capacity(), 5);  // grown to exactly the other's length
  // Copying a container onto itself has to leave its values intact.
  empty.copyFrom(empty);
  EXPECT_TRUE(empty.equals(five));
}

TYPED_TEST(NumericContainerTest, AddAllAppendsOtherAndItself) {
  TypeParam c;
  for (int i = 1; i <= 7; ++i) c.add(static_cast<decltype(c.get(0))>(i));
  TypeParam other;
  other.addAll(c);
  other.addAll(other);  // growth moves the source: it must still read the old values
  ASSERT_EQ(other.length(), 14);
  // The seven values appear twice in order, so index 7 holds 1 again.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(other.get(i), static_cast<decltype(c.get(0))>(i % 7 + 1));
  const auto values = c.toArray();
  other.clear();
  // Takes three values from index 2, which are 3, 4 and 5.
  other.addAll(std::span(values).subspan(2, 3));
  EXPECT_EQ(other.toArray(), (decltype(values){3, 4, 5}));
}

TYPED_TEST(NumericContainerTest, IteratorStopsAtTheLengthItSaw) {
  TypeParam c;
  c.add(1);
  c.add(2);
  // The iterator fixes its end when it is created, so the 3 added afterwards is not visited. The
  // later forEach does see it.
  auto it = c.iterator();
  c.add(3);
  std::vector<int> seen;
  while (it.hasNext()) seen.push_back(static_cast<int>(it.next()));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  seen.clear();
  c.forEach([&](auto v) { seen.push_back(static_cast<int>(v)); });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TYPED_TEST(NumericContainerTest, BadSizesFailAndChangeNothing) {
  TypeParam c;
  c.add(5);
  const std::int32_t capacity = c.capacity();
  EXPECT_THROW(c.addLength(-1), NegativeSizeError);
  EXPECT_THROW(c.setLength(-1), NegativeSizeError);
  EXPECT_THROW(c.extendCapacityTo(-1), NegativeSizeError);
  // With one element already stored, the needed size exceeds the int32 range. reserve reports this
  // as NegativeSizeError, whereas addLength below ends in std::bad_alloc.
  EXPECT_THROW(c.reserve(std::numeric_limits<std::int32_t>::max()), NegativeSizeError);
  EXPECT_THROW(c.addLength(std::numeric_limits<std::int32_t>::max()), std::bad_alloc);
  // After all the refused calls the length, the capacity and the stored value are what they were.
  EXPECT_EQ(c.length(), 1);
  EXPECT_EQ(c.capacity(), capacity);
  EXPECT_EQ(c.get(0), 5);
  EXPECT_THROW(c.get(-1), IndexOutOfBoundsError);
  EXPECT_THROW(c.get(1), IndexOutOfBoundsError);
  // Shrinking the storage below the length keeps the invariant.
  for (int i = 0; i < 4; ++i) c.add(6);
  // Despite its name the call can also shrink. Five elements are stored, and cutting the storage
  // to 2 cuts the length to 2 as well, so the length never exceeds the capacity.
  c.extendCapacityTo(2);
  EXPECT_EQ(c.capacity(), 2);
  EXPECT_EQ(c.length(), 2);
}

TEST(RepeatedFieldTest, EqualityNeedsTheSameClassAndValues) {
  RepeatedInt ints;
  RepeatedLong longs;
  for (int i = 0; i < 3; ++i) {
    ints.add(i);
    longs.add(i);
  }
  // The numbers are the same, but containers of different element types are never equal here,
  // whichever side asks.
  EXPECT_FALSE(ints.equals(longs));
  EXPECT_FALSE(longs.equals(ints));
  RepeatedInt same;
  same.reserve(50);
  same.addAll(ints);
  EXPECT_TRUE(ints.equals(same));  // capacity plays no part
  EXPECT_TRUE(ints == same);
  same.add(3);
  EXPECT_FALSE(ints.equals(same));

  RepeatedFloat nan1;
  RepeatedFloat nan2;
  nan1.add(std::bit_cast<float>(0x7fc00001u));
  nan2.add(std::bit_cast<float>(0xffc12345u));
  // The two NaNs differ in sign and payload and still count as equal, although == on the floats
  // themselves would say no.
  EXPECT_TRUE(nan1.equals(nan2));
  RepeatedDouble zero;
  RepeatedDouble negativeZero;
  zero.add(0.0);
  negativeZero.add(-0.0);
  // Zeros are the opposite case: == calls 0.0 and -0.0 equal, but the containers tell them apart.
  EXPECT_FALSE(zero.equals(negativeZero));
  RepeatedDouble dnan1;
  RepeatedDouble dnan2;
  dnan1.add(std::numeric_limits<double>::quiet_NaN());
  dnan2.add(-std::numeric_limits<double>::signaling_NaN());
  EXPECT_TRUE(dnan1.equals(dnan2));
}

TEST(RepeatedFieldTest, TextOfIntegers) {
  RepeatedByte bytes;
  // Byte elements are signed and print as numbers, not as characters.
  for (int v : {-128, -1, 0, 127}) bytes.add(static_cast<std::int8_t>(v));
  EXPECT_EQ(bytes.toString(), "[-128, -1, 0, 127]");
  RepeatedLong longs;
  longs.add(std::numeric_limits<std::int64_t>::min());
  longs.add(42);
  EXPECT_EQ(longs.toString(), "[-9223372036854775808, 42]");
}

// A value and the text expected for it, without the brackets that the container adds.
struct FloatingText {
  double value;
  const char* text;
};

// Plain notation runs from 0.001 up to just below ten million, and beyond that an exponent is
// used, so 0.0001 gives 1.0E-4 and 1e7 gives 1.0E7. At least one digit follows the point, and no
// more digits are printed than identify the double: 0.1 + 0.2 needs 17.
constexpr FloatingText kDoubleTexts[] = {
    {1.0, "1.0"},
    {-2.5, "-2.5"},
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {0.001, "0.001"},
    {0.0001, "1.0E-4"},
    {123.456, "123.456"},
    {9999999.0, "9999999.0"},
    {1e7, "1.0E7"},
    {12345678.0, "1.2345678E7"},
    {0.1 + 0.2, "0.30000000000000004"},
    {1e23, "1.0E23"},
    {4.9e-324, "4.9E-324"},
    {1.7976931348623157e308, "1.7976931348623157E308"},
    {std::numeric_limits<double>::infinity(), "Infinity"},
    {-std::numeric_limits<double>::infinity(), "-Infinity"},
    {std::numeric_limits<double>::quiet_NaN(), "NaN"},
};

TEST(RepeatedFieldTest, TextOfDoublesIsShortest) {
  for (const FloatingText& row : kDoubleTexts) {
    RepeatedDouble c;
    c.add(row.value);
    EXPECT_EQ(c.toString(), std::string("[") + row.text + "]") << row.text;
  }
  RepeatedDouble two;
  two.add(1.5);
  two.add(-3.0);
  EXPECT_EQ(two.toString(), "[1.5, -3.0]");
}

TEST(RepeatedFieldTest, TextOfFloatsIsShortestForFloat) {
  // The digits only have to identify the float. Widened to double first, 0.1f would print as
  // 0.10000000149011612.
  constexpr std::pair<float, const char*> kRows[] = {
      {0.1f, "0.1"},          {3.1415927f, "3.1415927"}, {16777216.0f, "1.6777216E7"},
      {1.4e-45f, "1.4E-45"},  {3.4028235e38f, "3.4028235E38"}, {-1e-10f, "-1.0E-10"},
  };
  for (const auto& [value, text] : kRows) {
    RepeatedFloat c;
    c.add(value);
    EXPECT_EQ(c.toString(), std::string("[") + text + "]") << text;
  }
}

TEST(RepeatedByteTest, CopyFromPlainBytesComparesWithCapacity) {
  RepeatedByte c;
  c.reserve(100);
  const std::array<std::byte, 5> bytes{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{0xfe}, std::byte{5}};
  c.copyFrom(bytes);
  EXPECT_EQ(c.capacity(), 100);
  EXPECT_EQ(c.length(), 5);
  // The raw byte 0xfe is stored as a signed element and reads as -2, while asBytes gives the same
  // bits back as 0xfe.
  EXPECT_EQ(c.toString(), "[1, 2, 3, -2, 5]");
  RepeatedByte small;
  small.copyFrom(bytes);
  EXPECT_EQ(small.capacity(), 5);
  EXPECT_EQ(small.asBytes().size(), 5u);
  EXPECT_EQ(small.asBytes()[3], std::byte{0xfe});
  // The explicit size 2 leaves out the literal's terminating zero.
  small.addAll(std::as_bytes(std::span("ab", 2)));
  EXPECT_EQ(small.asChars().substr(5), "ab");
}

// The tables and converters live at namespace scope, so they outlast the containers in the tests.
// Lookups return pointers into these tables, which is why addresses can be compared below.
constexpr ProtoEnum kColours[] = {{0, "RED"}, {1, "GREEN"}};
const TableEnumConverter kColourConverter{kColours};
constexpr ProtoEnum kShapes[] = {{0, "ROUND"}};
const TableEnumConverter kShapeConverter{kShapes};

TEST(RepeatedEnumTest, HoldsNumbersAndLooksUpConstants) {
  RepeatedEnum c(kColourConverter);
  for (std::int32_t n : {1, 7, 0}) c.addValue(n);
  // Three single adds end at capacity 3, where the numeric containers would already hold room for
  // 10.
  EXPECT_EQ(c.capacity(), 3);
  EXPECT_EQ(c.getValue(1), 7);
  // 7 is in no table entry. The number itself is kept and printed, but the lookup gives null, so
  // callers have to test the pointer before using it.
  EXPECT_EQ(c.get(1), nullptr);
  ASSERT_NE(c.get(0), nullptr);
  EXPECT_EQ(c.get(0)->getName(), "GREEN");
  EXPECT_EQ(c.toString(), "[1, 7, 0]");
  std::vector<const ProtoEnum*> seen;
  c.forEach([&](const ProtoEnum* e) { seen.push_back(e); });
  EXPECT_EQ(seen, (std::vector<const ProtoEnum*>{&kColours[1], nullptr, &kColours[0]}));
  EXPECT_THROW(c.getValue(3), IndexOutOfBoundsError);
  // Appends keep growing by half, not by one.
  for (int i = 0; i < 100; ++i) c.addValue(1);
  // The bound works out to 155. Growth by half from at most 102 reaches no more than 153, so a
  // larger growth factor could overshoot it.
  EXPECT_LT(c.capacity(), 103 * 3 / 2 + 1);
  EXPECT_EQ(c.length(), 103);
}

TEST(RepeatedEnumTest, ConvertersMustMatchToCopyOrCompare) {
  // Both tables know the number 0, so the numbers alone cannot show which enum a container holds.
  // The converter has to decide.
  RepeatedEnum colours(kColourConverter);
  colours.addValue(1);
  RepeatedEnum shapes(kShapeConverter);
  shapes.addValue(1);
  shapes.addValue(0);
  try {
    colours.copyFrom(shapes);
    FAIL() << "copied across enum types";
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Enum types do not match");
  }
  // The copy is refused before anything changes, so the one colour is still there.
  EXPECT_EQ(colours.length(), 1);
  EXPECT_FALSE(colours.equals(shapes));

  RepeatedEnum more(kColourConverter);
  more.copyFrom(colours);
  EXPECT_TRUE(more.equals(colours));
  more.addAll(shapes);  // appending does not compare converters
  // Appending to itself doubles the three values held at that moment, 1, 1 and 0, and no more.
  more.addAll(more);
  EXPECT_EQ(more.toString(), "[1, 1, 0, 1, 1, 0]");
  RepeatedInt ints;
  ints.add(1);
  // The integer container holds the same single number 1 and is still not equal.
  EXPECT_FALSE(colours.equals(ints));
  // Returns the old length 6, and the two new slots read as 0.
  EXPECT_EQ(more.addLength(2), 6);
  EXPECT_EQ(more.getValue(7), 0);
}

}  // namespace
}  // namespace vaxo::wirelet
