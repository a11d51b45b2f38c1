/*
 * Checks CSV lines on two levels: the text of single values, and the bytes that arrive in a file.
 * Numbers go through textOf and are compared with a fixed table and with referenceText, a second
 * implementation that works on decimal text; the table checks the reference too, before random
 * values rely on it. The remaining tests build lines by chaining calls, finish them, and pass them
 * to a BufferedOutputChannel. The writer keeps its line after writing, so startLine has to come
 * before the next one.
 */
#include "core/io/csv/csv_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::csv {
namespace {

using binary::raw::BufferedOutputChannel;
using testing::readText;
using testing::TempDirectory;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The writer puts a separator behind each value, and pop_back removes it. NaN adds no text but
// still its separator, so the line is never empty here.
std::string textOf(double value) {
  CsvWriter writer;
  writer.addValue(value);
  std::string line(writer.toString());
  line.pop_back();
  return line;
}

// The number format rebuilt from std::to_chars alone: its shortest digits,
// rounded half-even at the third fraction digit as decimal text; a digit
// tie is settled by the exact binary value, which to_chars prints in full.
std::string referenceText(double value) {
  if (std::isnan(value)) return "";
  const std::string sign = std::signbit(value) ? "-" : "";
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return sign + "\u221E";
  if (magnitude == 0) return sign + "0";

  // Large enough for the fixed form further down: at most 309 integer digits, the point and 1100
  // fraction digits.
  char buffer[1500];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
  const std::string scientific(buffer, end);
  const auto e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);
  // The scientific form has one digit before the point, so the exponent plus one is the number of
  // integer digits: 123.4567 prints as 1.234567e+02, giving digits 1234567 and 3.
  const int integerDigits = std::stoi(scientific.substr(e + 1)) + 1;
  std::string whole;
  std::string fraction;
  if (integerDigits <= 0) {
    whole = "0";
    // 0.0625 prints as 6.25e-02, so integerDigits is -1 and one zero goes in front: the fraction
    // is 0625.
    fraction = std::string(static_cast<std::size_t>(-integerDigits), '0') + digits;
  } else if (static_cast<std::size_t>(integerDigits) >= digits.size()) {
    // Shortest digits may end before the units place. 2^60 has 16 of them but 19 integer digits,
    // so three zeros are added in place of its exact last digits.
    whole = digits + std::string(static_cast<std::size_t>(integerDigits) - digits.size(), '0');
  } else {
    whole = digits.substr(0, static_cast<std::size_t>(integerDigits));
    fraction = digits.substr(static_cast<std::size_t>(integerDigits));
  }
  if (fraction.size() > 3) {
    const std::string rest = fraction.substr(3);
    fraction.resize(3);
    // Above half rounds up: a first dropped digit over 5, or a 5 with something other than zero
    // behind it. A lone 5 is decided below.
    bool up = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    if (rest == "5") {
      // A double has at most 1074 fraction digits, so 1100 print its exact value. 0.0625 is a true
      // tie and stays at the even 0.062, while 0.1875 goes up to 0.188. 0.0375 only looks like a
      // tie: its exact value lies below, so it becomes 0.037 although 7 is odd.
      end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 1100).ptr;
      const std::string exact(buffer, end);
      // Skips the point and the three digits that are kept.
      const std::string exactRest = exact.substr(exact.find('.') + 4);
      const std::string tie = "5" + std::string(exactRest.size() - 1, '0');
      // Both strings have the same length, so comparing them as text orders them as numbers.
      up = exactRest > tie || (exactRest == tie && (fraction[2] - '0') % 2 == 1);
    }
    if (up) {
      // The carry runs over whole and fraction as one digit string. 0.9996 gives 0999, which
      // becomes 1000 and is split again into 1 and 000.
      std::string number = whole + fraction;
      std::size_t i = number.size();
      while (i > 0 && number[i - 1] == '9') number[--i] = '0';
      if (i == 0) {
        // Every digit was a 9: 999.9995 gives 999999, then 000000, and needs a new leading 1 to
        // become 1000.
        number.insert(number.begin(), '1');
      } else {
        ++number[i - 1];
      }
      whole = number.substr(0, number.size() - 3);
      fraction = number.substr(number.size() - 3);
    }
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // The sign is kept even when all digits round away, so -0.0001 gives -0.
  return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

TEST(CsvWriterTest, DecimalValuesTakeAtMostThreeFractionDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.5, "0.5"},
      {1.0, "1"},
      {2.5, "2.5"},
      {3.14159265, "3.142"},
      {-2.71828, "-2.718"},
      {0.0625, "0.062"},
      {0.1875, "0.188"},
      {0.0375, "0.037"},
      {0.0005, "0.001"},
      {1.0005, "1"},
      {0.9996, "1"},
      {123456789.98765433, "123456789.988"},
      {0.0001, "0"},
      {-0.0001, "-0"},
      {-0.0, "-0"},
      {0.0, "0"},
      {1e20, "100000000000000000000"},
      {9.9995, "9.999"},
      {-999.9995, "-1000"},
      {std::ldexp(1.0, 60), "1152921504606847000"},
      {std::numeric_limits<double>::denorm_min(), "0"},
      {kInf, "\u221E"},
      {-kInf, "-\u221E"},
      {kNaN, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOf(c.value), c.text) << c.text;
    EXPECT_EQ(referenceText(c.value), c.text) << c.text;
  }
  // 17 shortest digits and 292 zeros make the 309 integer digits of the largest double, not its
  // exact binary value.
  EXPECT_EQ(textOf(std::numeric_limits<double>::max()), "17976931348623157" + std::string(292, '0'));
}

// Many values of every kind against the reference: plain ones, ties that a
// double holds exactly (k/16) and ones it only nearly holds (k/2000), large
// ones where a thousandth is only a few bits, and random bit patterns over
// the whole range.
TEST(CsvWriterTest, DecimalValuesAgreeWithTheReference) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> plain(-5000.0, 5000.0);
  std::uniform_int_distribution<std::int64_t> ticks(-20'000'000, 20'000'000);
  std::uniform_real_distribution<double> large(std::ldexp(1.0, 36), std::ldexp(1.0, 46));
  int mismatches = 0;
  const auto check = [&](double value) {
    const std::string ours = textOf(value);
    const std::string reference = referenceText(value);
    // All mismatches are counted, but only the first ten are printed, with their bit pattern so
    // that the exact double can be rebuilt.
    if (ours != reference && ++mismatches <= 10) {
      ADD_FAILURE() << std::bit_cast<std::uint64_t>(value) << ": " << ours << " != " << reference;
    }
  };
  for (int i = 0; i < 100'000; ++i) {
    check(plain(random));
    check(static_cast<double>(ticks(random)) / 16.0);
    // An odd number over 2000 has its last digit, a 5, in the fourth decimal place: 3 / 2000 is
    // 0.0015. The shortest text is thus a tie, while the double usually lies a little to one side.
    check(static_cast<double>(2 * ticks(random) + 1) / 2000.0);
    check(large(random));
    // Starts from 2^39, 2^40 and 2^41 in turn. Sixteenths are still exact at that size, so true
    // ties occur among large values too.
    check(std::ldexp(1.0, 39 + i % 3) + static_cast<double>(ticks(random)) / 16.0);
    double bits = std::bit_cast<double>(random());
    // Random bits can form a NaN; its empty text is covered by the table above.
    if (!std::isnan(bits)) check(bits);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(CsvWriterTest, FieldsAndLineEnds) {
  struct Case {
    const char* name;
    // Returns a std::string of its own, because the CsvWriter inside each lambda is a temporary
    // that ends with the expression.
    std::string (*build)();
    const char* line;
  };
  // finishLine turns the separator behind the last field into the line end, so a trailing empty
  // field leaves its comma (1 then NaN gives "1,"), while a lone NaN looks like an empty line.
  // Text is not quoted or escaped: a comma inside a field goes out as it is.
  const Case cases[] = {
      {"one then NaN", [] { return std::string(CsvWriter().addValue(std::int64_t{1}).addValue(kNaN).finishLine().toString()); },
       "1,\n"},
      {"NaN alone", [] { return std::string(CsvWriter().addValue(kNaN).finishLine().toString()); }, "\n"},
      {"empty", [] { return std::string(CsvWriter().finishLine().toString()); }, "\n"},
      {"finished twice", [] { return std::string(CsvWriter().addField("a").finishLine().finishLine().toString()); }, "a\n\n"},
      {"text unchanged", [] { return std::string(CsvWriter().addField("a,\"b\"").addField("").finishLine().toString()); },
       "a,\"b\",\n"},
      {"integers",
       [] {
         return std::string(CsvWriter()
             .addValue(0)
             .addValue(-5)
             .addValue(1234567)
             .addValue(std::numeric_limits<std::int64_t>::min())
             .addValue(std::numeric_limits<std::int64_t>::max())
             .finishLine()
             .toString());
       },
       "0,-5,1234567,-9223372036854775808,9223372036854775807\n"},
      {"restarted", [] { return std::string(CsvWriter().addField("old").startLine().addValue(2.5).finishLine().toString()); },
       "2.5\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.build(), c.line) << c.name;
}

TEST(CsvWriterTest, LinesReachTheChannelAsBytesAndStayInTheWriter) {
  TempDirectory dir;
  auto channel = BufferedOutputChannel::createFile(dir.file("out.csv"));
  CsvWriter writer;
  // Writing before any field has been added must put nothing into the file.
  writer.writeAscii(*channel);
  // Written twice without startLine, so the same line must appear twice.
  writer.addField("caf\u00E9").addField("\u00B0C").addValue(-kInf).finishLine().writeAscii(*channel).writeAscii(*channel);
  EXPECT_EQ(writer.toString(), "caf\u00E9,\u00B0C,-\u221E\n");
  channel->close();
  // The file holds the UTF-8 bytes of the text, not only ASCII. The literals are split before C
  // because C is a hex digit and would be read as part of the escape \xB0.
  EXPECT_EQ(readText(dir.file("out.csv")), "caf\xC3\xA9,\xC2\xB0" "C,-\xE2\x88\x9E\ncaf\xC3\xA9,\xC2\xB0" "C,-\xE2\x88\x9E\n");
}

TEST(CsvWriterTest, ALineLongerThanTheChannelBufferIsRefusedWhole) {
  TempDirectory dir;
  auto channel = BufferedOutputChannel::createFile(dir.file("out.csv"));
  CsvWriter writer;
  writer.addField("first").finishLine().writeAscii(*channel);
  // 32768 characters and the line end make 32769 bytes, one more than the channel's buffer holds.
  writer.startLine().addField(std::string(32768, 'x')).finishLine();
  try {
    writer.writeAscii(*channel);
    ADD_FAILURE();
  } catch (const util::IndexOutOfBoundsError& error) {
    EXPECT_STREQ(error.what(), "Buffer capacity is not large enough for 32769 bytes");
  }
  // The refused line is still complete in the writer, and the file below has the earlier line and
  // no part of this one.
  EXPECT_EQ(writer.toString().size(), 32769u);
  channel->close();
  EXPECT_EQ(readText(dir.file("out.csv")), "first\n");
}

// Whatever part of the output is on disk ends at the end of a line.
TEST(CsvWriterTest, TheFileGrowsByWholeLines) {
  TempDirectory dir;
  auto channel = BufferedOutputChannel::createFile(dir.file("out.csv"));
  CsvWriter writer;
  std::string expected;
  for (int row = 0; row < 5000; ++row) {
    writer.startLine().addValue(row);
    // Between 1 and 17 values follow the row number, so line lengths vary and the buffer fills up
    // at different places within a line.
    for (int column = 0; column < 1 + row % 17; ++column) writer.addValue(row * 0.001 + column);
    writer.finishLine().writeAscii(*channel);
    expected += writer.toString();
    if (row % 7 != 0) continue;
    const std::string onDisk = readText(dir.file("out.csv"));
    // An empty file is allowed, as the first lines may still be waiting in the channel's buffer.
    ASSERT_TRUE(onDisk.empty() || onDisk.back() == '\n') << row;
    // What is on disk must also be an exact beginning of all lines so far, with none lost or out
    // of order.
    ASSERT_EQ(onDisk, expected.substr(0, onDisk.size()));
  }
  channel->close();
  EXPECT_EQ(readText(dir.file("out.csv")), expected);
}

}  // namespace
}  // namespace vaxo::core::io::csv
