/*
 * Builds a 3x3 matrix from a 1x1 argument, with cosine and sine computed once and placed by axis.
 */
#include "core/io/xml/kinml/rotation_function.hpp"

#include <cmath>

namespace vaxo::core::io::xml::kinml {

Eigen::MatrixXd RotationFunction::call(const Eigen::MatrixXd& argument) const {
  if (argument.rows() != 1 || argument.cols() != 1) throw FormulaError("function expected scalar input in [rad]");
  double angle = argument(0, 0);
  double c = std::cos(angle);
  double s = std::sin(angle);
  Eigen::MatrixXd r(3, 3);
  switch (axis_) {
    case RotationAxis::rx:
      // Eigen's comma initializer fills row by row, so the second row here is 0, c, -s.
      r << 1, 0, 0, 0, c, -s, 0, s, c;
      break;
    case RotationAxis::ry:
      r << c, 0, s, 0, 1, 0, -s, 0, c;
      break;
    case RotationAxis::rz:
      r << c, -s, 0, s, c, 0, 0, 0, 1;
      break;
  }
  return r;
}

}  // namespace vaxo::core::io::xml::kinml
