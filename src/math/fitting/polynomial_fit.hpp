#pragma once
// A least-squares fit of a polynomial of fixed degree to pairs of values:
// observation ~ c0 + c1*x + c2*x^2 ..., solved by a column-pivoting
// Householder QR decomposition. The matrices are made once and reshaped for
// every fit, so refitting allocates only when a fit outgrows the last one.
//
// fit() fails with IndexOutOfBoundsError when there are fewer sample points
// than observations, and with std::runtime_error "Solver failed" when the
// system cannot determine the coefficients (fewer rows than coefficients, or
// a design matrix of lower rank than the coefficient count): a fit either
// yields finite-input coefficients of full rank or fails, never a silent
// minimum-norm guess. After a failure getCoef() holds NaN values.
//
// Not thread-safe: one thread at a time.
//
//   PolynomialFit line(1);
//   line.fit(xs, ys);
//   double offset = line.getCoef()[0];

#include <cstdint>
#include <memory>
#include <span>

namespace vaxo::math::fitting {

class PolynomialFit {
 public:
  explicit PolynomialFit(std::int32_t degree);
  ~PolynomialFit();
  PolynomialFit(const PolynomialFit&) = delete;
  PolynomialFit& operator=(const PolynomialFit&) = delete;

  // Fits the observations as a function of the first observations.size()
  // sample points.
  void fit(std::span<const double> samplePoints, std::span<const double> observations);

  // The coefficients in ascending powers, degree + 1 of them; the fit's own
  // storage, valid until the next fit.
  std::span<const double> getCoef() const;

  std::int32_t getDegree() const { return degree_; }

 private:
  struct Matrices;
  std::int32_t degree_;
  std::unique_ptr<Matrices> matrices_;  // design matrix, observations, coefficients, solver
};

}  // namespace vaxo::math::fitting
