#include "core/io/csv/decimal_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sanitized.hpp"
#include "temp_directory.hpp"

namespace vaxo::core::io::csv {
namespace {

std::string textOf(double value, std::int32_t digits) {
  char text[DecimalText::kMaxSize];
  return std::string(text, DecimalText::put(text, value, digits));
}

TEST(DecimalTextTest, WritesTheTableValues) {
  struct Case {
    double value;
    std::int32_t digits;
    const char* text;
  };
  const Case cases[] = {
      {0.5, 3, "0.5"},          {1.0, 3, "1"},       {0.0625, 3, "0.062"},   {0.1875, 3, "0.188"},
      {0.0005, 3, "0.001"},     {1.0005, 3, "1"},    {0.9996, 3, "1"},       {-0.0001, 3, "-0"},
      {-0.0, 3, "-0"},          {1e20, 3, "100000000000000000000"},        {123456789.98765433, 3, "123456789.988"},
      {0.0078125, 6, "0.007812"}, {0.0234375, 6, "0.023438"}, {0.0000005, 6, "0"},  // the double lies below the tie
      {2.5, 0, "2"},            {3.5, 0, "4"},
      {-std::numeric_limits<double>::infinity(), 6, "-\u221E"}, {std::nan(""), 6, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(c.value, c.digits), c.text) << c.value << " " << c.digits;
}

std::string shortestTextOf(double value, std::int32_t digits) {
  char text[DecimalText::kMaxSize];
  return std::string(text, DecimalText::putByShortestDigits(text, value, digits));
}

TEST(DecimalTextTest, ShortestDigitsWriteTheTableValues) {
  const std::pair<double, const char*> cases[] = {
      {0.0375, "0.037"}, {1.0, "1"}, {1.2345678901234567e20, "123456789012345670000"}, {0.0625, "0.062"},
      {0.9996, "1"},     {-0.0001, "-0"}, {123456789.98765433, "123456789.988"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(shortestTextOf(value, 3), text) << value;
    EXPECT_EQ(textOf(value, 3), text) << value;
  }
}

// The text of the exact binary value, where put takes it, is the text of
// the shortest digits: millions of doubles of every kind a log's columns
// hold (floats widened, counters, channel fractions, state codes) and of
// random bit patterns, with every number of fraction digits.
TEST(DecimalTextTest, ExactShortcutAgreesWithTheShortestDigits) {
  std::mt19937_64 random(20261228);
  std::int64_t checked = 0;
  std::int64_t mismatches = 0;
  const auto check = [&](double value) {
    for (std::int32_t digits = 0; digits <= DecimalText::kMaxFractionDigits; ++digits) {
      // Most of the budget on the CSV files' three digits.
      if (digits != 3 && (checked & 7) != 0) continue;
      const std::string fast = textOf(value, digits);
      const std::string reference = shortestTextOf(value, digits);
      if (fast != reference && ++mismatches < 10) {
        ADD_FAILURE() << std::bit_cast<std::uint64_t>(value) << " (" << value << ") with " << digits
                      << " digits: " << fast << " against " << reference;
      }
    }
    ++checked;
  };
  // The sanitizers check the memory of a tenth of it, in the time of all.
  const int scale = testing::kSanitized ? 10 : 1;
  for (int i = 0; i < 1500000 / scale; ++i) {
    // A float column: any float bit pattern, widened.
    check(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(random()))));
    // Sensor-like floats: magnitudes from 1e-4 to 1e6.
    const float sensor = static_cast<float>(std::ldexp(static_cast<double>(random() % (1u << 24)),
                                                        static_cast<int>(random() % 44) - 37));
    check(random() & 1 ? -static_cast<double>(sensor) : static_cast<double>(sensor));
    // Doubles around the rounding places and the exact-rounding limits.
    const std::uint64_t exponent = 1023 - 40 + random() % 100;
    check(std::bit_cast<double>((random() & ((std::uint64_t{1} << 52) - 1)) | (exponent << 52)));
  }
  for (std::int32_t channel = 0; channel < 256; ++channel) check(channel / 255.0);
  for (std::int64_t k = 0; k < 200000 / scale; ++k) {
    check(static_cast<double>(k));
    // Decimal ties as parsed: k.0005 steps.
    check(static_cast<double>(k) / 2000.0);
  }
  EXPECT_EQ(mismatches, 0) << "of " << checked;
  EXPECT_GT(checked, 4000000 / scale);
}

// Many doubles, written with 3 and with 6 digits, checked by Python's
// decimal module: the shortest digits (repr), rounded half-even, a digit tie
// settled by the exact binary value.
TEST(DecimalTextTest, AgreesWithPythonDecimalRounding) {
  std::vector<double> values;
  std::mt19937_64 random(20261227);
  for (int i = 0; i < 20000; ++i) {
    // Exponents around the interesting range: tiny, around the rounding
    // places, around the exact-rounding limits, and large.
    const std::uint64_t exponent = 1023 - 40 + random() % 120;
    const std::uint64_t bits = (random() & ((std::uint64_t{1} << 52) - 1)) | (exponent << 52) | (random() & 1) << 63;
    values.push_back(std::bit_cast<double>(bits));
  }
  for (int i = 0; i < 4000; ++i) {
    // Decimal ties and near-ties: k.ddd5 and k.dddddd5 as parsed.
    const std::uint64_t k = random() % 100000000000ull;
    const int places = (i % 2 == 0) ? 4 : 7;
    const std::string text = std::to_string(k / 1000) + "." + std::to_string(k % 1000 + 1000).substr(1) +
                             std::string(static_cast<std::size_t>(places - 4), '3') + "5";
    values.push_back(std::strtod(text.c_str(), nullptr));
    values.push_back(std::ldexp(static_cast<double>(random() % 4096), -static_cast<int>(random() % 14)));
  }
  const testing::TempDirectory dir;
  const std::filesystem::path file = dir.file("values.txt");
  {
    std::ofstream out(file);
    for (const double v : values) {
      for (const std::int32_t digits : {3, 6}) {
        out << std::bit_cast<std::uint64_t>(v) << ' ' << digits << ' ' << textOf(v, digits) << '\n';
      }
    }
  }
  const std::filesystem::path script = dir.file("check.py");
  std::ofstream(script) << "import math, struct, sys\n"
                           "from decimal import Decimal, getcontext, ROUND_DOWN\n"
                           "getcontext().prec = 800\n"
                           "def expected(x, d):\n"
                           "    neg = math.copysign(1.0, x) < 0\n"
                           "    m = abs(x)\n"
                           "    if m == 0: return ('-' if neg else '') + '0'\n"
                           "    s = Decimal(repr(m))\n"
                           "    q = Decimal(1).scaleb(-d)\n"
                           "    down = s.quantize(q, rounding=ROUND_DOWN)\n"
                           "    rest, half = s - down, q / 2\n"
                           "    if rest != half: r = down + q if rest > half else down\n"
                           "    else:\n"
                           "        e = Decimal(m)\n"
                           "        r = down + q if e > s or (e == s and int(down / q) % 2 == 1) else down\n"
                           "    t = format(r, 'f')\n"
                           "    if '.' in t: t = t.rstrip('0').rstrip('.')\n"
                           "    return ('-' if neg else '') + t\n"
                           "bad = 0\n"
                           "for line in open(sys.argv[1]):\n"
                           "    bits, d, *text = line.rstrip('\\n').split(' ')\n"
                           "    x = struct.unpack('<d', struct.pack('<Q', int(bits)))[0]\n"
                           "    want = expected(x, int(d))\n"
                           "    got = text[0] if text else ''\n"
                           "    if got != want:\n"
                           "        bad += 1\n"
                           "        if bad < 10: print(repr(x), d, got, want)\n"
                           "print('mismatches', bad)\n"
                           "sys.exit(1 if bad else 0)\n";
  const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[4096];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  EXPECT_EQ(::pclose(pipe), 0) << output;
}

}  // namespace
}  // namespace vaxo::core::io::csv
