// The least-squares fit: its design matrix, its refusals, and its lines
// against numpy's polyfit and the closed-form line of the normal equations.
#include "math/fitting/polynomial_fit.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "subprocess.hpp"
#include "util/errors.hpp"

namespace vaxo::math::fitting {
namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;

// The line through (x, y) from its sums, computed apart from any QR.
std::pair<double, double> closedFormLine(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
  }
  const double slope = sxy / sxx;
  return {my - slope * mx, slope};
}

// numpy.polyfit(x, y, 1) as [constant, slope].
std::vector<double> numpyLine(const std::vector<double>& x, const std::vector<double>& y) {
  char path[] = "/tmp/vaxo-fit-XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  {
    std::ofstream file(path);
    file.precision(17);
    for (std::size_t i = 0; i < x.size(); ++i) file << x[i] << ' ' << y[i] << '\n';
  }
  const ProcessResult r = runProcess({"/usr/bin/python3", "-c",
                                      "import sys, numpy as np\n"
                                      "d = np.loadtxt(sys.argv[1], ndmin=2)\n"
                                      "p = np.polyfit(d[:, 0], d[:, 1], 1)\n"
                                      "print(repr(float(p[1])), repr(float(p[0])))\n",
                                      path});
  ::unlink(path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::istringstream in(r.out);
  double c0 = NAN, c1 = NAN;
  in >> c0 >> c1;
  return {c0, c1};
}

struct LineCase {
  const char* name;
  double offset;
  double slope;
  double noise;
  double xFrom;
  double xTo;
  int count;
};

constexpr LineCase kLines[] = {
    {"adc-like", 38.0, -0.01, 0.003, -200.0, 200.0, 200},
    {"steep", -0.5, 250.0, 0.5, -2.0, 2.0, 57},
    {"offset-scale", 1.0e3, 1.0e-3, 1.0e-6, 0.0, 300.0, 400},
    {"two-points", 2.0, 3.0, 0.0, -1.0, 1.0, 2},
};

TEST(PolynomialFitTest, LinesAgreeWithNumpyAndTheClosedForm) {
  std::mt19937_64 random(20261227);
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.name);
    std::normal_distribution<double> noise(0.0, c.noise > 0 ? c.noise : 1.0);
    std::vector<double> x, y;
    for (int i = 0; i < c.count; ++i) {
      const double xi = c.xFrom + (c.xTo - c.xFrom) * i / (c.count - 1);
      x.push_back(xi);
      y.push_back(c.offset + c.slope * xi + (c.noise > 0 ? noise(random) : 0.0));
    }
    PolynomialFit line(1);
    line.fit(x, y);
    ASSERT_EQ(line.getCoef().size(), 2U);
    const std::vector<double> numpy = numpyLine(x, y);
    const auto [c0, c1] = closedFormLine(x, y);
    const double scale0 = std::max(1.0, std::fabs(c0));
    const double scale1 = std::max(1.0, std::fabs(c1));
    EXPECT_NEAR(line.getCoef()[0], numpy[0], 1e-12 * scale0);
    EXPECT_NEAR(line.getCoef()[1], numpy[1], 1e-12 * scale1);
    EXPECT_NEAR(line.getCoef()[0], c0, 1e-12 * scale0);
    EXPECT_NEAR(line.getCoef()[1], c1, 1e-12 * scale1);
  }
}

TEST(PolynomialFitTest, TheDesignMatrixStartsWithTheConstantTerm) {
  // A parabola through three points is exact: the rows are 1, x, x^2.
  PolynomialFit parabola(2);
  const std::vector<double> x = {1.0, 2.0, 3.0};
  std::vector<double> y;
  for (const double xi : x) y.push_back(0.5 - 2.0 * xi + 3.0 * xi * xi);
  parabola.fit(x, y);
  ASSERT_EQ(parabola.getCoef().size(), 3U);
  EXPECT_NEAR(parabola.getCoef()[0], 0.5, 1e-12);
  EXPECT_NEAR(parabola.getCoef()[1], -2.0, 1e-12);
  EXPECT_NEAR(parabola.getCoef()[2], 3.0, 1e-12);
}

TEST(PolynomialFitTest, OnlyTheFirstSamplePointsAreUsedAndTooFewFail) {
  PolynomialFit line(1);
  line.fit(std::vector<double>{0.0, 1.0, 2.0, 1000.0}, std::vector<double>{1.0, 3.0, 5.0});
  EXPECT_NEAR(line.getCoef()[0], 1.0, 1e-12);
  EXPECT_NEAR(line.getCoef()[1], 2.0, 1e-12);
  EXPECT_THROW(line.fit(std::vector<double>{0.0, 1.0}, std::vector<double>{1.0, 3.0, 5.0}),
               vaxo::util::IndexOutOfBoundsError);
}

struct Refusal {
  const char* name;
  std::vector<double> x;
  std::vector<double> y;
};

TEST(PolynomialFitTest, UndeterminedLinesFailWithSolverFailed) {
  const Refusal refusals[] = {
      {"no pairs", {}, {}},
      {"one pair", {1.0}, {2.0}},
      {"all sample points equal", {3.0, 3.0, 3.0}, {1.0, 2.0, 3.0}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    PolynomialFit line(1);
    try {
      line.fit(r.x, r.y);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Solver failed");
    }
    for (const double c : line.getCoef()) EXPECT_TRUE(std::isnan(c));
  }
}

TEST(PolynomialFitTest, RefittingReusesTheObject) {
  PolynomialFit line(1);
  EXPECT_THROW(line.fit(std::vector<double>(100, 0.0), std::vector<double>(100, 0.0)), std::runtime_error);
  EXPECT_TRUE(std::isnan(line.getCoef()[0]));
  line.fit(std::vector<double>{0.0, 1.0, 2.0, 3.0}, std::vector<double>{4.0, 3.0, 2.0, 1.0});
  EXPECT_NEAR(line.getCoef()[0], 4.0, 1e-12);
  EXPECT_NEAR(line.getCoef()[1], -1.0, 1e-12);
}

}  // namespace
}  // namespace vaxo::math::fitting
