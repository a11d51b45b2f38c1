#pragma once
// Rx, Ry and Rz of rotation formulas: the right-handed rotation by an angle
// in radians about one axis, as a 3x3 matrix. Immutable; one instance may
// serve any number of evaluators and threads.
//
//   RotationFunction rz(RotationAxis::rz);
//   evaluator.registerFunction("Rz", rz);

#include "core/io/xml/kinml/formula_parser.hpp"

namespace vaxo::core::io::xml::kinml {

enum class RotationAxis { rx, ry, rz };

class RotationFunction final : public FormulaFunction {
 public:
  explicit RotationFunction(RotationAxis axis) noexcept : axis_(axis) {}
  // The angle must be a number; a matrix argument fails with
  // "function expected scalar input in [rad]".
  Eigen::MatrixXd call(const Eigen::MatrixXd& argument) const override;

 private:
  RotationAxis axis_;
};

}  // namespace vaxo::core::io::xml::kinml
