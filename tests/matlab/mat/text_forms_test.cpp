// The text forms of arrays, entries and files, the shortest double text,
// the line-cutting appender, message templates and the platform probes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "matlab/mat/format/mat5_file.hpp"
#include "matlab/mat/format/mat_matrix.hpp"
#include "matlab/mat/util/indenting_appendable.hpp"
#include "matlab/mat/util/platform.hpp"
#include "util/errors.hpp"

namespace {

using namespace vaxo::matlab::mat;
using format::Mat5;

std::shared_ptr<format::MatMatrix> scalar(double value) {
  auto m = Mat5::newMatrix(1, 1);
  std::memcpy(m->realStore().buffer()->data(), &value, 8);
  return m;
}

TEST(DoubleTextTest, ShortestDecimalsInBothNotations) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{3.5, "3.5"},       {1e7, "1.0E7"},      {0.0001, "1.0E-4"},  {0.001, "0.001"},
                        {12300.0, "12300.0"}, {0.00123, "0.00123"}, {1.23e-19, "1.23E-19"}, {-0.0, "-0.0"},
                        {0.0, "0.0"},       {2.0, "2.0"},        {1234567.0, "1234567.0"}, {0.1, "0.1"},
                        {std::numeric_limits<double>::infinity(), "Infinity"},
                        {-std::numeric_limits<double>::infinity(), "-Infinity"},
                        {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {-12.375, "-12.375"}};
  for (const Case& c : cases) EXPECT_EQ(util::doubleToText(c.value), c.text) << c.text;
}

TEST(StringHelperTest, ArraysShowValueOrDimensions) {
  EXPECT_EQ(Mat5::newMatrix(0, 0)->toString(), "[]");
  EXPECT_EQ(scalar(3.5)->toString(), "3.5");
  EXPECT_EQ(scalar(std::numeric_limits<double>::quiet_NaN())->toString(), "NaN");
  EXPECT_EQ(Mat5::newMatrix(3, 1)->toString(), "3x1 double");
  types::MatFile::Entry entry{"t", true, scalar(2)};
  EXPECT_EQ(entry.toString(), "t (global) = 2.0");
}

TEST(StringHelperTest, FilesListTheirEntries) {
  format::Mat5File file;
  file.addArray("a", false, scalar(2)).addArray("b", false, Mat5::newMatrix(0, 1)).addArray("", false, scalar(1));
  EXPECT_EQ(file.types::AbstractMatFile::toString(), "a = 2.0\nb = []\n\"\" = 1.0");
  const std::string text = file.toString();
  EXPECT_EQ(text.rfind("Mat5File{description='MATLAB 5.0 MAT-file, Platform: ", 0), 0u);
  EXPECT_NE(text.find("', subsysOffset=0, byteOrder=LITTLE_ENDIAN, version=1}\na = 2.0\n"), std::string::npos);
  format::Mat5File none;
  EXPECT_EQ(none.toString().back(), '\n');
}

TEST(IndentingAppendableTest, LongLinesAreCut) {
  std::string text;
  util::IndentingAppendable out(text);
  out.append(std::string(200, 'x')).append("\n").append("ab");
  EXPECT_EQ(text, std::string(158, 'x') + "...\nab");
}

TEST(PreconditionsTest, PlaceholdersAndSurplus) {
  using util::Preconditions;
  EXPECT_EQ(Preconditions::format("invalid input: %s", {"7"}), "invalid input: 7");
  EXPECT_EQ(Preconditions::format("a %s b %s", {}), "a %s b %s");
  EXPECT_EQ(Preconditions::format("a %s b %s", {"1"}), "a 1 b %s");
  EXPECT_EQ(Preconditions::format("plain", {"1", std::nullopt}), "plain [1, null]");
  EXPECT_EQ(Preconditions::format("%s and %s", {"%s", "x", "y"}), "%s and x [y]");
  EXPECT_EQ(Preconditions::format("%%s", {"v"}), "%v");
}

TEST(PlatformInfoTest, WindowsFlagAndRuntimeVersions) {
  using util::PlatformInfo;
  EXPECT_TRUE(PlatformInfo::probe("Windows 10", "11").windows);
  EXPECT_FALSE(PlatformInfo::probe("Linux", "11").windows);
  struct Case {
    std::optional<std::string> version;
    std::int32_t major;
  };
  for (const Case& c : {Case{"1.8", 8}, Case{"11", 11}, Case{"25", 25}, Case{std::nullopt, 6}, Case{"0.9", 6}}) {
    EXPECT_EQ(PlatformInfo::probe("Linux", c.version).majorVersion, c.major) << c.version.value_or("none");
  }
  EXPECT_THROW(PlatformInfo::probe("Linux", "x1"), vaxo::util::NumberFormatError);
  EXPECT_FALSE(PlatformInfo::isWindows());
  EXPECT_EQ(PlatformInfo::getMajorRuntimeVersion(), 25);
}

TEST(UnsafeAccessTest, ArmFlag) {
  using util::UnsafeAccess;
  EXPECT_TRUE(UnsafeAccess::isArm(std::string("TRUE"), std::string("amd64")));
  EXPECT_FALSE(UnsafeAccess::isArm(std::nullopt, std::string("amd64")));
  EXPECT_TRUE(UnsafeAccess::isArm(std::nullopt, std::string("aarch64")));
  EXPECT_TRUE(UnsafeAccess::isArm(std::nullopt, std::string("armv7")));
  EXPECT_FALSE(UnsafeAccess::isArm(std::nullopt, std::nullopt));
}

}  // namespace
