/*
 * Checks how the debug flag is decided from three optional sources and that a clear flag costs no
 * formatting. The first test passes the sources to decideDebug as arguments; the second uses the
 * flag of the running process and skips itself when that is set.
 */
#include "util/configuration.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace config_test {
// Counts how often its text is produced.
struct Counted {
  static inline int formatted = 0;
};
}  // namespace config_test

// Stands ahead of the tests because a specialisation must be declared before its first use. format
// is const and gets a const object, so the count is kept in a static.
template <>
struct fmt::formatter<config_test::Counted> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const config_test::Counted&, Context& ctx) const {
    ++config_test::Counted::formatted;
    return fmt::formatter<std::string_view>::format("counted", ctx);
  }
};

namespace vaxo::util {
namespace {

using Opt = std::optional<std::string>;

// An unset source is nullopt, which differs from an empty one: the empty text counts as given and
// decides for false.
struct DebugCase {
  Opt property;
  Opt environment;
  Opt launcher;
  bool expected;
};

TEST(ConfigurationTest, DebugFlagPrecedence) {
  // Only the whole word true counts, in any case: tRuE sets the flag, while a space before or
  // after it does not.
  const DebugCase cases[] = {
      {"TRUE", "false", std::nullopt, true},  // the property wins over the environment
      {"", "true", std::nullopt, false},      // an empty property hides the environment
      {std::nullopt, "True", std::nullopt, true},
      {std::nullopt, std::nullopt, "true", true},
      {std::nullopt, std::nullopt, std::nullopt, false},
      {" true", std::nullopt, std::nullopt, false},
      {"true ", std::nullopt, std::nullopt, false},
      {"yes", std::nullopt, std::nullopt, false},
      {"1", std::nullopt, std::nullopt, false},
      {std::nullopt, "false", "true", false},  // the environment hides launcher.debug
      {"tRuE", std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Configuration::decideDebug(c.property, c.environment, c.launcher), c.expected)
        << c.property.value_or("<unset>") << " / " << c.environment.value_or("<unset>") << " / "
        << c.launcher.value_or("<unset>");
  }
}

TEST(ConfigurationTest, ClearFlagEvaluatesNothing) {
  if (Configuration::debug()) GTEST_SKIP() << "debug output switched on for this run";
  testing::internal::CaptureStdout();
  // The argument is built here but must not be turned into text.
  Configuration::printDebug("Set app.dir to {}", config_test::Counted{});
  Configuration::printDebug("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(config_test::Counted::formatted, 0);
}

}  // namespace
}  // namespace vaxo::util
