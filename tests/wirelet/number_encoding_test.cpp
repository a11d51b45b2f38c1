/*
 * Tests the writers that turn numbers, booleans and bytes into text inside a RepeatedByte, from
 * whole values down to the digit helpers that work on a bare array. Fixed tables pin the chosen
 * format, such as where doubles change to exponent form. Large generated sets are compared with
 * independent peers: std::to_chars for integers, printf for fixed-point doubles and Python for
 * Base64. The random generators have fixed seeds. Buffer growth is tested on its own, since the
 * writers append to whatever the buffer already holds.
 */
#include "wirelet/number_encoding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "subprocess.hpp"
#include "util/errors.hpp"

namespace vaxo::wirelet {
namespace {

using N = NumberEncoding;

// Runs one writer on an empty buffer and returns what it appended. The value's type is deduced
// apart from the writer's parameter, so a caller has to cast to the width it means to test.
template <class Write, class Value>
std::string text(Write write, Value value) {
  RepeatedByte out;
  write(value, out);
  return std::string(out.asChars());
}

template <class Int>
std::string peerText(Int value) {
  // 32 characters leave room to spare: the longest 64-bit results, the signed minimum and the
  // unsigned maximum, take 20.
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// Entries are compared as whole words, so a change to any byte of a tested entry fails here with
// its index, not just as wrong text from some writer.
TEST(NumberEncodingTest, DigitTables) {
  constexpr std::pair<int, std::uint32_t> kEntries[] = {
      {0, 0x11303030}, {7, 0x13373030}, {40, 0x22303430}, {45, 0x23353430},
      {100, 0x31303031}, {120, 0x32303231}, {123, 0x33333231},
  };
  for (const auto& [i, word] : kEntries) EXPECT_EQ(N::THREE_DIGITS[static_cast<std::size_t>(i)], word) << i;
  EXPECT_EQ(N::DIGIT_PAIRS[7], 0x3730);
  EXPECT_EQ(N::DIGIT_PAIRS[99], 0x3939);
}

TEST(NumberEncodingTest, IntegersOfEveryLength) {
  std::vector<std::int64_t> values{0, -1, 1000, 123456789, std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min()};
  std::int64_t p = 1;
  for (int digits = 1; digits <= 18; ++digits, p *= 10) {
    // These values sit on both sides of each change in length. For digits = 4, p is 1000 and the
    // values are 999, 1000, 1001, 2000 and 9099, each also negated.
    for (std::int64_t v : {p - 1, p, p + 1, 2 * p, 9 * p + 99}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937_64 random(7);
  // The random shift spreads the values over all bit widths; unshifted 64-bit numbers would nearly
  // all have 18 to 20 digits.
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
  values.push_back(std::numeric_limits<std::int64_t>::max());
  values.push_back(std::numeric_limits<std::int64_t>::min());
  for (std::int64_t v : values) {
    ASSERT_EQ(text(N::writeLong, v), peerText(v)) << v;
    ASSERT_EQ(text(N::writeUnsignedLong, static_cast<std::uint64_t>(v)), peerText(static_cast<std::uint64_t>(v))) << v;
    // The cast keeps the low 32 bits, so the 32-bit writers get a value from every entry,
    // including those far outside their range.
    const auto v32 = static_cast<std::int32_t>(v);
    ASSERT_EQ(text(N::writeInt, v32), peerText(v32)) << v32;
    ASSERT_EQ(text(N::writeUnsignedInt, static_cast<std::uint32_t>(v)), peerText(static_cast<std::uint32_t>(v)));
  }
  // The loop's last power is 10^17, so 10^18, the largest power of ten that fits a signed 64-bit
  // value, is named here. The 10^19 below fits only the unsigned writer.
  EXPECT_EQ(text(N::writeLong, std::int64_t{1000000000000000000}), "1000000000000000000");
  EXPECT_EQ(text(N::writeUnsignedInt, 0xffffffffu), "4294967295");
  EXPECT_EQ(text(N::writeUnsignedLong, ~std::uint64_t{0}), "18446744073709551615");
  EXPECT_EQ(text(N::writeUnsignedLong, std::uint64_t{10000000000000000000u}), "10000000000000000000");
}

TEST(NumberEncodingTest, WritersAppendAndReserveTheirWorstCase) {
  RepeatedByte out;
  BooleanEncoding::writeBoolean(true, out);
  EXPECT_EQ(out.capacity(), 10);
  BooleanEncoding::writeBoolean(false, out);
  N::writeInt(-42, out);
  EXPECT_EQ(out.asChars(), "truefalse-42");

  // Less room than the worst case: at least the worst case after the call.
  RepeatedByte ints;
  // 9 of 20 bytes are used, which leaves 11 free. The roomy buffer below has 12 free and must keep
  // its capacity of 21, so a writer may not grow a buffer that already has room for the worst
  // case.
  ints.reserve(20);
  ints.setLength(9);
  N::writeInt(7, ints);
  EXPECT_GE(ints.capacity(), 9 + N::MAX_INT_SIZE);
  RepeatedByte roomy;
  roomy.reserve(21);
  roomy.setLength(9);
  N::writeInt(7, roomy);
  EXPECT_EQ(roomy.capacity(), 21);

  RepeatedByte doubles;
  doubles.reserve(30);
  doubles.setLength(10);
  // The quoted NaN takes 5 bytes and 20 are free, yet room for 23 is required: the reservation
  // covers the longest double, not the text at hand.
  N::writeDouble(std::numeric_limits<double>::quiet_NaN(), doubles);
  EXPECT_GE(doubles.capacity(), 10 + 23);

  RepeatedByte full;
  full.reserve(100);
  full.setLength(100);
  const std::array<std::int8_t, 3> three{1, 2, 3};
  // Three bytes give four Base64 characters plus two quotes, so the length goes from 100 to 106.
  // The capacity of 150 pins growth by half of the old capacity.
  Base64Encoding::writeQuotedBase64(three.data(), 3, full);
  EXPECT_EQ(full.capacity(), 150);
  EXPECT_EQ(full.length(), 106);
}

struct DoubleText {
  double value;
  const char* text;
};

TEST(NumberEncodingTest, FixedPointDoubles) {
  // Decimals shrink as values grow: 12, then 9, 6 and 3. The first limits already belong to the
  // next band: 4503.599627370496 is written with 9 decimals, 4503.599627370, and loses its final
  // zero. Just above 4503599627370.496 the exponent form starts. Whole numbers past 2^52
  // (4503599627370496) are written in full again, as the entry ending in 497 shows, while 2^63 is
  // back in exponent form. A tiny negative that rounds to zero keeps its sign, but -0.0 does not.
  const DoubleText cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.0, "-1"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1e-7, "0.0000001"},
      {5e-13, "0.000000000001"},
      {1e-13, "0"},
      {-1e-13, "-0"},
      {-5e-13, "-0.000000000001"},
      {4503.599627370496, "4503.59962737"},
      {4503599627.370496, "4503599627.37"},
      {4503599627370.496, "4503599627370.496"},
      {4503599627370.5, "4.5035996273705E12"},
      {1e13, "1.0E13"},
      {4503599627370496.0, "4.503599627370496E15"},
      {4503599627370497.0, "4503599627370497"},
      {9007199254740992.0, "9007199254740992"},
      {-9007199254740992.0, "-9007199254740992"},
      {9223372036854775808.0, "9.223372036854776E18"},
      {-1e300, "-1.0E300"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157E308"},
      {123.456, "123.456"},
      {std::numeric_limits<double>::quiet_NaN(), "\"NaN\""},
      {std::numeric_limits<double>::infinity(), "\"Infinity\""},
      {-std::numeric_limits<double>::infinity(), "\"-Infinity\""},
  };
  for (const DoubleText& c : cases) EXPECT_EQ(text(N::writeDouble, c.value), c.text) << c.text;

  // A writer with a fixed number of decimals does not change to fewer for larger values: 1e10 is
  // past the limit for six and goes straight to exponent form. 2.0000005 scales to 2000000.5 and
  // rounds up, while 4.9e-7 scales to 0.49 and becomes 0.
  const DoubleText six[] = {
      {2.0000005, "2.000001"},
      {4.9e-7, "0"},
      {static_cast<double>(0.1f), "0.1"},
      {1e10, "1.0E10"},
      {0.0125, "0.0125"},
      {-std::numeric_limits<double>::infinity(), "\"-Infinity\""},
  };
  for (const DoubleText& c : six) EXPECT_EQ(text(N::writeDouble6, c.value), c.text) << c.text;
  // 0.0125 * 1000 is 12.5, which rounds up to 13 thousandths.
  EXPECT_EQ(text(N::writeDouble3, 0.0125), "0.013");
  EXPECT_EQ(text(N::writeDouble9, 0.1234567894), "0.123456789");
  EXPECT_EQ(text(N::writeDouble12, 1.000000000001), "1.000000000001");
}

// printf rounds the exact binary value; ours rounds half up on the rounded
// product. They may differ only where the exact scaled value lies within one
// unit of the product's last place of a half.
std::string printfFixed(double value, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // Zeros are trimmed only behind a decimal point. With decimals = 0 there is none, and trimming
  // would turn 99990 into 9999.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

bool nearHalf(double value, int decimals, double scale) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals + 30, std::fabs(value));  // exact digits
  const std::string s = buf;
  // Keeps only the digits past the last printed decimal, read as a fraction. For 0.0125 and 3
  // decimals that is 0.5, right on the half; for 0.0127 it is 0.7.
  const std::string beyond = "0." + s.substr(s.find('.') + 1 + static_cast<std::size_t>(decimals));
  const double product = std::fabs(value) * scale;
  const double unit = std::nextafter(product, INFINITY) - product;
  return std::fabs(std::strtod(beyond.c_str(), nullptr) - 0.5) <= unit;
}

TEST(NumberEncodingTest, FixedPointAgreesWithPrintfAwayFromHalves) {
  struct Band {
    void (*write)(double, RepeatedByte&);
    int decimals;
    double threshold;
  };
  // Each threshold is the largest size compared for that writer. Beyond it the text may be in
  // exponent form, which printf's %f never produces.
  const Band bands[] = {{N::writeDouble12, 12, 4503.599627370496},
                        {N::writeDouble9, 9, 4503599.627370496},
                        {N::writeDouble6, 6, 4503599627.370496},
                        {N::writeDouble3, 3, 4503599627370.496}};
  std::mt19937_64 random(11);
  for (const Band& band : bands) {
    // Drawing the exponent evenly gives small and large values equal weight. The lower end lies
    // two decades below the last decimal, so values that round to zero are included.
    std::uniform_real_distribution<double> exponent(-band.decimals - 2, std::log10(band.threshold));
    int nearHalves = 0;
    for (int i = 0; i < 50000; ++i) {
      double v = std::pow(10.0, exponent(random));
      if (i % 2 == 1) v = -v;
      if (i % 5 == 0) v = std::round(v * 1000) / 1000 + 0.0005;  // on or next to a half
      if (std::fabs(v) > band.threshold) continue;
      const std::string ours = text(band.write, v);
      const std::string peer = printfFixed(v, band.decimals);
      if (ours == peer) continue;
      // A difference is accepted only next to a half; anywhere else it fails and prints the value
      // in hex, which identifies the exact double.
      ASSERT_TRUE(nearHalf(v, band.decimals, std::pow(10.0, band.decimals)))
          << std::hexfloat << v << " ours " << ours << " printf " << peer;
      ++nearHalves;
    }
    // The cap of 5000 in 50000 draws keeps the tolerance above from hiding a writer that often
    // rounds differently.
    EXPECT_LT(nearHalves, 5000) << band.decimals;
  }
  // Whole numbers in every band, and the whole band of writeDouble.
  for (double v : {1.0, 12.0, 4503.0, 99999.0, 4503599627.0}) EXPECT_EQ(text(N::writeDouble, v), printfFixed(v, 0));
}

TEST(NumberEncodingTest, ExponentAndBareArrayWriters) {
  std::array<std::int8_t, 32> buf{};
  // Each writer returns the index after its last byte, and str() reads up to there. All calls
  // start at 0 and overwrite the same array, so a check such as str(3) must directly follow the
  // write it looks at.
  auto str = [&](std::int32_t end) { return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(end)); };
  EXPECT_EQ(str(N::writeExponent(buf.data(), 0, -7)), "E-7");
  EXPECT_EQ(str(N::writeExponent(buf.data(), 0, 0)), "E0");
  EXPECT_EQ(str(N::writeExponent(buf.data(), 0, 308)), "E308");
  EXPECT_EQ(N::writeFirstDigits(buf.data(), 0, 7), 1);
  EXPECT_EQ(N::writeFirstDigits(buf.data(), 0, 45), 2);
  EXPECT_EQ(N::writeThreeDigits(buf.data(), 0, 7), 3);
  EXPECT_EQ(str(3), "007");
  // Final digits drop trailing zeros, 120 becoming "12", while first digits drop leading ones. The
  // fraction writers follow the same rule: 1000 in nine places is 000001000, written as "000001".
  EXPECT_EQ(N::writeFinalDigits(buf.data(), 0, 120), 2);
  EXPECT_EQ(str(2), "12");
  EXPECT_EQ(str(N::writeFraction9(1000, buf.data(), 0)), "000001");
  EXPECT_EQ(str(N::writeFraction6(500000, buf.data(), 0)), "5");
  EXPECT_EQ(str(N::writePositiveInt(2000000001, buf.data(), 0)), "2000000001");
  EXPECT_EQ(str(N::writePositiveLong(std::numeric_limits<std::int64_t>::max(), buf.data(), 0)), "9223372036854775807");
}

TEST(Base64EncodingTest, KnownTexts) {
  // The length is separate from the bytes, so a case can hold more data than it asks to encode, as
  // the four-byte case with length 2 does.
  auto base64 = [](std::initializer_list<int> bytes, std::int32_t length) {
    std::vector<std::int8_t> data;
    for (int b : bytes) data.push_back(static_cast<std::int8_t>(b));
    RepeatedByte out;
    Base64Encoding::writeQuotedBase64(data.data(), length, out);
    return std::string(out.asChars());
  };
  EXPECT_EQ(base64({}, 0), "\"\"");
  EXPECT_EQ(base64({0x66}, 1), "\"Zg==\"");
  EXPECT_EQ(base64({0x66, 0x6f}, 2), "\"Zm8=\"");
  EXPECT_EQ(base64({0x66, 0x6f, 0x6f}, 3), "\"Zm9v\"");
  // These bytes produce both '+' and '/', the two characters in which the standard alphabet
  // differs from the URL one, and both are negative as int8_t.
  EXPECT_EQ(base64({0xfb, 0xff}, 2), "\"+/8=\"");
  EXPECT_EQ(base64({0x66, 0x6f, 0x6f, 0x62}, 2), "\"Zm8=\"");
  RepeatedByte out;
  // The size has to be rejected before the pointer is used, since the pointer is null.
  EXPECT_THROW(Base64Encoding::writeQuotedBase64(nullptr, -1, out), vaxo::util::NegativeSizeError);
}

TEST(Base64EncodingTest, AgreesWithPythonOnEveryTailLength) {
  std::mt19937 random(3);
  std::vector<std::vector<std::byte>> inputs;
  // Lengths 0 to 70 cover each remainder modulo 3, and so no, one and two padding characters,
  // after many different counts of full groups.
  for (std::size_t n = 0; n <= 70; ++n) {
    std::vector<std::byte> bytes(n);
    for (std::byte& b : bytes) b = static_cast<std::byte>(random());
    inputs.push_back(bytes);
  }
  inputs.push_back(std::vector<std::byte>(3000, std::byte{0xff}));
  std::vector<std::string> argv{"/usr/bin/python3", "-c",
                                "import sys, base64\n"
                                "for h in sys.argv[1:]: print(base64.b64encode(bytes.fromhex(h)).decode())"};
  // All inputs go to a single Python process, one hex argument each. The empty input becomes an
  // empty argument and still prints a blank line, which keeps the two outputs aligned.
  for (const auto& bytes : inputs) {
    std::string hex;
    for (std::byte b : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(b));
      hex += two;
    }
    argv.push_back(hex);
  }
  const vaxo::testing::ProcessResult python = vaxo::testing::runProcess(argv);
  ASSERT_EQ(python.exitCode, 0) << python.err;
  std::string expected;
  for (const auto& bytes : inputs) {
    RepeatedByte out;
    Base64Encoding::writeQuotedBase64(bytes, out);
    const std::string_view quoted = out.asChars();
    // Python prints no quotes, so the first and last characters are removed before the texts are
    // joined.
    expected += std::string(quoted.substr(1, quoted.size() - 2)) + "\n";
  }
  EXPECT_EQ(python.out, expected);
}

}  // namespace
}  // namespace vaxo::wirelet
