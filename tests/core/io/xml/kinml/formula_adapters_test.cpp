/*
 * Checks that three formula adapters turn attribute text into a number or a vector and back again.
 * Each adapter is first called directly: tables of texts go through unmarshal and the outcome is
 * compared exactly, while refused texts go through a helper that hands back the exception message
 * as a string. The last test attaches the same adapters to an XML schema for a small struct and
 * takes a whole document through reading and writing.
 */
#include "core/io/xml/kinml/formula_adapters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/xml/util/xml_document.hpp"
#include "core/io/xml/util/x_schema.hpp"

namespace vaxo::core::io::xml::kinml {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns the message of the exception that unmarshal throws. An accepted text gives "(no error)",
// which equals none of the expected messages, so the caller's comparison fails and shows what
// happened.
template <typename Adapter>
std::string errorOf(const Adapter& adapter, std::string_view text) {
  try {
    adapter.unmarshal(text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// An empty value means that the text is accepted without an exception but yields no number, which
// is a different outcome from a refusal.
struct DoubleCase {
  const char* text;
  std::optional<double> value;
};

TEST(FloatingPointExpressionTest, ReadsNumbersWordsAndFormulas) {
  const auto& adapter = FormulaAdapters::FLOATING_POINT;
  // Only the exact spelling NaN yields a number; nan, NAN and Nan yield no value, whereas infinity
  // is read in several spellings. The last row is 0.5 + 2 = 2.5.
  const std::vector<DoubleCase> cases = {
      {"1.5", 1.5},
      {" 1.5 ", 1.5},
      {"Infinity", kInf},
      {"-Infinity", -kInf},
      {"inf", kInf},
      {"INF", kInf},
      {"-infinity", -kInf},
      {"-Inf", -kInf},
      {"nan", std::nullopt},
      {"NAN", std::nullopt},
      {"Nan", std::nullopt},
      {"1e3", 1000.0},
      {"0x1p4", 16.0},
      {"pi/4", 0.7853981633974483},
      {"pi/2", 1.5707963267948966},
      {"2*pi", 6.283185307179586},
      {"2+3", 5.0},
      {"1/2", 0.5},
      {"[5]", 5.0},
      {"-pi", -3.141592653589793},
      {"2^-1 + sqrt(4)", 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = adapter.unmarshal(c.text);
    // A mismatch ends the test here, so the dereference below never meets an empty optional.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (c.value) {
      EXPECT_EQ(*value, *c.value);
    }
  }
  // NaN compares unequal even to itself, so it cannot be a row of the table.
  auto nan = adapter.unmarshal("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(FloatingPointExpressionTest, RefusesWhatIsNeitherNumberNorFormula) {
  const auto& adapter = FormulaAdapters::FLOATING_POINT;
  // [1 2] is a well-formed formula but has two elements, so it is no single number. Surrounding
  // blanks are accepted for 1.5 but not for the word inf.
  for (const char* text : {"", "+inf", " inf", "[1 2]", "x", "1;2", "rz(1)", "Rx(1)", "1 2", "value", "1.0*"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(errorOf(adapter, text),
              "Invalid floating point number: '" + std::string(text) + "'. Expected number or formula");
  }
}

TEST(FloatingPointExpressionTest, WritesTheShortestRoundTripForm) {
  // The rows cover both notations: 9999999.0 stays plain while 1e7 becomes 1.0E7, and 0.001 stays
  // plain while 1e-7 becomes 1.0E-7. Negative zero must keep its sign.
  const std::vector<std::pair<double, const char*>> cases = {
      {0.1, "0.1"},         {1.0, "1.0"},          {1e-7, "1.0E-7"},
      {123456789.0, "1.23456789E8"}, {kNaN, "NaN"}, {kInf, "Infinity"},
      {-kInf, "-Infinity"}, {0.0, "0.0"},          {-0.0, "-0.0"},
      {0.001, "0.001"},     {9999999.0, "9999999.0"}, {1e7, "1.0E7"},
      {1.0 / 3, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(FormulaAdapters::FLOATING_POINT.marshal(value), std::optional<std::string>(text)) << text;
  }
  auto back = FormulaAdapters::FLOATING_POINT.unmarshal(*FormulaAdapters::FLOATING_POINT.marshal(kNaN));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(std::isnan(*back));
}

TEST(RotationMatrixExpressionTest, ReadsNineNumbersOrARotationFormula) {
  const auto& adapter = FormulaAdapters::ROTATION_MATRIX;
  const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(adapter.unmarshal("1 0 0 0 1 0 0 0 1"), identity);
  EXPECT_EQ(adapter.marshal(identity), std::optional<std::string>("1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0"));
  // An empty vector stands for an absent value and produces no text at all, not an empty string.
  EXPECT_EQ(adapter.marshal({}), std::nullopt);
  // The double nearest to pi/2 is not exactly pi/2, so its cosine is about 6.1E-17 and not zero.
  // That residue must be written out unrounded.
  EXPECT_EQ(adapter.marshal(*adapter.unmarshal("Rz(pi/2)")),
            std::optional<std::string>(
                "6.123233995736766E-17 -1.0 0.0 1.0 6.123233995736766E-17 0.0 0.0 0.0 1.0"));
  const double c = std::cos(1.0);
  const double s = std::sin(1.0);
  EXPECT_EQ(adapter.unmarshal("Rx(1)"), (std::vector<double>{1, 0, 0, 0, c, -s, 0, s, c}));
  EXPECT_EQ(adapter.unmarshal("Ry(1)"), (std::vector<double>{c, 0, s, 0, 1, 0, -s, 0, c}));
  auto product = *adapter.unmarshal("Rz(pi/2)*Rx(0.1)");
  // The sine of pi/2 rounds to exactly 1, so it does not appear as a factor. The first row of Rz
  // is then c1, -1, 0, and multiplied by Rx it gives c1, -c2, s2.
  const double c1 = std::cos(3.141592653589793 / 2);
  const double c2 = std::cos(0.1);
  const double s2 = std::sin(0.1);
  EXPECT_EQ(product, (std::vector<double>{c1, -c2, s2, 1.0, c1 * c2, -(c1 * s2), 0.0, s2, c2}));
  EXPECT_EQ(adapter.unmarshal("eye(3)"), identity);
}

TEST(RotationMatrixExpressionTest, RefusesWhatIsNoRotation) {
  const auto& adapter = FormulaAdapters::ROTATION_MATRIX;
  // Eight numbers fall through to the formula path; a number, a 2x2 or a
  // 1x9 result is no rotation.
  for (const char* text : {"", "rz(1)", "Rx([1 2])", "1 0 0 0 1 0 0 0", "Rx(1)*2 + [1 2]", "Rq(1)", "Rx(1) 2",
                           "5", "eye(2)", "[1 0 0 0 1 0 0 0 1]", "Rx(x)"}) {
    SCOPED_TRACE(text);
    // The message quotes the text but not the cause, so an unknown name and a wrong shape read
    // alike.
    EXPECT_EQ(errorOf(adapter, text), "Invalid rotation matrix expression: '" + std::string(text) + "'");
  }
}

TEST(TranslationVectorExpressionTest, ReadsExactlyThreeNumbers) {
  const auto& adapter = FormulaAdapters::TRANSLATION_VECTOR;
  EXPECT_EQ(adapter.unmarshal("0 0 0.1"), (std::vector<double>{0.0, 0.0, 0.1}));
  EXPECT_EQ(adapter.marshal({0.0, 0.0, 0.1}), std::optional<std::string>("0.0 0.0 0.1"));
  EXPECT_EQ(adapter.unmarshal("\t1  2\n3 "), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(adapter.marshal({}), std::nullopt);
  // The count is checked before the tokens are parsed: "1,2,3" is one token and fails on the
  // count, while "1 2 x" has three and fails on its last number.
  const std::string count = "Value is expected to contain 3 numbers separated by whitespace";
  EXPECT_EQ(errorOf(adapter, "1 2"), count);
  EXPECT_EQ(errorOf(adapter, "1,2,3"), count);
  EXPECT_EQ(errorOf(adapter, ""), count);
  EXPECT_EQ(errorOf(adapter, "1 2 3 4"), count);
  EXPECT_EQ(errorOf(adapter, "1 2 x"), "For input string: \"x\"");
  // Names are not evaluated here, so pi is refused although the other two adapters accept it.
  EXPECT_EQ(errorOf(adapter, "1 2 pi"), "For input string: \"pi\"");
  EXPECT_EQ(errorOf(adapter, "1 2 1.2.3"), "multiple points");
  EXPECT_EQ(TranslationVectorExpression::parseVector("1 2 3 4", 4), (std::vector<double>{1, 2, 3, 4}));
}

// Through the binding, as the robot formats declare their attributes.
struct Frame {
  std::optional<double> angle;
  // For both vectors, empty means that the attribute is absent.
  std::vector<double> rotation;
  std::vector<double> offset;
};

// The schema is built once, on the first call, and the same object is returned from then on.
const util::XSchema<Frame>& frameSchema() {
  static const util::XSchema<Frame> schema = [] {
    util::XSchema<Frame> s("frame");
    s.addAttribute<double>(
        "angle", [](const Frame& f) { return f.angle; }, [](Frame& f, std::optional<double> v) { f.angle = v; },
        FormulaAdapters::FLOATING_POINT);
    // The getter always returns a filled optional, even for an empty vector, and leaves it to the
    // adapter to turn that into no text. The setter does the reverse and stores a missing value as
    // an empty vector.
    s.addAttribute<std::vector<double>>(
        "rotation", [](const Frame& f) { return std::optional(f.rotation); },
        [](Frame& f, std::optional<std::vector<double>> v) { f.rotation = v.value_or(std::vector<double>{}); },
        FormulaAdapters::ROTATION_MATRIX);
    s.addAttribute<std::vector<double>>(
        "offset", [](const Frame& f) { return std::optional(f.offset); },
        [](Frame& f, std::optional<std::vector<double>> v) { f.offset = v.value_or(std::vector<double>{}); },
        FormulaAdapters::TRANSLATION_VECTOR);
    return s;
  }();
  return schema;
}

TEST(FormulaAdaptersTest, ServeTheBindingBothWays) {
  // Frame and ANGLE differ in case from the declared names, so this also checks that reading
  // ignores case.
  std::istringstream in("<Frame ANGLE='pi/4' rotation='Rz(pi/2)' offset='0 0 0.1'/>");
  Frame frame = util::XSchemaBase::readXml(frameSchema(), in);
  EXPECT_EQ(frame.angle, 0.7853981633974483);
  EXPECT_EQ(frame.rotation.size(), 9u);
  std::ostringstream out;
  util::XSchemaBase::writeXml(frameSchema(), frame, out);
  // Writing uses the declared names in the order they were added, and the computed numbers replace
  // the formulas.
  EXPECT_EQ(out.str(),
            "<?xml version='1.0' encoding='UTF-8'?>\n<frame angle=\"0.7853981633974483\" rotation=\"6.123233995736766E-17 "
            "-1.0 0.0 1.0 6.123233995736766E-17 0.0 0.0 0.0 1.0\" offset=\"0.0 0.0 0.1\"/>");
  std::istringstream bad("<frame angle='pi/x'/>");
  try {
    util::XSchemaBase::readXml(frameSchema(), bad);
    FAIL();
  } catch (const std::exception& e) {
    // Searching for the adapter's message, not comparing the whole, lets the binding put its own
    // text around it.
    EXPECT_NE(std::string(e.what()).find("Invalid floating point number: 'pi/x'. Expected number or formula"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace vaxo::core::io::xml::kinml
