#pragma once
// A series of (input, output) pairs that a calibration collects, with its
// lazily computed least-squares line input ~ c0 + c1 * output and the offset
// c0 that it gives: the input at which the measured output is zero.
//
// Pairs are appended whole under a lock, and the fit copies the series under
// the same lock, so a reply listener may add on its own thread while the
// procedure reads; a late append never interleaves with a fit's copy. The
// cached fit is computed once (by the first getFitCoeffs or an explicit
// computeLinearFit) and does not follow later pairs until recomputed.
//
// A fit that fails (fewer than two pairs, all outputs equal, an index
// failure) reports its message on the error stream and yields [NaN, NaN];
// callers that write an offset into a module check isfinite themselves.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace vaxo::gui::services::motordriver {

class CalibrationSamples {
 public:
  explicit CalibrationSamples(std::int32_t capacity = 0);
  CalibrationSamples(const CalibrationSamples&) = delete;
  CalibrationSamples& operator=(const CalibrationSamples&) = delete;

  void reserve(std::int32_t count);
  void add(double input, double output);
  std::int32_t getNumSamples() const;
  double getInput(std::int32_t index) const;
  double getOutput(std::int32_t index) const;
  // Sum of the inputs in order over their count; NaN without pairs.
  double getAverageInput() const;

  CalibrationSamples& computeLinearFit();
  // The cached fit, computed first when there is none; stable storage until
  // the next computeLinearFit.
  std::span<const double> getFitCoeffs();
  // Whether a fit has been computed (the cache is not empty).
  bool hasFit() const;
  double getOffset();
  double getOffsetRounded2();

  // Two decimals, ties toward positive infinity, exact: floor(y) + (y - floor(y) >= 0.5)
  // with y = v * 100, since floor(y + 0.5) rounds 0.49999999999999994 up.
  // NaN, infinities and |v| >= 2^52 come back unchanged.
  static double roundTo2Decimals(double value);

 private:
  mutable std::mutex mutex_;     // guards inputs_ and outputs_
  std::vector<double> inputs_;   // applied or set quantity of each pair
  std::vector<double> outputs_;  // measured response of each pair
  std::vector<double> fitCoeffs_;  // ascending powers; empty until the first fit
};

}  // namespace vaxo::gui::services::motordriver
