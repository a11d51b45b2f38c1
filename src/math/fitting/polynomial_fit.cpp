#include "math/fitting/polynomial_fit.hpp"

#include <Eigen/Dense>
#include <limits>
#include <stdexcept>
#include <string>

#include "util/errors.hpp"

namespace vaxo::math::fitting {

struct PolynomialFit::Matrices {
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  RowMajor designMatrix;
  Eigen::VectorXd observationVector;
  Eigen::VectorXd coefficients;
  Eigen::ColPivHouseholderQR<RowMajor> solver;
};

PolynomialFit::PolynomialFit(std::int32_t degree) : degree_(degree), matrices_(std::make_unique<Matrices>()) {
  if (degree < 0) throw vaxo::util::IllegalArgumentError("Degree must not be negative: " + std::to_string(degree));
  const Eigen::Index k = degree + 1;
  matrices_->designMatrix.resize(1, k);
  matrices_->observationVector.resize(1);
  matrices_->coefficients = Eigen::VectorXd::Constant(k, std::numeric_limits<double>::quiet_NaN());
}

PolynomialFit::~PolynomialFit() = default;

void PolynomialFit::fit(std::span<const double> samplePoints, std::span<const double> observations) {
  Matrices& m = *matrices_;
  const Eigen::Index n = static_cast<Eigen::Index>(observations.size());
  const Eigen::Index k = degree_ + 1;
  m.coefficients.setConstant(k, std::numeric_limits<double>::quiet_NaN());
  if (samplePoints.size() < observations.size()) {
    throw vaxo::util::IndexOutOfBoundsError("Index " + std::to_string(samplePoints.size()) + " out of bounds for length " +
                                            std::to_string(samplePoints.size()));
  }
  m.observationVector.resize(n);
  for (Eigen::Index i = 0; i < n; ++i) m.observationVector(i) = observations[static_cast<std::size_t>(i)];
  m.designMatrix.resize(n, k);
  for (Eigen::Index i = 0; i < n; ++i) {
    const double x = samplePoints[static_cast<std::size_t>(i)];
    double value = 1.0;
    for (Eigen::Index j = 0; j < k; ++j) {
      m.designMatrix(i, j) = value;
      value *= x;
    }
  }
  // An underdetermined or rank-deficient system has no unique line; the
  // callers write the result into hardware, so it fails instead.
  if (n < k) throw std::runtime_error("Solver failed");
  m.solver.compute(m.designMatrix);
  if (m.solver.info() != Eigen::Success || m.solver.rank() < k) throw std::runtime_error("Solver failed");
  m.coefficients = m.solver.solve(m.observationVector);
}

std::span<const double> PolynomialFit::getCoef() const {
  return {matrices_->coefficients.data(), static_cast<std::size_t>(matrices_->coefficients.size())};
}

}  // namespace vaxo::math::fitting
