#include "util/fd_libm.hpp"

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

// The NaN this processor makes for an invalid operation (0/0, inf - inf,
// sqrt of a negative number): negative on x86, positive on Arm.
std::uint64_t defaultNaNBits() {
  volatile double zero = 0.0;
  return bits(zero / zero);
}

struct Row {
  std::uint64_t x;
  std::uint64_t y;
  std::uint64_t expected;
  int line;
};

// Rows of x, y and pow(x, y) as hexadecimal bit patterns, from fdlibm 5.3
// itself, computed on a processor whose invalid operations give 0xfff8....
std::vector<Row> readReference() {
  std::ifstream in(std::string(VAXO_TEST_DATA) + "/fdlibm_pow.tsv");
  std::vector<Row> rows;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    Row row{0, 0, 0, line};
    fields >> std::hex >> row.x >> row.y >> row.expected;
    if (!fields) ADD_FAILURE() << "unreadable reference line " << line << ": " << text;
    rows.push_back(row);
  }
  return rows;
}

TEST(FdLibmPowTest, MatchesFdlibmBitForBit) {
  const std::vector<Row> rows = readReference();
  ASSERT_EQ(rows.size(), 5024u);
  constexpr std::uint64_t kReferenceInvalidNaN = 0xfff8000000000000u;
  int mismatches = 0;
  for (const Row& row : rows) {
    const double x = std::bit_cast<double>(row.x);
    const double y = std::bit_cast<double>(row.y);
    std::uint64_t expected = row.expected;
    // A NaN made from non-NaN inputs carries this processor's default sign.
    if (expected == kReferenceInvalidNaN && !std::isnan(x) && !std::isnan(y)) expected = defaultNaNBits();
    const std::uint64_t actual = bits(FdLibm::Pow::compute(x, y));
    if (actual != expected && ++mismatches <= 20) {
      ADD_FAILURE() << std::hex << "line " << std::dec << row.line << std::hex << ": pow(" << row.x << ", " << row.y
                    << ") = " << actual << ", expected " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

struct EdgeCase {
  double x;
  double y;
  double expected;  // compared by bits; any NaN stands for "some NaN"
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr EdgeCase kEdgeCases[] = {
    {kNaN, 0.0, 1.0},
    {kNaN, -0.0, 1.0},
    {1.0, kNaN, kNaN},
    {-0.0, 0.5, 0.0},
    {-4.0, 0.5, kNaN},
    {-kInf, 0.5, kInf},
    {-1.0, kInf, kNaN},
    {-1.0, -kInf, kNaN},
    {0.5, -kInf, kInf},
    {2.0, -kInf, 0.0},
    {-0.0, -3.0, -kInf},
    {-0.0, -2.0, kInf},
    {-8.0, 1.0 / 3.0, kNaN},
    {-2.0, 3.0, -8.0},
    {2.0, 1024.0, kInf},
    {2.0, 1023.0, 0x1.0p1023},
    {2.0, -1074.0, std::numeric_limits<double>::denorm_min()},
    {2.0, -1075.0, 0.0},
    {-2.0, -1075.0, -0.0},
    {-2.0, -1073.0, -0x1.0p-1073},
    {0x1.0000000000001p0, 0x1.0p62, kInf},   // |y| huge, x just above 1
    {0x1.fffffffffffffp-1, 0x1.0p64, 0.0},   // |y| huge, x just below 1
    {-0x1.0p-1074, 2.0, 0.0},
    {10.0, -2.0, 0.01},
};


// Hex floats keep the exact operands (and the sign of zero) readable.
void PrintTo(const EdgeCase& c, std::ostream* os) {
  std::ostringstream text;
  text << std::hexfloat << "pow(" << c.x << ", " << c.y << ")";
  *os << text.str();
}
class FdLibmPowEdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(FdLibmPowEdgeTest, GivesDefinedResult) {
  const EdgeCase& c = GetParam();
  const double actual = FdLibm::Pow::compute(c.x, c.y);
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_EQ(bits(actual), bits(c.expected)) << "pow(" << c.x << ", " << c.y << ") = " << actual;
  }
}

INSTANTIATE_TEST_SUITE_P(SpecialInputs, FdLibmPowEdgeTest, testing::ValuesIn(kEdgeCases));

}  // namespace
}  // namespace vaxo::util
