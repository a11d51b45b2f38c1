// Sample series: their cached line, the offset it gives and its rounding,
// and appends from another thread while a fit copies.
#include "gui/services/motordriver/calibration_samples.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "captured_reports.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

TEST(CalibrationSamplesTest, TheLineIsInputOverOutput) {
  CalibrationSamples samples(3);
  // add takes the input first, then the output. The line is input = 0.5 * output - 0.5, so the
  // constant term, the input at zero output, is -0.5; regressing output on input would give 1 and
  // 2 instead.
  samples.add(0, 1);
  samples.add(1, 3);
  samples.add(2, 5);
  const auto coeffs = samples.getFitCoeffs();
  ASSERT_EQ(coeffs.size(), 2U);
  EXPECT_NEAR(coeffs[0], -0.5, 1e-12);
  EXPECT_NEAR(coeffs[1], 0.5, 1e-12);
  EXPECT_NEAR(samples.getOffset(), -0.5, 1e-12);
  EXPECT_EQ(samples.getOffsetRounded2(), -0.5);
}

TEST(CalibrationSamplesTest, AnExactLineGivesItsOffset) {
  CalibrationSamples samples(200);
  for (int i = 0; i < 200; ++i) {
    const double current = -100.0 + i;
    samples.add(37.25 - 0.01 * current, current);
  }
  EXPECT_NEAR(samples.getOffset(), 37.25, 1e-12);
  EXPECT_EQ(samples.getOffsetRounded2(), 37.25);
}

TEST(CalibrationSamplesTest, TheFitIsCachedUntilRecomputed) {
  CalibrationSamples samples;
  samples.add(0, 0);
  samples.add(1, 1);
  EXPECT_FALSE(samples.hasFit());
  const double* first = samples.getFitCoeffs().data();
  EXPECT_EQ(samples.getFitCoeffs().data(), first);
  // The new pair leaves the cached line as it was, with offset 0. The recomputed one fits (0, 0),
  // (1, 1), (2, 10) as output and input, whose slope is 5.
  samples.add(10, 2);
  EXPECT_NEAR(samples.getOffset(), 0.0, 1e-12);
  samples.computeLinearFit();
  EXPECT_NEAR(samples.getFitCoeffs()[1], 5.0, 1e-12);
}

TEST(CalibrationSamplesTest, AFailedFitIsTwoNaNsAndOneErrorLine) {
  vaxo::testing::CapturedReports reports;
  CalibrationSamples one;
  one.add(1, 2);
  const auto coeffs = one.getFitCoeffs();
  ASSERT_EQ(coeffs.size(), 2U);
  EXPECT_TRUE(std::isnan(coeffs[0]) && std::isnan(coeffs[1]));
  EXPECT_TRUE(std::isnan(one.getOffsetRounded2()));
  // Two reads but one line: a failed fit is cached like a good one, so it is not solved or
  // reported again.
  EXPECT_EQ(reports.err(), "Solver failed\n");
  CalibrationSamples none;
  EXPECT_TRUE(std::isnan(none.getAverageInput()));
  EXPECT_TRUE(std::isnan(none.getOffset()));
}

struct Rounding {
  double value;
  double rounded;
};

TEST(CalibrationSamplesTest, RoundingIsToTwoDecimalsTiesUp) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Ties go towards positive infinity: 0.125 becomes 12.5 and then 13, -0.125 becomes -12.5 and
  // then -12. 1.005 is stored slightly below its decimal value, so it is no tie and gives 1.0.
  constexpr Rounding kCases[] = {
      {0.125, 0.13},   {-0.125, -0.12}, {1.005, 1.0},  {37.254999, 37.25}, 
      {1.0e16, 1.0e16}, {-1.0e16, -1.0e16}, {kInf, kInf}, {-kInf, -kInf},   {0.0, 0.0},
      // 100 times this is 0.49999999999999994, which floor(y + 0.5) rounds up to 1.
      {0.004999999999999999, 0.0}, {-0.005, 0.0},
  };
  for (const Rounding& c : kCases) {
    EXPECT_EQ(CalibrationSamples::roundTo2Decimals(c.value), c.rounded) << c.value;
  }
  EXPECT_TRUE(std::isnan(CalibrationSamples::roundTo2Decimals(std::nan(""))));
}

TEST(CalibrationSamplesTest, AppendsFromAnotherThreadStayPaired) {
  vaxo::testing::CapturedReports reports;  // the fits before two pairs fail
  // With a capacity of 10 the store has to grow while the fits read it. Each pair satisfies input
  // = 2 * output + 1, so an input matched with another pair's output would pull the coefficients
  // away from 1 and 2.
  CalibrationSamples samples(10);
  std::jthread writer([&] {
    for (int i = 0; i < 20000; ++i) samples.add(2.0 * i + 1.0, i);
  });
  for (int k = 0; k < 50; ++k) {
    samples.computeLinearFit();
    const auto coeffs = samples.getFitCoeffs();
    if (std::isfinite(coeffs[0])) {
      EXPECT_NEAR(coeffs[0], 1.0, 1e-6);
      EXPECT_NEAR(coeffs[1], 2.0, 1e-9);
    }
  }
  writer.join();
  EXPECT_EQ(samples.getNumSamples(), 20000);
  // The inputs are the first 20000 odd numbers, whose sum is 20000 squared.
  EXPECT_DOUBLE_EQ(samples.getAverageInput(), 20000.0);
}

}  // namespace
}  // namespace vaxo::gui::services::motordriver
