/*
 * Checks the formula evaluator from several sides. Formulas are evaluated under a variable name
 * and the result is read back by that name, with the rotation functions registered beforehand
 * where a formula needs them. One test runs the same formulas in Octave and compares the bits,
 * another compares with values written out by hand, and the others pin down refusals, limits,
 * stored variables and error messages. The Octave test needs the program installed at the path it
 * names.
 */
#include "core/io/xml/kinml/formula_parser.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/xml/kinml/rotation_function.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace vaxo::core::io::xml::kinml {
namespace {

// The elements are listed row by row, so [1 2; 3 4] gives 1, 2, 3, 4. A 1x4 matrix would flatten
// to the same list, which is why the shape is kept and compared as well.
struct Result {
  Eigen::Index rows;
  Eigen::Index cols;
  std::vector<double> rowMajor;
};

// Each call uses a new evaluator, so no variable or function carries over from one formula to the
// next.
Result evaluate(const std::string& text) {
  RotationFunction rx(RotationAxis::rx);
  RotationFunction ry(RotationAxis::ry);
  RotationFunction rz(RotationAxis::rz);
  FormulaEvaluator evaluator;
  evaluator.registerFunction("Rx", rx);
  evaluator.registerFunction("Ry", ry);
  evaluator.registerFunction("Rz", rz);
  evaluator.evaluate("x", text);
  const auto& m = evaluator.getMatrix("x");
  return {m.rows(), m.cols(), evaluator.getRowMajor("x")};
}

// Distance in units in the last place, NaN equal only to NaN.
std::uint64_t ulps(double a, double b) {
  // A NaN against a number gives the largest possible distance, which exceeds any tolerance.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : ~std::uint64_t{0};
  // Doubles are stored as sign and magnitude, so the raw bits of negative values run backwards as
  // integers. Subtracting them from the minimum makes the order continuous through zero: -0.0 has
  // exactly the minimum as its bits and maps to 0, like +0.0, and the next value below maps to -1.
  auto ordered = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
  };
  std::int64_t x = ordered(a);
  std::int64_t y = ordered(b);
  // The subtraction is unsigned because the distance between two values of opposite sign, such as
  // the two infinities, does not fit into a signed 64-bit integer.
  return x > y ? static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y)
               : static_cast<std::uint64_t>(y) - static_cast<std::uint64_t>(x);
}

// The same texts in Octave, each result printed as its shape and the bits
// of its elements row by row, so nothing is lost to decimal printing.
// Octave inverts a symmetric positive definite matrix through Cholesky,
// which rounds otherwise than LU: the inverted matrices here are not such.
TEST(FormulaEvaluatorTest, AgreesWithOctaveWithinOneUlp) {
  const std::vector<std::string> texts = {
      "pi/4",
      "2*pi",
      "Rz(pi/2)*Rx(0.1)",
      "Ry(-0.7)*Rz(1)*Rx(2.5)'",
      "inv([4 7 2; 3 6 1; 2 5 3])",
      "inv([2 -1 0; -1 3 -1; 0 -2 2])*[1; 2; 3]",
      "inv(Rz(0.4)*Ry(1.2)) - Ry(-1.2)*Rz(-0.4)",
      "det([4 7 2; 3 6 1; 2 5 3])",
      "det(Rz(0.3)*Ry(0.2))",
      "trace([1.5 2 3; 4 5.25 6; 7 8 9.125])",
      "eye(3)",
      "eye(2, 3)*3",
      "1/2 + 1/3",
      "-2^2 + 2^-3^2",
      "[1 -2; 3 - 4, 5]'",
      "sqrt(2)/2 - cos(pi/4)",
      "atan2(1, -2) + atan(0.5) - exp(1)*log(3)",
      "abs(-e) + pow(2, 0.5)",
      "min([3 1 2]) + max([1 5; 7 2])",
      "[2 3]/[1 2; 3 4]",
      "[1 2; 3 4]^3",
  };
  std::ostringstream script;
  // The functions must be defined before the formulas, since the script runs from top to bottom.
  script << "Rx = @(a) [1 0 0; 0 cos(a) -sin(a); 0 sin(a) cos(a)];\n"
            "Ry = @(a) [cos(a) 0 sin(a); 0 1 0; -sin(a) 0 cos(a)];\n"
            "Rz = @(a) [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];\n"
            "pow = @(a, b) a .^ b;\n";
  for (const auto& text : texts) {
    // Octave's reshape walks down the columns, so the matrix is transposed first to get its rows
    // in order. Each formula prints exactly one line, which the loop below relies on to match
    // results to texts.
    script << "x = (" << text << "); v = reshape(x.', 1, []); printf('%d %d', rows(x), columns(x));\n"
           << "for k = 1:numel(v) printf(' %s', num2hex(v(k))); end; printf('\\n');\n";
  }
  testing::TempDirectory dir;
  auto file = dir.file("formulas.m");
  // The temporary stream is closed at the end of this statement, so the script is completely
  // written before Octave starts.
  std::ofstream(file) << script.str();
  auto run = testing::runProcess({"/usr/bin/octave", "--no-gui", "--norc", "--quiet", "--no-window-system",
                                  file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream fields(line);
    Eigen::Index rows = 0;
    Eigen::Index cols = 0;
    fields >> rows >> cols;
    Result ours = evaluate(text);
    // The shape is asserted before the elements because it decides how many hex fields the line
    // holds.
    ASSERT_EQ(ours.rows, rows);
    ASSERT_EQ(ours.cols, cols);
    for (double value : ours.rowMajor) {
      std::string hex;
      fields >> hex;
      // num2hex prints the 64 bits of a double with the highest digit first, so 3ff0000000000000
      // turns back into 1.0.
      double expected = std::bit_cast<double>(std::stoull(hex, nullptr, 16));
      EXPECT_LE(ulps(value, expected), 1u) << value << " vs " << expected;
    }
  }
}

struct ValueCase {
  const char* text;
  Eigen::Index rows;
  Eigen::Index cols;
  std::vector<double> rowMajor;
};

TEST(FormulaEvaluatorTest, ReadsTheNotationOfMatrixLanguages) {
  const double pi = 3.141592653589793;
  // Several rows fix choices that other notations make differently. Powers group from the left, so
  // 2^3^2 is 8^2 = 64, and they bind tighter than a leading minus, so -2^2 is -4. Inside brackets,
  // a sign with a space before it but none after starts a new element: [1 -2] has two elements, [1
  // - 2] has one.
  const std::vector<ValueCase> cases = {
      {"1/2", 1, 1, {0.5}},
      {"7/2*2", 1, 1, {7.0}},
      {".5e1 + 1.", 1, 1, {6.0}},
      {"2-3-4", 1, 1, {-5.0}},
      {"2^3^2", 1, 1, {64.0}},
      {"-2^2", 1, 1, {-4.0}},
      {"2^-1", 1, 1, {0.5}},
      {"2*-3", 1, 1, {-6.0}},
      {"--3", 1, 1, {3.0}},
      {"+1.5", 1, 1, {1.5}},
      {"[5]", 1, 1, {5.0}},
      {"[1 -2]", 1, 2, {1.0, -2.0}},
      {"[1 - 2]", 1, 1, {-1.0}},
      {"[1 +2]", 1, 2, {1.0, 2.0}},
      {"[1, 2; 3 4]", 2, 2, {1.0, 2.0, 3.0, 4.0}},
      {"[1 2\n3 4]", 2, 2, {1.0, 2.0, 3.0, 4.0}},
      {"[[1; 2] [3; 4]]", 2, 2, {1.0, 3.0, 2.0, 4.0}},
      {"[1 2]'", 2, 1, {1.0, 2.0}},
      {"[]", 0, 0, {}},
      {"[[] 1 []]", 1, 1, {1.0}},
      {"[pi (-1)]", 1, 2, {3.141592653589793, -1.0}},
      {"abs (-1)", 1, 1, {1.0}},
      {"pi\n/2", 1, 1, {pi / 2}},
      {"((((((1))))))", 1, 1, {1.0}},
      {"1/0", 1, 1, {std::numeric_limits<double>::infinity()}},
      {"eye()", 1, 1, {1.0}},
      {"eye(-1)", 0, 0, {}},
      {"zeros(1, 2) + ones(1, 2)", 1, 2, {1.0, 1.0}},
      {"numel(eye(4))", 1, 1, {16.0}},
      {"transpose([1 2])", 2, 1, {1.0, 2.0}},
      {"[2 0; 0 4]^-1", 2, 2, {0.5, 0.0, 0.0, 0.25}},
      {"Rx(1)", 3, 3, {1, 0, 0, 0, std::cos(1.0), -std::sin(1.0), 0, std::sin(1.0), std::cos(1.0)}},
      {"min(0/0, 2)", 1, 1, {2.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result r = evaluate(c.text);
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.cols, c.cols);
    // Exact comparison works because no expected element is NaN; the infinity from 1/0 equals
    // itself.
    EXPECT_EQ(r.rowMajor, c.rowMajor);
  }
}

TEST(FormulaEvaluatorTest, RefusesWhatIsNotOneRealExpression) {
  // A result that would be complex, such as sqrt(-1) or (-8)^(1/3), is refused and does not become
  // NaN. The call abs (-1) is valid on its own, but within brackets the space separates elements,
  // which leaves abs without an argument. ones(33, 32) would have 1056 elements, while results
  // with 1024 are accepted elsewhere in these tests.
  const std::vector<std::string> texts = {
      "", " ", "1;2", "1 2", "1,2", "x=1", "[1 2", "[1 2]]", "(1", "1)", "foo", "inf", "NaN", "sin", "sin(1, 2)",
      "pi(1)", "Rq(1)", "rz(1)", "Rx([1 2])", "Rx(1, 2)", "Rx()", "2 ^", "*2", "1..2", "1.2.3", "0x10", "2pi",
      "1e400", "'abc'", "[1 'a']", "1 '", "% comment", "[1 2] + [1 2 3]", "[1 2] * [3 4]", "[1 2]^2",
      "[1 2; 3 4]^0.5", "2^[1 2]", "[1 2; 3]", "[[1 2]; 3]", "inv([1 2; 2 4])", "inv([1 2])", "det([1 2])",
      "trace([1 2])", "sqrt(-1)", "log(-1)", "asin(2)", "(-8)^(1/3)", "pow(-8, 1/3)", "eye(2.5)", "eye([1 2])",
      "eye(1, 2, 3)", "eye(100)", "ones(33, 32)", "zeros(1e9)", "[1 2]/[1 2]", "[,1]", "[1,,2]", "1 + @", "[abs (-1)]",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    FormulaEvaluator evaluator;
    RotationFunction rx(RotationAxis::rx);
    // With Rx known, the texts that call it fail on their arguments and not on an unknown name. Rq
    // and rz stay unknown.
    evaluator.registerFunction("Rx", rx);
    EXPECT_THROW(evaluator.evaluate("x", text), FormulaError);
  }
}

TEST(FormulaEvaluatorTest, BoundsLengthDepthAndSize) {
  FormulaEvaluator evaluator;
  std::string deep(10000, '(');
  deep += "1" + std::string(10000, ')');
  EXPECT_THROW(evaluator.evaluate("x", deep), FormulaError);
  EXPECT_THROW(evaluator.evaluate("x", std::string(10000, '-') + "1"), FormulaError);
  EXPECT_THROW(evaluator.evaluate("x", "2" + std::string(10000, '\'')), FormulaError);
  // Sixty levels must still be accepted, so the depth limit cannot be lowered beneath that.
  std::string nested = std::string(60, '(') + "1" + std::string(60, ')');
  EXPECT_NO_THROW(evaluator.evaluate("x", nested));
  // The sum grows by two characters until another "+1" would pass the limit, so it is accepted as
  // it stands and refused with one more term. It also shows that a long chain of additions does
  // not count as deep nesting.
  std::string sum = "1";
  while (sum.size() + 2 <= kMaxFormulaLength) sum += "+1";
  EXPECT_NO_THROW(evaluator.evaluate("x", sum));
  EXPECT_THROW(evaluator.evaluate("x", sum + "+1"), FormulaError);
  // A product whose result would be far past the cap is refused before it is computed.
  EXPECT_THROW(evaluator.evaluate("x", "ones(1024, 1)*ones(1, 1024)"), FormulaError);
  // The same factors in the other order give a single element, the sum of 1024 ones.
  EXPECT_NO_THROW(evaluator.evaluate("x", "ones(1, 1024)*ones(1024, 1)"));
  EXPECT_EQ(evaluator.getDouble("x"), 1024.0);
  // The identity stays the identity under any power, so nothing overflows. Multiplying one factor
  // at a time would take about two thousand million products.
  EXPECT_NO_THROW(evaluator.evaluate("x", "eye(32)^2147483647"));
}

TEST(FormulaEvaluatorTest, KeepsEachResultUnderItsNameAndReadsItBack) {
  FormulaEvaluator evaluator;
  evaluator.evaluate("value", "2+3");
  evaluator.evaluate("R", "[1 2; 3 4]");
  EXPECT_EQ(evaluator.getDouble("value"), 5.0);
  EXPECT_EQ(evaluator.getRowMajor("R"), (std::vector<double>{1, 2, 3, 4}));
  // getDouble accepts only a 1x1 result, and an unknown name is an error too, not a default value.
  EXPECT_THROW(evaluator.getDouble("R"), FormulaError);
  EXPECT_THROW(evaluator.getDouble("other"), FormulaError);
  // A failed evaluation leaves the variable as it was, and formulas do not see variables.
  EXPECT_THROW(evaluator.evaluate("value", "value + 1"), FormulaError);
  EXPECT_EQ(evaluator.getDouble("value"), 5.0);
}

TEST(FormulaEvaluatorTest, NamesTheColumnOfTheFault) {
  FormulaEvaluator evaluator;
  try {
    evaluator.evaluate("x", "1 + foo");
    FAIL();
  } catch (const FormulaError& e) {
    // Columns count from 1: in "1 + foo" the name begins at the fifth character.
    EXPECT_STREQ(e.what(), "Formula error at column 5: unknown name 'foo'");
  }
  RotationFunction rz(RotationAxis::rz);
  evaluator.registerFunction("Rz", rz);
  try {
    evaluator.evaluate("x", "Rz([1 2])");
    FAIL();
  } catch (const FormulaError& e) {
    // An error raised for a function's argument is reported at the column of the function name,
    // not of the argument.
    EXPECT_STREQ(e.what(), "Formula error at column 1: function expected scalar input in [rad]");
  }
}

}  // namespace
}  // namespace vaxo::core::io::xml::kinml
