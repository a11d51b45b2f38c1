/*
 * Keeps paired samples in two parallel vectors and fits a line through them on demand. The mutex
 * covers the two vectors, so one thread can add while another reads. The fit coefficients are not
 * under it: fitting and reading the fit belong to one thread. The offset getters all go through
 * getFitCoeffs, which computes the fit once and keeps it.
 */
#include "gui/services/motordriver/calibration_samples.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "math/fitting/polynomial_fit.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::services::motordriver {

CalibrationSamples::CalibrationSamples(std::int32_t capacity) { reserve(capacity); }

void CalibrationSamples::reserve(std::int32_t count) {
  // A capacity of zero or less is ignored, not refused.
  if (count < 1) return;
  std::lock_guard<std::mutex> lock(mutex_);
  inputs_.reserve(inputs_.size() + static_cast<std::size_t>(count));
  outputs_.reserve(outputs_.size() + static_cast<std::size_t>(count));
}

void CalibrationSamples::add(double input, double output) {
  // One lock spans both pushes, so no reader sees an input without its output.
  std::lock_guard<std::mutex> lock(mutex_);
  inputs_.push_back(input);
  outputs_.push_back(output);
}

std::int32_t CalibrationSamples::getNumSamples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::int32_t>(inputs_.size());
}

double CalibrationSamples::getInput(std::int32_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The sign is tested first, as a negative index cast to size_t would turn into a huge one.
  if (index < 0 || static_cast<std::size_t>(index) >= inputs_.size()) {
    throw vaxo::util::IndexOutOfBoundsError("Index " + std::to_string(index) + " out of bounds for length " +
                                            std::to_string(inputs_.size()));
  }
  return inputs_[static_cast<std::size_t>(index)];
}

double CalibrationSamples::getOutput(std::int32_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= outputs_.size()) {
    throw vaxo::util::IndexOutOfBoundsError("Index " + std::to_string(index) + " out of bounds for length " +
                                            std::to_string(outputs_.size()));
  }
  return outputs_[static_cast<std::size_t>(index)];
}

double CalibrationSamples::getAverageInput() const {
  std::lock_guard<std::mutex> lock(mutex_);
  double sum = 0.0;
  for (const double v : inputs_) sum += v;
  return sum / static_cast<double>(inputs_.size());
}

CalibrationSamples& CalibrationSamples::computeLinearFit() {
  try {
    std::vector<double> outputs;
    std::vector<double> inputs;
    {
      // Copies under the lock and fits outside it, so add() is not held up by the fit.
      std::lock_guard<std::mutex> lock(mutex_);
      outputs = outputs_;
      inputs = inputs_;
    }
    math::fitting::PolynomialFit line(1);
    // Outputs are the x axis and inputs the y axis, so the constant term is the input at which the
    // output is zero. The pairs (1, 2) and (3, -2) give input = 2 - 0.5 * output, an offset of 2.
    line.fit(outputs, inputs);
    const std::span<const double> coef = line.getCoef();
    fitCoeffs_.assign(coef.begin(), coef.end());
  } catch (const std::exception& error) {
    vaxo::util::report::err(vaxo::util::throwables::describe(error) + "\n");
    // NaN coefficients count as a fit: hasFit() turns true and getFitCoeffs() does not try again.
    fitCoeffs_.assign(2, std::numeric_limits<double>::quiet_NaN());
  }
  return *this;
}

std::span<const double> CalibrationSamples::getFitCoeffs() {
  // Samples added after the first fit change nothing until computeLinearFit() is called again.
  if (fitCoeffs_.empty()) computeLinearFit();
  return fitCoeffs_;
}

bool CalibrationSamples::hasFit() const { return !fitCoeffs_.empty(); }

double CalibrationSamples::getOffset() { return getFitCoeffs()[0]; }

double CalibrationSamples::getOffsetRounded2() { return roundTo2Decimals(getOffset()); }

double CalibrationSamples::roundTo2Decimals(double value) {
  // NaN and infinities come back unchanged, so callers can still test for them.
  if (std::isnan(value) || std::fabs(value) >= 4503599627370496.0) return value;
  const double y = value * 100.0;
  const double down = std::floor(y);
  // Halves go up, also below zero: 0.125 gives 12.5, then 13 and 0.13, while -0.125 gives -12.5,
  // floor -13, then -12 and -0.12.
  const double rounded = down + (y - down >= 0.5 ? 1.0 : 0.0);
  return rounded / 100.0;
}

}  // namespace vaxo::gui::services::motordriver
