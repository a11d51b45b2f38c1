#include "math/data/transform.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

namespace vaxo::math::data {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSinPi = 1.2246467991473532e-16;
constexpr double kCosHalfPi = 6.123233995736766e-17;

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

Transform withRow(std::size_t row, double a, double b, double d, double e) {
  Transform t;
  t.set(row, 0, a);
  t.set(row, 1, b);
  t.set(row, 2, d);
  t.set(row, 3, e);
  return t;
}

TEST(TransformTest, NewTransformIsTheIdentityAndPrintsSo) {
  EXPECT_EQ(Transform().toString(),
            "Transform = [\n"
            "    1.0000, 0.0000, 0.0000, 0.0000,\n"
            "    0.0000, 1.0000, 0.0000, 0.0000,\n"
            "    0.0000, 0.0000, 1.0000, 0.0000,\n"
            "    0.0000, 0.0000, 0.0000, 1.0000 ]\n");
}

TEST(TransformTest, RotZByPiKeepsTheResiduesAndTheirSigns) {
  Transform t;
  RotationOps::rotZ(t, kPi);
  EXPECT_EQ(t.get(0, 0), -1.0);
  EXPECT_EQ(t.get(1, 1), -1.0);
  EXPECT_EQ(t.get(0, 1), -kSinPi);
  EXPECT_EQ(t.get(1, 0), kSinPi);
  EXPECT_EQ(t.toString(),
            "Transform = [\n"
            "    -1.0000, -0.0000, 0.0000, 0.0000,\n"
            "    0.0000, -1.0000, 0.0000, 0.0000,\n"
            "    0.0000, 0.0000, 1.0000, 0.0000,\n"
            "    0.0000, 0.0000, 0.0000, 1.0000 ]\n");
}

TEST(TransformTest, RotationsLeaveTheTranslation) {
  Transform t;
  t.setTranslation(1.0, 2.0, 3.0);
  RotationOps::rotX(t, 0.7);
  RotationOps::rotZ(t, -2.5);
  t.applyRx(kPi / 3);
  EXPECT_EQ(t.get(0, 3), 1.0);
  EXPECT_EQ(t.get(1, 3), 2.0);
  EXPECT_EQ(t.get(2, 3), 3.0);
}

TEST(TransformTest, ApplyRxOnTheIdentityIsRotX) {
  Transform applied;
  applied.applyRx(kPi / 2);
  Transform rotated;
  RotationOps::rotX(rotated, kPi / 2);
  for (std::size_t i = 0; i < Transform::kSize; ++i) EXPECT_EQ(applied.values()[i], rotated.values()[i]) << i;
  EXPECT_EQ(applied.get(1, 1), kCosHalfPi);
}

TEST(TransformTest, ApplyRxAfterRotZEvaluatesEveryProduct) {
  Transform t;
  RotationOps::rotZ(t, kPi);
  t.applyRx(kPi);
  // Rz(pi)*Rx(pi): the residues of sin(pi) meet, m(0,2) = sin(pi)^2.
  EXPECT_EQ(t.get(0, 0), -1.0);
  EXPECT_EQ(t.get(0, 1), kSinPi);
  EXPECT_EQ(t.get(0, 2), 1.4997597826618576e-32);
  EXPECT_EQ(t.get(1, 0), kSinPi);
  EXPECT_EQ(t.get(1, 1), 1.0);
  EXPECT_EQ(t.get(1, 2), kSinPi);
  EXPECT_EQ(t.get(2, 1), kSinPi);
  EXPECT_EQ(t.get(2, 2), -1.0);
}

struct RowCase {
  double a, b, d, e;
  double m0, m1, m2, m3;  // expected row after applyRx(pi/2); NaN stands for some NaN
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr RowCase kRows[] = {
    // -0.0 + 1 * 0 is +0.0.
    {-0.0, 1.0, 0.0, 2.0, 0.0, kCosHalfPi, -1.0, 2.0},
    // A NaN or an infinity in the rotation spreads to the whole row,
    // translation included.
    {kNaN, 1.0, 0.0, 2.0, kNaN, kNaN, kNaN, kNaN},
    {1.0, kInf, 0.0, 2.0, kNaN, kInf, -kInf, kNaN},
};

TEST(TransformTest, ApplyRxRowsKeepTheirZeroProducts) {
  for (const RowCase& c : kRows) {
    Transform t = withRow(1, c.a, c.b, c.d, c.e);
    t.applyRx(kPi / 2);
    const double expected[] = {c.m0, c.m1, c.m2, c.m3};
    for (std::size_t column = 0; column < 4; ++column) {
      if (std::isnan(expected[column])) {
        EXPECT_TRUE(std::isnan(t.get(1, column))) << column;
      } else {
        EXPECT_EQ(bits(t.get(1, column)), bits(expected[column])) << column << ": " << t.get(1, column);
      }
    }
  }
}

struct TextCase {
  double value;
  const char* text;
};

// Four decimals rounded half up from the shortest decimal: 0.12345 is
// 0.123449999... in binary, which printf would round down.
constexpr TextCase kTexts[] = {
    {0.12345, "0.1235"},   {2.00005, "2.0001"},   {-0.99995, "-1.0000"}, {0.00005, "0.0001"},
    {0.00004999, "0.0000"}, {-1e-16, "-0.0000"},  {-0.0, "-0.0000"},     {123456.5, "123456.5000"},
    {1e22, "10000000000000000000000.0000"},        {9.99995, "10.0000"},  {kNaN, "NaN"},
    {kInf, "Infinity"},     {-kInf, "-Infinity"}, {5e-324, "0.0000"},    {0.0575, "0.0575"},
};

TEST(TransformTest, TextRoundsHalfUpFromTheShortestDecimal) {
  for (const TextCase& c : kTexts) {
    Transform t;
    t.set(0, 0, c.value);
    const std::string text = t.toString();
    const std::string prefix = "Transform = [\n    ";
    ASSERT_EQ(text.rfind(prefix, 0), 0u);
    EXPECT_EQ(text.substr(prefix.size(), text.find(',') - prefix.size()), c.text) << c.value;
  }
}

}  // namespace
}  // namespace vaxo::math::data
