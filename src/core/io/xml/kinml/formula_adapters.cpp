/*
 * Converts attribute text to numbers, 3-vectors and rotation matrices and writes them back as
 * text. Reading tries plain numbers first and builds a formula evaluator just when that fails;
 * vectors stop at the plain numbers. The rotation adapter borrows parseVector and arrayToString
 * from the vector adapter, so both share one list syntax. A FormulaError is caught here and
 * replaced by an error that quotes the text, while parseVector's own errors pass straight out of
 * the vector adapter.
 */
#include "core/io/xml/kinml/formula_adapters.hpp"

#include <array>
#include <exception>
#include <limits>

#include "core/io/xml/kinml/formula_parser.hpp"
#include "core/io/xml/util/text_formats.hpp"
#include "core/messages/double_text.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::xml::kinml {
namespace {

// Folds just the letters A to Z, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Word {
  std::string_view text;
  std::optional<double> value;
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Consulted once parseDecimal has refused the text. The entry for nan holds nullopt, so unmarshal
// returns an empty optional: that means no value and is not a failure.
const std::array<Word, 5> kWords{{
    {"nan", std::nullopt},
    {"-inf", -kInfinity},
    {"-infinity", -kInfinity},
    {"inf", kInfinity},
    {"infinity", kInfinity},
}};

}  // namespace

const FloatingPointExpression FormulaAdapters::FLOATING_POINT;
const RotationMatrixExpression FormulaAdapters::ROTATION_MATRIX;
const TranslationVectorExpression FormulaAdapters::TRANSLATION_VECTOR;

std::optional<std::string> FloatingPointExpression::marshal(const double& value) const {
  return messages::doubleToString(value);
}

std::optional<double> FloatingPointExpression::unmarshal(std::string_view text) const {
  try {
    return util::TextFormats::parseDecimal(text);
  } catch (const vaxo::util::NumberFormatError&) {
  }
  // The words come before the formula, so "INF" gives infinity without reaching the evaluator.
  for (const auto& word : kWords) {
    if (equalsIgnoringCase(text, word.text)) return word.value;
  }
  // The text is evaluated as one expression of its own; its value is taken
  // as a double, so integer-looking texts read as numbers too.
  try {
    FormulaEvaluator evaluator;
    evaluator.evaluate("value", text);
    return 1.0 * evaluator.getDouble("value");
  } catch (const FormulaError&) {
    throw vaxo::util::NumberFormatError("Invalid floating point number: '" + vaxo::util::shown(text) +
                                        "'. Expected number or formula");
  }
}

std::optional<std::string> TranslationVectorExpression::arrayToString(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    messages::appendDouble(text, values[i]);
  }
  return text;
}

std::vector<double> TranslationVectorExpression::parseVector(std::string_view text, std::size_t n) {
  std::vector<std::string_view> items;
  util::TextFormats::splitWhitespaceSeparatedValues(text, items);
  // The count is checked before an item is parsed: with n = 3, "1 2 x 4" is refused for its four
  // items, not for the x.
  if (items.size() != n) {
    throw vaxo::util::IllegalArgumentError("Value is expected to contain " + std::to_string(n) +
                                           " numbers separated by whitespace");
  }
  std::vector<double> values;
  values.reserve(n);
  for (std::string_view item : items) values.push_back(util::TextFormats::parseDecimal(item));
  return values;
}

std::optional<std::string> TranslationVectorExpression::marshal(const std::vector<double>& values) const {
  return arrayToString(values);
}

std::optional<std::vector<double>> TranslationVectorExpression::unmarshal(std::string_view text) const {
  return parseVector(text, 3);
}

std::optional<std::string> RotationMatrixExpression::marshal(const std::vector<double>& values) const {
  return TranslationVectorExpression::arrayToString(values);
}

std::optional<std::vector<double>> RotationMatrixExpression::unmarshal(std::string_view text) const {
  // A wrong count or a bad item just means that the text may be a formula: "Rx(0.5)*Rz(1)" is one
  // item, not nine, and goes on to the evaluator.
  try {
    return TranslationVectorExpression::parseVector(text, 9);
  } catch (const std::exception&) {
  }
  // A rotation must come out as a 3x3 matrix: a number or another shape is
  // no rotation, however well the formula parsed.
  try {
    // Declared before the evaluator, the three functions are destroyed after it and so outlive its
    // use of them.
    RotationFunction rx(Axis::rx);
    RotationFunction ry(Axis::ry);
    RotationFunction rz(Axis::rz);
    FormulaEvaluator evaluator;
    evaluator.registerFunction("Rx", rx);
    evaluator.registerFunction("Ry", ry);
    evaluator.registerFunction("Rz", rz);
    evaluator.evaluate("R", text);
    const Eigen::MatrixXd& r = evaluator.getMatrix("R");
    // The matrix belongs to the evaluator, so its values are taken out before that goes out of
    // scope. Another shape falls through to the same throw that a FormulaError leads to.
    if (r.rows() == 3 && r.cols() == 3) return evaluator.getRowMajor("R");
  } catch (const FormulaError&) {
  }
  throw vaxo::util::IllegalArgumentError("Invalid rotation matrix expression: '" + vaxo::util::shown(text) + "'");
}

}  // namespace vaxo::core::io::xml::kinml
