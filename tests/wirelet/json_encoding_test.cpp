/*
 * Checks the JSON texts of floating-point numbers in the minimal, no-comma and fixed styles. A
 * table pins down borders and special values, and large random samples are compared with a layout
 * built here from the digits of std::to_chars. Other tests look at how much buffer is reserved,
 * how long the encoder holds on to it, and how a property text selects a style. At the end
 * Python's json module reads the output back and must arrive at the same bits.
 */
#include "wirelet/json_encoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "subprocess.hpp"
#include "util/errors.hpp"

namespace vaxo::wirelet {
namespace {

#ifdef NDEBUG
// Builds with assertions enabled try a tenth as many values.
constexpr int kRandomValues = 1'000'000;
#else
constexpr int kRandomValues = 100'000;
#endif

// Writes one value with a fresh encoder into a fresh buffer. The type of the value picks the
// method, and that matters: 0.1f is written as "0.1", while the same number widened to a double
// needs 0.10000000149011612.
template <class Encoder, class F>
std::string encode(F value) {
  Encoder encoder;
  RepeatedByte out;
  if constexpr (std::is_same_v<F, float>) {
    encoder.writeFloat(value, out);
  } else {
    encoder.writeDouble(value, out);
  }
  return std::string(out.asChars());
}

// One value with its text in both styles. Floats are stored as doubles without loss, so casting
// back gives the same float.
struct Row {
  bool isFloat;
  double value;
  const char* minimal;
  const char* noComma;
};

// The minimal style is plain from 0.001 up to just below 1E7 and scientific outside. The no-comma
// style writes the digits as an integer with the exponent of the last one, so -1.25 becomes
// -125E-2. The smallest double comes out as 4.9E-324 although 5E-324 would identify it, because
// two digits are considered where one would do. Both zeros lose their sign, and values without a
// JSON number become quoted strings.
const Row kRows[] = {
    {false, 1.0, "1", "1"},
    {false, -1.25, "-1.25", "-125E-2"},
    {false, 0.1, "0.1", "1E-1"},
    {false, 100.0, "100", "100"},
    {false, 1000.0, "1000", "1E3"},
    {false, 1200.0, "1200", "1200"},
    {false, 12000.0, "12000", "12E3"},
    {false, 9999999.0, "9999999", "9999999"},
    {false, 1e7, "1E7", "1E7"},
    {false, 12345678.0, "1.2345678E7", "12345678"},
    {false, 0.001, "0.001", "1E-3"},
    {false, 0.0009999, "9.999E-4", "9999E-7"},
    {false, 0.00015, "1.5E-4", "15E-5"},
    {false, 0.1 + 0.2, "0.30000000000000004", "30000000000000004E-17"},
    {false, 1234567.125, "1234567.125", "1234567125E-3"},
    {false, 1152921504606846976.0, "1.152921504606847E18", "1152921504606847E3"},
    {false, 1.2345678901234568E17, "1.2345678901234568E17", "12345678901234568E1"},
    {false, 1e23, "1E23", "1E23"},
    {false, std::numeric_limits<double>::max(), "1.7976931348623157E308", "17976931348623157E292"},
    {false, std::numeric_limits<double>::denorm_min(), "4.9E-324", "49E-325"},
    {false, -0.0, "0", "0"},
    {false, 0.0, "0", "0"},
    {false, std::numeric_limits<double>::quiet_NaN(), "\"NaN\"", "\"NaN\""},
    {false, std::numeric_limits<double>::infinity(), "\"Infinity\"", "\"Infinity\""},
    {false, -std::numeric_limits<double>::infinity(), "\"-Infinity\"", "\"-Infinity\""},
    {true, 0.1f, "0.1", "1E-1"},
    {true, 123456.79f, "123456.79", "12345679E-2"},
    {true, 3.1415927f, "3.1415927", "31415927E-7"},
    {true, 16777216.0f, "1.6777216E7", "16777216"},
    {true, 1e-10f, "1E-10", "1E-10"},
    {true, std::numeric_limits<float>::max(), "3.4028235E38", "34028235E31"},
    {true, std::numeric_limits<float>::denorm_min(), "1.4E-45", "14E-46"},
    {true, -0.0f, "0", "0"},
    {true, -std::numeric_limits<float>::infinity(), "\"-Infinity\"", "\"-Infinity\""},
    {true, std::numeric_limits<float>::quiet_NaN(), "\"NaN\"", "\"NaN\""},
};

TEST(JsonEncodingTest, MinimalAndNoCommaTexts) {
  for (const Row& row : kRows) {
    if (row.isFloat) {
      const auto f = static_cast<float>(row.value);
      EXPECT_EQ(encode<JsonEncoding::MinimalFloatEncoder>(f), row.minimal) << row.minimal << " (float)";
      EXPECT_EQ(encode<JsonEncoding::NoCommaFloatEncoder>(f), row.noComma) << row.noComma << " (float)";
    } else {
      EXPECT_EQ(encode<JsonEncoding::MinimalFloatEncoder>(row.value), row.minimal) << row.minimal;
      EXPECT_EQ(encode<JsonEncoding::NoCommaFloatEncoder>(row.value), row.noComma) << row.noComma;
    }
  }
}

TEST(JsonEncodingTest, FixedEncoderWritesFixedPoint) {
  // The sum is 0.30000000000000004 as a double, and this style rounds the tail away. The large
  // values below leave fixed point and keep a ".0" before the exponent.
  EXPECT_EQ(encode<JsonEncoding::FixedFloatEncoder>(0.1 + 0.2), "0.3");
  EXPECT_EQ(encode<JsonEncoding::FixedFloatEncoder>(1e13), "1.0E13");
  EXPECT_EQ(encode<JsonEncoding::FixedFloatEncoder>(0.1f), "0.1");
  EXPECT_EQ(encode<JsonEncoding::FixedFloatEncoder>(1e10f), "1.0E10");
  EXPECT_EQ(encode<JsonEncoding::FixedFloatEncoder>(-2.5f), "-2.5");
  RepeatedByte out;
  JsonEncoding::FixedFloatEncoder::INSTANCE.writeDouble(std::numeric_limits<double>::quiet_NaN(), out);
  EXPECT_EQ(out.asChars(), "\"NaN\"");
}

// Exposes the protected parts of the shared base.
class Probe final : public JsonEncoding::SchubfachEncoder {
 public:
  using SchubfachEncoder::writeSpecial;
  bool heldDuringCall = false;
  bool holding() const { return output_ != nullptr; }
  // Writes nothing and just notes whether the base class has set the output by the time it calls
  // here.
  void encodeDouble(bool, std::int64_t, std::int32_t) override { heldDuringCall = output_ != nullptr; }
  void encodeFloat(bool, std::int32_t, std::int32_t) override { heldDuringCall = output_ != nullptr; }
};

TEST(JsonEncodingTest, ReservesTheWorstCaseAndHoldsTheBufferOnlyDuringACall) {
  for (double v : {0.0, std::numeric_limits<double>::quiet_NaN(), 1.0, 1e300}) {
    RepeatedByte out;
    JsonEncoding::MinimalFloatEncoder().writeDouble(v, out);
    // The reservation is 25 bytes for a double and 16 for a float whatever the value, so even "0"
    // asks for the full amount.
    EXPECT_EQ(out.capacity(), 25) << v;
    RepeatedByte floats;
    JsonEncoding::NoCommaFloatEncoder().writeFloat(static_cast<float>(v), floats);
    EXPECT_EQ(floats.capacity(), 16) << v;
  }
  // 30 bytes with 10 in use leave 20, enough for the "0" but short of the worst case, so the
  // buffer must grow to at least 10 + 25 = 35.
  RepeatedByte partly;
  partly.reserve(30);
  partly.setLength(10);
  JsonEncoding::MinimalFloatEncoder().writeDouble(0.0, partly);
  EXPECT_GE(partly.capacity(), 35);

  Probe probe;
  RepeatedByte out;
  probe.writeDouble(0.3, out);
  EXPECT_TRUE(probe.heldDuringCall);
  // The encoder lets go of the buffer after the call, so it keeps no pointer to an output that may
  // be gone before its next use.
  EXPECT_FALSE(probe.holding());
  probe.writeFloat(0.3f, out);
  EXPECT_TRUE(probe.heldDuringCall);
  EXPECT_FALSE(probe.holding());
}

TEST(JsonEncodingTest, SpecialCodes) {
  // Codes 1 and 2 both give an unsigned zero. Codes outside the named ones, such as 9 and -1, fall
  // back to NaN, but 0 is refused.
  const std::pair<int, const char*> kCodes[] = {{1, "0"}, {2, "0"}, {3, "\"Infinity\""}, {4, "\"-Infinity\""},
                                                {5, "\"NaN\""}, {9, "\"NaN\""}, {-1, "\"NaN\""}};
  for (const auto& [code, text] : kCodes) {
    RepeatedByte out;
    Probe::writeSpecial(code, out);
    EXPECT_EQ(out.asChars(), text) << code;
  }
  RepeatedByte out;
  try {
    Probe::writeSpecial(0, out);
    FAIL() << "code 0 accepted";
  } catch (const vaxo::util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "not a special type");
  }
  // The refusal comes before any output, so the buffer is still empty.
  EXPECT_EQ(out.length(), 0);
}

TEST(JsonEncodingTest, PropertyTextsSelectTheStyle) {
  using Style = JsonEncoding::FloatStyle;
  // Case is ignored, but the rest must match exactly: a leading space or a missing underscore
  // falls back to minimal, as does an unset property.
  const std::pair<std::optional<std::string_view>, Style> kTexts[] = {
      {std::nullopt, Style::kMinimal}, {"minimal", Style::kMinimal},  {"fixed", Style::kFixed},
      {"FIXED", Style::kFixed},        {"No_Comma", Style::kNoComma}, {"no_comma", Style::kNoComma},
      {" fixed", Style::kMinimal},     {"nocomma", Style::kMinimal},  {"", Style::kMinimal},
  };
  for (const auto& [text, style] : kTexts) {
    EXPECT_EQ(JsonEncoding::floatStyleOf(text), style) << text.value_or("(unset)");
  }
}

// ---------------------------------------------------------------------------
// Against std::to_chars: the same digits (two where one would do), laid out
// by the decimal exponent.

struct PeerDecimal {
  // For 12.5 the digits are "125" and the point is 2, since 0.125 * 10^2 = 12.5.
  std::string digits;   // no trailing zeros
  std::int32_t point;   // value = 0.digits * 10^point
  bool oneDigit;
};

// Takes the shortest digits that read back as the value. If that is a single digit, it asks again
// for two, which turns 5E-324 into 4.9E-324, while 1.0 drops its zero and stays "1".
template <class F>
PeerDecimal peerDecimal(F magnitude) {
  char text[64];
  auto scientific = [&](int precision) {
    // Without a precision to_chars gives the shortest form that reads back exactly. It does not
    // terminate the text, so a NUL is stored at the returned end for the scan and atoi.
    const auto r = precision < 0
                       ? std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific)
                       : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, precision);
    *r.ptr = '\0';
    PeerDecimal d;
    const char* p = text;
    for (; *p != 'e'; ++p) {
      if (*p != '.') d.digits += *p;
    }
    // Scientific notation has its point after the first digit and this struct before it, hence the
    // 1: 12.5 prints as 1.25e+01 and gets point 2.
    d.point = std::atoi(p + 1) + 1;
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
  };
  PeerDecimal d = scientific(-1);
  d.oneDigit = d.digits.size() == 1;
  if (d.oneDigit) {
    d = scientific(1);  // the nearest two-digit decimal
    d.oneDigit = true;
  }
  return d;
}

// Builds the expected minimal text from the peer's digits, independently of the encoder, in plain
// or scientific form depending on the point.
std::string minimalLayout(bool negative, const PeerDecimal& d) {
  const auto n = static_cast<std::int32_t>(d.digits.size());
  std::string s = negative ? "-" : "";
  if (d.point > 0 && d.point <= 7) {
    // All digits lie before the point, and zeros fill the gap: 1200 has "12" and point 4, so two
    // zeros follow.
    if (n <= d.point) return s + d.digits + std::string(static_cast<std::size_t>(d.point - n), '0');
    return s + d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
           d.digits.substr(static_cast<std::size_t>(d.point));
  }
  // Small values down to 0.001, which has the digit "1" and point -2 and so gets two zeros after
  // "0.".
  if (d.point > -3 && d.point <= 0) return s + "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  // The exponent counts from after the first digit, one less than the point: 1e7 has point 8 and
  // gives "1E7".
  return s + d.digits.substr(0, 1) + (n > 1 ? "." + d.digits.substr(1) : "") + "E" + std::to_string(d.point - 1);
}

// The texts no_comma may give: digits, then the exponent of their last digit;
// an exponent of 1 or 2 may instead come as zeros (the significand decides).
std::vector<std::string> noCommaLayouts(bool negative, const PeerDecimal& d) {
  // 12.5 has point 2 and three digits, so the last digit has exponent -1 and the text is 125E-1.
  const std::int32_t exponent = d.point - static_cast<std::int32_t>(d.digits.size());
  const std::string s = (negative ? "-" : "") + d.digits;
  if (exponent == 0) return {s};
  std::vector<std::string> texts{s + "E" + std::to_string(exponent)};
  if (exponent == 1 || exponent == 2) texts.push_back(s + std::string(static_cast<std::size_t>(exponent), '0'));
  return texts;
}

// Compares both styles of one value with the peer. The value must be finite and not zero: a zero
// loses its sign in the text and would not read back to the same bits.
template <class F, class Bits>
void checkAgainstPeer(F value, int& failures) {
  const bool negative = std::signbit(value);
  const PeerDecimal d = peerDecimal(std::fabs(value));
  const std::string minimal = encode<JsonEncoding::MinimalFloatEncoder>(value);
  const std::string expected = minimalLayout(negative, d);
  // A float is read with strtof, because going through a double could round twice.
  const F back = std::is_same_v<F, float> ? static_cast<F>(std::strtof(minimal.c_str(), nullptr))
                                          : static_cast<F>(std::strtod(minimal.c_str(), nullptr));
  if (minimal != expected || std::bit_cast<Bits>(back) != std::bit_cast<Bits>(value)) {
    // Prints the first ten failures and goes on counting, so a systematic error does not flood the
    // log. The caller checks the total.
    if (failures++ < 10) ADD_FAILURE() << std::hexfloat << value << ": minimal " << minimal << ", expected " << expected;
  }
  const std::string noComma = encode<JsonEncoding::NoCommaFloatEncoder>(value);
  const std::vector<std::string> allowed = noCommaLayouts(negative, d);
  if (std::find(allowed.begin(), allowed.end(), noComma) == allowed.end()) {
    if (failures++ < 10) ADD_FAILURE() << std::hexfloat << value << ": no_comma " << noComma << ", expected " << allowed[0];
  }
}

TEST(JsonEncodingTest, RandomValuesAgreeWithToChars) {
  // The seed is fixed, so a failure comes back on the next run.
  std::mt19937_64 random(99);
  int failures = 0;
  for (int i = 0; i < kRandomValues; ++i) {
    // Random bits rather than random numbers reach all exponents evenly, subnormal values
    // included. NaN, the infinities and zero are skipped because the table covers them.
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d) && d != 0) checkAgainstPeer<double, std::uint64_t>(d, failures);
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(f) && f != 0) checkAgainstPeer<float, std::uint32_t>(f, failures);
  }
  // Short decimals across the plain/scientific borders, and integers.
  for (int e = -12; e <= 12; ++e) {
    for (int digits : {1, 12, 125, 9999999}) {
      // strtod gives the double nearest to the decimal, so the short digits are the ones the
      // encoder has to find again.
      const double d = std::strtod((std::to_string(digits) + "e" + std::to_string(e)).c_str(), nullptr);
      checkAgainstPeer<double, std::uint64_t>(d, failures);
      checkAgainstPeer<double, std::uint64_t>(-d, failures);
      checkAgainstPeer<float, std::uint32_t>(static_cast<float>(d), failures);
    }
  }
  // Multiples of 1000 end in at least three zeros, which the encoder has to strip or lay out.
  for (std::int64_t i = 1; i < 20000; i += 7) checkAgainstPeer<double, std::uint64_t>(static_cast<double>(i * 1000), failures);
  EXPECT_EQ(failures, 0);
  // Integers below 2^53 keep one or two trailing zeros rather than E1 or E2.
  EXPECT_EQ(encode<JsonEncoding::NoCommaFloatEncoder>(4503599627370490.0), "4503599627370490");
  EXPECT_EQ(encode<JsonEncoding::NoCommaFloatEncoder>(-700.0f), "-700");
}

TEST(JsonEncodingTest, PythonJsonReadsTheSameValues) {
  std::mt19937_64 random(5);
  std::vector<double> values;
  for (int i = 0; i < 3000; ++i) {
    const double d = std::bit_cast<double>(random());
    // NaN and the infinities are written as strings, which struct.pack would not take as a double.
    if (std::isfinite(d)) values.push_back(d);
  }
  for (double d : {0.0, -0.0, 1e7, 0.001, 4.9e-324, 1e23, 100.0}) values.push_back(d);
  for (const bool noComma : {false, true}) {
    RepeatedByte json;
    json.add('[');
    JsonEncoding::MinimalFloatEncoder minimal;
    JsonEncoding::NoCommaFloatEncoder plain;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) json.add(',');
      if (noComma) {
        plain.writeDouble(values[i], json);
      } else {
        minimal.writeDouble(values[i], json);
      }
    }
    json.add(']');
    // The whole array travels as one argument. About 3000 values of at most 25 characters with
    // their commas stay under 80,000 bytes, within the 128 KiB Linux allows for one argument.
    const auto python = vaxo::testing::runProcess(
        {"/usr/bin/python3", "-c",
         "import sys, json, struct\n"
         "for x in json.loads(sys.argv[1]): print(struct.pack('<d', x).hex())",
         std::string(json.asChars())});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::string expected;
    for (double d : values) {
      const double canonical = d == 0 ? 0.0 : d;  // both zeros are written as 0
      char hex[17];
      std::uint64_t bits = std::bit_cast<std::uint64_t>(canonical);
      // Lowest byte first, to match the '<d' format of the script. Each call writes two digits and
      // a NUL that the next one overwrites, and the last NUL needs the 17th character.
      for (int b = 0; b < 8; ++b, bits >>= 8) std::snprintf(hex + 2 * b, 3, "%02x", static_cast<unsigned>(bits & 0xff));
      expected += std::string(hex, 16) + "\n";
    }
    EXPECT_EQ(python.out, expected) << (noComma ? "no_comma" : "minimal");
  }
}

}  // namespace
}  // namespace vaxo::wirelet
