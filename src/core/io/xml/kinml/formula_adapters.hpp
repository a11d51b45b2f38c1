#pragma once
// The attribute adapters of the robot formats' numbers, which may be
// formulas:
//   FloatingPointExpression      one double: a number (the decimal reader of
//                                TextFormats::parseDecimal), the words nan
//                                (no value), inf, infinity, -inf, -infinity in
//                                any letter case, or a formula; else
//                                "Invalid floating point number: '<text>'.
//                                Expected number or formula"
//   RotationMatrixExpression     a 3x3 rotation row by row: nine numbers, or a
//                                formula of Rx, Ry, Rz whose result is 3x3;
//                                else "Invalid rotation matrix expression:
//                                '<text>'"
//   TranslationVectorExpression  three numbers, no formulas; "Value is
//                                expected to contain 3 numbers separated by
//                                whitespace", or the number error of an item
// Numbers are written in their shortest round-trip form (0.1, 1.0, 1.0E-7,
// NaN, Infinity), lists with single spaces; an empty list has no text.
//
// Each formula is evaluated by an evaluator of its own, so nothing carries
// over between attributes; the adapters keep no state and the shared
// instances of FormulaAdapters serve every schema and thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/xml/kinml/rotation_function.hpp"
#include "core/io/xml/util/attribute_adapter.hpp"

namespace vaxo::core::io::xml::kinml {

class FloatingPointExpression final : public util::XmlAdapter<double> {
 public:
  constexpr FloatingPointExpression() noexcept = default;
  std::optional<std::string> marshal(const double& value) const override;
  std::optional<double> unmarshal(std::string_view text) const override;
};

class TranslationVectorExpression final : public util::XmlAdapter<std::vector<double>> {
 public:
  constexpr TranslationVectorExpression() noexcept = default;
  std::optional<std::string> marshal(const std::vector<double>& values) const override;
  std::optional<std::vector<double>> unmarshal(std::string_view text) const override;

  // The values in the shortest round-trip form, one space apart; no text for none.
  static std::optional<std::string> arrayToString(const std::vector<double>& values);
  // Exactly n whitespace-separated numbers, each read by TextFormats::parseDecimal.
  static std::vector<double> parseVector(std::string_view text, std::size_t n);
};

class RotationMatrixExpression final : public util::XmlAdapter<std::vector<double>> {
 public:
  using Axis = RotationAxis;
  constexpr RotationMatrixExpression() noexcept = default;
  std::optional<std::string> marshal(const std::vector<double>& values) const override;
  std::optional<std::vector<double>> unmarshal(std::string_view text) const override;
};

struct FormulaAdapters {
  static const FloatingPointExpression FLOATING_POINT;
  static const RotationMatrixExpression ROTATION_MATRIX;
  static const TranslationVectorExpression TRANSLATION_VECTOR;
};

}  // namespace vaxo::core::io::xml::kinml
