/*
 * Checks how three small value types are parsed, printed, hashed and ordered, and how bytes become
 * colon-separated hex. Parsing is table driven: a loop takes each row through the constructor or
 * fromString, then through the accessors and the printer, or else matches the type and exact
 * message of the exception. Hashes and random texts are compared with results the test works out
 * itself by shifts, xor or wider arithmetic. The tests share only constant tables, so they can run
 * in any order.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <type_traits>
#include <unordered_set>

#include "util/errors.hpp"
#include "util/hex_encoding.hpp"
#include "util/mac_address.hpp"
#include "util/semantic_version.hpp"
#include "util/unique_identifier.hpp"

namespace vaxo::util {
namespace {

static_assert(std::is_trivially_copyable_v<MacAddress>);
static_assert(std::is_trivially_copyable_v<UniqueIdentifier>);
static_assert(std::is_trivially_copyable_v<SemanticVersion>);
// Twelve bytes are just enough for three 32-bit numbers, so a version has no room to remember
// whether its patch was written. That is why "1.2" and "1.2.0" must be equal and print alike
// below.
static_assert(sizeof(MacAddress) == 8 && sizeof(UniqueIdentifier) == 8 && sizeof(SemanticVersion) == 12);

// The two failures are kept apart because they arise at different stages: NumberFormat when a
// field is not a 32-bit hex number, IllegalArgument when the field count is wrong or a number does
// not fit a byte.
enum class Outcome { Value, NumberFormat, IllegalArgument };

struct MacCase {
  const char* text;
  Outcome outcome;
  std::int64_t value;            // for Value
  const char* printedOrMessage;  // the text of the address, or the error message
};

// The rows fix the order of the checks. Empty fields at the end are dropped before counting, so
// "01:23:45:67:89:AB:::" has six, while the leading empty field of ":01:23:45:67:89" counts as the
// sixth and then fails as a number. Fields are then judged left to right, each parsed and
// range-checked before the next: "zz:100:..." is a number error, "100:zz:..." a range error.
// Parsing is signed and 32 bits wide, so 7FFFFFFF is read and found out of range, but 80000000 is
// no number at all.
constexpr MacCase kMacCases[] = {
    {"01:23:45:67:89:AB", Outcome::Value, 0x0123456789AB, "01:23:45:67:89:AB"},
    {"1:2:3:4:5:6", Outcome::Value, 0x010203040506, "01:02:03:04:05:06"},
    {"01:23:45:67:89:ab", Outcome::Value, 0x0123456789AB, "01:23:45:67:89:AB"},
    {"ff:FF:fF:Ff:ff:ff", Outcome::Value, 0xFFFFFFFFFFFF, "FF:FF:FF:FF:FF:FF"},
    {"01:23:45:67:89:AB:", Outcome::Value, 0x0123456789AB, "01:23:45:67:89:AB"},
    {"01:23:45:67:89:AB:::", Outcome::Value, 0x0123456789AB, "01:23:45:67:89:AB"},
    {"+A:0:0:0:0:000000001", Outcome::Value, 0x0A0000000001, "0A:00:00:00:00:01"},
    {"01:23:45:67:89", Outcome::IllegalArgument, 0,
     "Could not parse \"01:23:45:67:89\". Expected format \"01:23:45:67:89:AB.\""},
    {"1:2:3:4:5:6:7", Outcome::IllegalArgument, 0,
     "Could not parse \"1:2:3:4:5:6:7\". Expected format \"01:23:45:67:89:AB.\""},
    {"", Outcome::IllegalArgument, 0, "Could not parse \"\". Expected format \"01:23:45:67:89:AB.\""},
    {":::::::", Outcome::IllegalArgument, 0, "Could not parse \":::::::\". Expected format \"01:23:45:67:89:AB.\""},
    {":01:23:45:67:89", Outcome::NumberFormat, 0, "For input string: \"\" under radix 16"},
    {"1::3:4:5:6", Outcome::NumberFormat, 0, "For input string: \"\" under radix 16"},
    {"zz:0:0:0:0:0", Outcome::NumberFormat, 0, "For input string: \"zz\" under radix 16"},
    {"0:0:0:0:0:zz:", Outcome::NumberFormat, 0, "For input string: \"zz\" under radix 16"},
    {"0x1:0:0:0:0:0", Outcome::NumberFormat, 0, "For input string: \"0x1\" under radix 16"},
    {" 1:0:0:0:0:0", Outcome::NumberFormat, 0, "For input string: \" 1\" under radix 16"},
    {"1 :0:0:0:0:0", Outcome::NumberFormat, 0, "For input string: \"1 \" under radix 16"},
    {"-:0:0:0:0:0", Outcome::NumberFormat, 0, "For input string: \"-\" under radix 16"},
    {"80000000:0:0:0:0:0", Outcome::NumberFormat, 0, "For input string: \"80000000\" under radix 16"},
    {"zz:100:0:0:0:0", Outcome::NumberFormat, 0, "For input string: \"zz\" under radix 16"},
    {"100:0:0:0:0:0", Outcome::IllegalArgument, 0, "out of range"},
    {"7FFFFFFF:0:0:0:0:0", Outcome::IllegalArgument, 0, "out of range"},
    {"100:zz:0:0:0:0", Outcome::IllegalArgument, 0, "out of range"},
    // A signed field would otherwise wrap into another byte.
    {"-1:0:0:0:0:0", Outcome::IllegalArgument, 0, "out of range"},
    {"0:0:0:0:0:-80", Outcome::IllegalArgument, 0, "out of range"},
    {"-80000000:0:0:0:0:0", Outcome::IllegalArgument, 0, "out of range"},
};

TEST(MacAddressTest, Parsing) {
  for (const MacCase& c : kMacCases) {
    SCOPED_TRACE(c.text);
    try {
      const MacAddress address = MacAddress::fromString(c.text);
      // Being an ASSERT, this leaves the whole test at the first row wrongly accepted, before its
      // placeholder value and error message are compared as if they were results.
      ASSERT_EQ(c.outcome, Outcome::Value);
      EXPECT_EQ(address.toLong(), c.value);
      EXPECT_EQ(address.toString(), c.printedOrMessage);
    } catch (const NumberFormatError& e) {
      EXPECT_EQ(c.outcome, Outcome::NumberFormat);
      EXPECT_EQ(std::string(e.what()), c.printedOrMessage);
    } catch (const IllegalArgumentError& e) {
      EXPECT_EQ(c.outcome, Outcome::IllegalArgument);
      EXPECT_EQ(std::string(e.what()), c.printedOrMessage);
    }
  }
  // The cast gives the null pointer the type of a C string. It must end in an error of its own
  // kind, not in the message for unparsable text.
  EXPECT_THROW(MacAddress::fromString(static_cast<const char*>(nullptr)), NullArgumentError);
}

TEST(MacAddressTest, TextAgreesWithFmtAndParsesBack) {
  // The fixed seed makes every run draw the same 2000 values, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 2000; ++i) {
    // Shifting out 16 of the 64 random bits leaves 48, which is the full range an address accepts,
    // and never a negative number.
    const auto value = static_cast<std::int64_t>(random() >> 16);
    const MacAddress address(value);
    const std::string expected =
        fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", (value >> 40) & 0xFF, (value >> 32) & 0xFF,
                    (value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    ASSERT_EQ(address.toString(), expected);
    ASSERT_EQ(MacAddress::fromString(expected), address);
  }
}

TEST(MacAddressTest, ValueRangeHashAndOrder) {
  // The first value is the smallest one over 48 bits. The two negative ones have their upper bytes
  // set as well, so all three meet the same check and message.
  for (const std::int64_t bad : {std::int64_t{1} << 48, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
    try {
      (void)MacAddress(bad);
      ADD_FAILURE() << bad;
    } catch (const IllegalArgumentError& e) {
      EXPECT_EQ(std::string(e.what()), "Expected upper 2 bytes to be zero");
    }
  }
  const MacAddress top((std::int64_t{1} << 48) - 1);
  EXPECT_EQ(top.toString(), "FF:FF:FF:FF:FF:FF");

  const MacAddress one = MacAddress::fromString("00:00:00:00:00:01");
  EXPECT_EQ(one.hashCode(), 1);
  // The hash is the upper 32 bits xor the lower 32: 0x00000123 ^ 0x456789AB gives 0x45678888.
  EXPECT_EQ(MacAddress(0x0123456789AB).hashCode(), 0x0123 ^ 0x456789AB);
  // Here the fold gives 0xFFFF0000, which is -65536 as a signed 32-bit number.
  EXPECT_EQ(top.hashCode(), static_cast<std::int32_t>(0xFFFFFFFFU ^ 0xFFFFU));
  EXPECT_EQ(one, MacAddress(1));
  EXPECT_EQ(std::hash<MacAddress>{}(one), std::hash<MacAddress>{}(MacAddress(1)));
  EXPECT_EQ(one.compareTo(top), -1);
  EXPECT_EQ(top.compareTo(one), 1);
  EXPECT_EQ(one.compareTo(MacAddress(1)), 0);
  EXPECT_LT(one, top);
  EXPECT_EQ(MacAddress().toString(), "00:00:00:00:00:00");

  const std::set<MacAddress> ordered = {top, one, MacAddress(0)};
  EXPECT_EQ(ordered.begin()->toLong(), 0);
  // The two equal addresses must collapse into one element, which needs std::hash and equality to
  // agree.
  const std::unordered_set<MacAddress> distinct = {one, MacAddress(1), top};
  EXPECT_EQ(distinct.size(), 2U);
}

TEST(HexEncodingTest, Groups) {
  const std::byte a[] = {std::byte{0x0A}};
  const std::byte b[] = {std::byte{0xDE}, std::byte{0xAD}, std::byte{0x00}};
  // The separator stands only between bytes, so no bytes give an empty text and one byte has no
  // colon. Each byte keeps two digits, zero included.
  EXPECT_EQ(HexEncoding::COLON_SEPARATED.encode({}), "");
  EXPECT_EQ(HexEncoding::COLON_SEPARATED.encode(a), "0A");
  EXPECT_EQ(HexEncoding::COLON_SEPARATED.encode(b), "DE:AD:00");
}

TEST(UniqueIdentifierTest, TextHashAndOrder) {
  const std::int64_t values[] = {0,
                                 1,
                                 255,
                                 -1,
                                 0x0123456789ABCDEF,
                                 std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max(),
                                 std::int64_t{1} << 32};
  for (const std::int64_t value : values) {
    const UniqueIdentifier id(value);
    // The unsigned copy makes the right shift below fill with zeros and lets fmt print a negative
    // value as its two's complement digits, without a minus sign.
    const auto bits = static_cast<std::uint64_t>(value);
    EXPECT_EQ(id.toString(), fmt::format("{:x}", bits)) << value;
    EXPECT_EQ(id.toLong(), value);
    EXPECT_EQ(id.hashCode(), static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32))));
  }
  EXPECT_EQ(UniqueIdentifier(0).toString(), "0");
  EXPECT_EQ(UniqueIdentifier(255).toString(), "ff");
  EXPECT_EQ(UniqueIdentifier(-1).toString(), "ffffffffffffffff");
  // Both halves of -1 are 0xFFFFFFFF and cancel out in the xor; for 1 << 32 only the upper half
  // contributes, giving 1.
  EXPECT_EQ(UniqueIdentifier(-1).hashCode(), 0);
  EXPECT_EQ(UniqueIdentifier(std::int64_t{1} << 32).hashCode(), 1);

  // Signed order: the identifiers with the top bit set come first.
  EXPECT_EQ(UniqueIdentifier(-1).compareTo(UniqueIdentifier(0)), -1);
  EXPECT_EQ(UniqueIdentifier(0).compareTo(UniqueIdentifier(-1)), 1);
  EXPECT_EQ(UniqueIdentifier(7).compareTo(UniqueIdentifier(7)), 0);
  const std::set<UniqueIdentifier> ordered(std::begin(values), std::end(values));
  EXPECT_EQ(ordered.begin()->toLong(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(UniqueIdentifier(5), UniqueIdentifier(5));
  EXPECT_NE(UniqueIdentifier(5), UniqueIdentifier(6));
}

// When ok is false the numbers and the printed text are placeholders that the test does not read.
struct VersionCase {
  const char* text;
  bool ok;
  std::int32_t major, minor, patch;
  const char* printed;
};

// Text is split at dots and trailing empty parts are dropped, so "1..." is 1.0 but "1..2" fails on
// its empty middle part. Only the first three parts are read: "1.2.3.x" passes while "1.2.x"
// fails. Missing parts count as zero, signs are accepted, and a part beyond 32 bits, such as
// 2147483648, is refused. A zero patch is not printed, but a zero minor is.
constexpr VersionCase kVersionCases[] = {
    {"1.2.3", true, 1, 2, 3, "1.2.3"},
    {"1.2", true, 1, 2, 0, "1.2"},
    {"1.2.0", true, 1, 2, 0, "1.2"},
    {"3", true, 3, 0, 0, "3.0"},
    {"1.0.0", true, 1, 0, 0, "1.0"},
    {"1.1.0", true, 1, 1, 0, "1.1"},
    {"1.2.3.4", true, 1, 2, 3, "1.2.3"},
    {"1.2.3.x", true, 1, 2, 3, "1.2.3"},
    {"1.2.3..x", true, 1, 2, 3, "1.2.3"},
    {"1.2.", true, 1, 2, 0, "1.2"},
    {"1...", true, 1, 0, 0, "1.0"},
    {"-1.2", true, -1, 2, 0, "-1.2"},
    {"+1.-2.+3", true, 1, -2, 3, "1.-2.3"},
    {"2147483647.0.-2147483648", true, 2147483647, 0, -2147483648, "2147483647.0.-2147483648"},
    {"1..2", false, 0, 0, 0, nullptr},
    {".1", false, 0, 0, 0, nullptr},
    {"", false, 0, 0, 0, nullptr},
    {".", false, 0, 0, 0, nullptr},
    {"...", false, 0, 0, 0, nullptr},
    {"1.a", false, 0, 0, 0, nullptr},
    {"a1.2", false, 0, 0, 0, nullptr},
    {"1.2.x", false, 0, 0, 0, nullptr},
    {" 1.2", false, 0, 0, 0, nullptr},
    {"1 .2", false, 0, 0, 0, nullptr},
    {"1.2 ", false, 0, 0, 0, nullptr},
    {"1.2.3 ", false, 0, 0, 0, nullptr},
    {"1.-", false, 0, 0, 0, nullptr},
    {"2147483648", false, 0, 0, 0, nullptr},
    {"0x1.0", false, 0, 0, 0, nullptr},
};

TEST(SemanticVersionTest, Parsing) {
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(c.text);
    try {
      const SemanticVersion v(c.text);
      ASSERT_TRUE(c.ok);
      EXPECT_EQ(v.getMajor(), c.major);
      EXPECT_EQ(v.getMinor(), c.minor);
      EXPECT_EQ(v.getPatch(), c.patch);
      EXPECT_EQ(v.toString(), c.printed);
      // Passing false must equal the default, which omits a zero patch; passing true, tested
      // further down, writes it out.
      EXPECT_EQ(v.toString(false), c.printed);
      EXPECT_EQ(v, SemanticVersion(c.major, c.minor, c.patch));
    } catch (const IllegalArgumentError& e) {
      // Every malformed text gives this one message with the whole input quoted, whichever part
      // was at fault.
      EXPECT_FALSE(c.ok);
      EXPECT_EQ(std::string(e.what()),
                std::string("Version must be a semantic version string, e.g., 'major.minor'. Found: ") + c.text);
    }
  }
  try {
    (void)SemanticVersion(static_cast<const char*>(nullptr));
    ADD_FAILURE();
  } catch (const IllegalArgumentError& e) {
    // A null pointer is reported as an illegal argument here, with the word null in place of the
    // text.
    EXPECT_EQ(std::string(e.what()), "Version must be a semantic version string, e.g., 'major.minor'. Found: null");
  }
}

TEST(SemanticVersionTest, OrderEqualityAndHash) {
  struct AtLeast {
    SemanticVersion version;
    std::int32_t major, minor, patch;
    bool expected;
  };
  // The first differing part decides: 2.0.0 is at least 1.9.9 although its minor and patch are
  // smaller, and 1.0.5 is below 1.1.0 despite its larger patch.
  const AtLeast cases[] = {
      {SemanticVersion("1.1.0"), 1, 0, 0, true},  {SemanticVersion("1.1.0"), 1, 1, 0, true},
      {SemanticVersion("1.1.0"), 1, 1, 1, false}, {SemanticVersion("1.1.0"), 2, 0, 0, false},
      {SemanticVersion("2.0.0"), 1, 9, 9, true},  {SemanticVersion("-1.5"), 0, 0, 0, false},
      {SemanticVersion("1.0.5"), 1, 1, 0, false},
  };
  for (const AtLeast& c : cases) {
    EXPECT_EQ(c.version.isAtLeast(c.major, c.minor, c.patch), c.expected)
        << c.version.toString() << " >= " << c.major << "." << c.minor << "." << c.patch;
  }

  EXPECT_EQ(SemanticVersion("1.2.0"), SemanticVersion("1.2"));
  EXPECT_NE(SemanticVersion("1.2.1"), SemanticVersion("1.2"));
  EXPECT_EQ(SemanticVersion("1.2.1").toString(), "1.2.1");
  EXPECT_EQ(SemanticVersion("1.2").toString(true), "1.2.0");

  // The hash is 31 * (31 * major + minor) + patch, so a major of 1 alone weighs 31 * 31 = 961.
  EXPECT_EQ(SemanticVersion("1.0.0").hashCode(), 961);
  EXPECT_EQ(SemanticVersion("0.1.0").hashCode(), 31);
  EXPECT_EQ(SemanticVersion("0.0.1").hashCode(), 1);
  // Wrapping 32-bit arithmetic, worked out in 64 bits.
  const std::int64_t wide = 31 * (31 * std::int64_t{2147483647} + 2147483647) + 7;
  // The wide sum is 992 * 2147483647 + 7, or 496 * 2^32 - 985, so its low 32 bits read as -985.
  // Going through unsigned types keeps just those bits.
  EXPECT_EQ(SemanticVersion(2147483647, 2147483647, 7).hashCode(),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide))));
  EXPECT_EQ(std::hash<SemanticVersion>{}(SemanticVersion("1.2")),
            std::hash<SemanticVersion>{}(SemanticVersion("1.2.0")));
}

}  // namespace
}  // namespace vaxo::util
