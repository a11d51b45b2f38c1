/*
 * Compares the sine and cosine of FdLibmTrig with stored results and with a few values written out
 * here. readReference turns the data file into rows and sameResult judges each result by its bits,
 * since == would take -0.0 for 0.0.
 */
#include "util/fd_libm_trig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace vaxo::util {
namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

struct Row {
  std::uint64_t x;
  std::uint64_t sin;
  std::uint64_t cos;
  // Place in the data file, counted from 1, for the failure messages.
  int line;
};

// Rows of x, sin(x) and cos(x) as hexadecimal bit patterns from Java's
// StrictMath (fdlibm 5.3), written by tests/data/fdlibm_sin_cos.java.
std::vector<Row> readReference() {
  std::ifstream in(std::string(VAXO_TEST_DATA) + "/fdlibm_sin_cos.tsv");
  std::vector<Row> rows;
  std::string text;
  // Skipped lines are counted too, so the number matches the file.
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    Row row{0, 0, 0, line};
    fields >> std::hex >> row.x >> row.sin >> row.cos;
    // ADD_FAILURE does not stop the loop; the row is still added and the reading goes on.
    if (!fields) ADD_FAILURE() << "unreadable reference line " << line << ": " << text;
    rows.push_back(row);
  }
  return rows;
}

// A NaN is compared as "some NaN": the reference's payload for inf - inf is
// the generating processor's default NaN, not necessarily this one's.
bool sameResult(double actual, std::uint64_t expected) {
  const double e = std::bit_cast<double>(expected);
  if (std::isnan(e)) return std::isnan(actual);
  return bits(actual) == expected;
}

TEST(FdLibmTrigTest, MatchesStrictMathBitForBit) {
  const std::vector<Row> rows = readReference();
  // A file that is missing or cut short would otherwise pass with few or no comparisons.
  ASSERT_EQ(rows.size(), 6863u);
  int mismatches = 0;
  for (const Row& row : rows) {
    const double x = std::bit_cast<double>(row.x);
    const double s = FdLibmTrig::Sin::compute(x);
    const double c = FdLibmTrig::Cos::compute(x);
    // The count rises with each mismatch, but only the first 20, sine and cosine together, are
    // written out.
    if (!sameResult(s, row.sin) && ++mismatches <= 20) {
      ADD_FAILURE() << std::hex << "line " << std::dec << row.line << std::hex << ": sin(" << row.x << ") = " << bits(s)
                    << ", expected " << row.sin;
    }
    if (!sameResult(c, row.cos) && ++mismatches <= 20) {
      ADD_FAILURE() << std::hex << "line " << std::dec << row.line << std::hex << ": cos(" << row.x << ") = " << bits(c)
                    << ", expected " << row.cos;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The residues that the catalogue's frames carry.
TEST(FdLibmTrigTest, KeepsTheResiduesOfTheCatalogueAngles) {
  constexpr double kPi = 3.141592653589793;
  // kPi is the double nearest to pi and falls short of it by about 1.22e-16; the sine is that
  // remainder and not 0.
  EXPECT_EQ(FdLibmTrig::Sin::compute(kPi), 1.2246467991473532e-16);
  EXPECT_EQ(FdLibmTrig::Cos::compute(kPi), -1.0);
  EXPECT_EQ(FdLibmTrig::Cos::compute(kPi / 2), 6.123233995736766e-17);
  // Cosine is even, so the negative angle must give the same residue with the same sign.
  EXPECT_EQ(FdLibmTrig::Cos::compute(-kPi / 2), 6.123233995736766e-17);
  EXPECT_EQ(FdLibmTrig::Sin::compute(-kPi / 2), -1.0);
  // Compared by bits because EXPECT_EQ on the values would accept 0.0 as well.
  EXPECT_EQ(bits(FdLibmTrig::Sin::compute(-0.0)), bits(-0.0));
  EXPECT_TRUE(std::isnan(FdLibmTrig::Sin::compute(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(FdLibmTrig::Cos::compute(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace vaxo::util
