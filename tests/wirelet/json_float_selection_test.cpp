// The float style is chosen once per process, so each case runs in a child
// process of its own: this binary again, with the style to set in the
// environment and only the child test selected.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "subprocess.hpp"
#include "util/process_properties.hpp"
#include "wirelet/json_encoding.hpp"

namespace vaxo::wirelet {
namespace {

constexpr const char* kStyleVariable = "VAXO_TEST_FLOAT_ENCODING";

std::string written(JsonEncoding::FloatEncoder& encoder, double value) {
  RepeatedByte out;
  encoder.writeDouble(value, out);
  return std::string(out.asChars());
}

// Runs only as the child: sets the property from the environment (or leaves
// it unset), takes two encoders, then changes the property.
TEST(JsonFloatSelectionChildTest, PropertyIsReadAtFirstUse) {
  const char* style = std::getenv(kStyleVariable);
  if (style == nullptr) GTEST_SKIP() << "runs in a child process";
  const std::string text = style;
  if (text != "(unset)") vaxo::util::ProcessProperties::set(JsonEncoding::FLOAT_ENCODING_PROPERTY, text);
  const auto first = JsonEncoding::getFloatEncoder();
  vaxo::util::ProcessProperties::set(JsonEncoding::FLOAT_ENCODING_PROPERTY, "minimal");
  const auto second = JsonEncoding::getFloatEncoder();
  // The kind, the sharing and the text of 1000.0 and 0.5 show the choice.
  std::printf("kind=%s shared=%d text=%s,%s\n",
              dynamic_cast<JsonEncoding::FixedFloatEncoder*>(first.get())     ? "fixed"
              : dynamic_cast<JsonEncoding::NoCommaFloatEncoder*>(first.get()) ? "no_comma"
              : dynamic_cast<JsonEncoding::MinimalFloatEncoder*>(first.get()) ? "minimal"
                                                                               : "other",
              first.get() == second.get() ? 1 : 0, written(*second, 1000.0).c_str(), written(*second, 0.5).c_str());
}

struct Case {
  const char* property;
  const char* line;
};

TEST(JsonFloatSelectionTest, OneChoicePerProcess) {
  const Case cases[] = {
      {"(unset)", "kind=minimal shared=0 text=1000,0.5"},
      {"FIXED", "kind=fixed shared=1 text=1000,0.5"},
      {"No_Comma", "kind=no_comma shared=0 text=1E3,5E-1"},
      {" fixed", "kind=minimal shared=0 text=1000,0.5"},
      {"nocomma", "kind=minimal shared=0 text=1000,0.5"},
      {"", "kind=minimal shared=0 text=1000,0.5"},
  };
  for (const Case& c : cases) {
    const auto child = vaxo::testing::runProcess(
        {"/proc/self/exe", "--gtest_filter=JsonFloatSelectionChildTest.*"},
        {std::string(kStyleVariable) + "=" + c.property});
    ASSERT_EQ(child.exitCode, 0) << c.property << "\n" << child.out << child.err;
    EXPECT_NE(child.out.find(std::string(c.line) + "\n"), std::string::npos) << c.property << "\n" << child.out;
  }
}

}  // namespace
}  // namespace vaxo::wirelet
