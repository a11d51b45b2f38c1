#include "gui/tools/config/util/printf_format.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace vaxo::gui::tools::config::util {
namespace {

// Numeric conversions against the C library's own printf.
template <class V>
std::string cFormat(const char* spec, V value) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, spec, value);
  return buffer;
}

TEST(PrintfFormatTest, NumericConversionsMatchTheCLibrary) {
  for (const char* spec : {"%d", "%5d", "%-5d|", "%05d", "%+d", "%x", "%X", "%o", "%#x", "%c"}) {
    for (const int value : {0, 7, 65, -1, 123456, 2147483647}) {
      if (spec == std::string_view("%c") && value != 65) continue;
      EXPECT_EQ(formatPrintf(spec, value), cFormat(spec, value)) << spec << " " << value;
    }
  }
  for (const char* spec : {"%f", "%.2f", "%8.3f", "%e", "%.3e", "%g", "%G", "%-10.1f|"}) {
    for (const double value : {0.0, 1.5, -2.25, 3.14159265, 1e10, 1e-7}) {
      EXPECT_EQ(formatPrintf(spec, value), cFormat(spec, value)) << spec << " " << value;
    }
  }
  EXPECT_EQ(formatPrintf("%d", std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
}

TEST(PrintfFormatTest, TextConversionTakesAnyValue) {
  struct Named {
    std::string toString() const { return "named"; }
  };
  const std::optional<std::vector<std::string>> absent;
  const std::vector<std::string> families = {"Arm", "Arm"};
  struct Case {
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {formatPrintf("Loading file %s", std::filesystem::path("/tmp/x.xml")), "Loading file /tmp/x.xml"},
      {formatPrintf("%s|%s|%s", 42, -7L, 3000000000U), "42|-7|3000000000"},
      {formatPrintf("%s %s %s %s", 1.0, 0.5, 1e300, -0.0), "1.0 0.5 1e+300 -0.0"},
      {formatPrintf("%s", std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {formatPrintf("%s", -std::numeric_limits<double>::infinity()), "-Infinity"},
      {formatPrintf("%s %S", true, false), "true FALSE"},
      {formatPrintf("Found family in config: %s", families), "Found family in config: [Arm, Arm]"},
      {formatPrintf("names = %s", absent), "names = null"},
      {formatPrintf("%s", std::optional<int>(5)), "5"},
      {formatPrintf("%s and %s", Named{}, static_cast<const char*>(nullptr)), "named and null"},
      {formatPrintf("%s", 'c'), "c"},
      {formatPrintf("[%6s][%-6s][%.2s]", "abc", "abc", "abc"), "[   abc][abc   ][ab]"},
      {formatPrintf("%b %b %b", false, std::optional<int>(), "x"), "false false true"},
      {formatPrintf("%2$s %1$s %s", "a", "b"), "b a a"},
      {formatPrintf("100%% of %s%n", "them"), "100% of them\n"},
      // Values left over are ignored.
      {formatPrintf("none", 1, 2), "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(PrintfFormatTest, FormatsThatDoNotFitTheirValuesFail) {
  EXPECT_THROW(formatPrintf("%s %s", 1), fmt::format_error);
  EXPECT_THROW(formatPrintf("%d", "text"), fmt::format_error);
  EXPECT_THROW(formatPrintf("%d", true), fmt::format_error);
  EXPECT_THROW(formatPrintf("%d", 1.5), fmt::format_error);
  EXPECT_THROW(formatPrintf("%q", 1), fmt::format_error);
  EXPECT_THROW(formatPrintf("trailing %", 1), fmt::format_error);
  EXPECT_THROW(formatPrintf("%0$s", 1), fmt::format_error);
  EXPECT_THROW(formatPrintf("%99999999999999999999s", 1), fmt::format_error);
  EXPECT_THROW(formatPrintf("%s"), fmt::format_error);
  try {
    formatPrintf("%d %s", 1);
    FAIL();
  } catch (const fmt::format_error& e) {
    EXPECT_STREQ(e.what(), "Format specifier '%s'");
  }
}

}  // namespace
}  // namespace vaxo::gui::tools::config::util
