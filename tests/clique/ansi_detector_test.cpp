/*
 * Checks the order in which AnsiDetector::autoDetect weighs environment variables, process
 * properties and the kind of console. A table of cases hands the detector a fake environment, so a
 * row holds the whole world its decision can see and the real machine has no part in it. The last
 * test drops the fake and changes the process's own variables, which makes it the one place here
 * that touches shared state; it leaves NO_COLOR unset when it ends.
 */
#include "clique/internal/utils/ansi_detector.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace vaxo::clique::internal::utils {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

class FakeEnvironment final : public ColorEnvironment {
 public:
  FakeEnvironment(Values variables, Values properties, bool interactive)
      : variables_(std::move(variables)), properties_(std::move(properties)), interactive_(interactive) {}

  std::optional<std::string> variable(std::string_view name) const override { return lookup(variables_, name); }
  std::optional<std::string> property(std::string_view key) const override { return lookup(properties_, key); }
  bool isInteractiveConsole() const override { return interactive_; }

 private:
  // A missing key gives nullopt, while a key stored with an empty text gives an empty string. The
  // table depends on the difference: an empty COLORTERM expects colour where the same row without
  // the variable does not.
  static std::optional<std::string> lookup(const Values& values, std::string_view key) {
    // The map's transparent comparator, std::less<>, lets find take the string_view without
    // building a string first.
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }

  Values variables_;
  Values properties_;
  bool interactive_;
};

struct DetectionCase {
  const char* what;
  Values variables;
  Values properties;
  bool interactive;
  bool expected;
};

const Values kLinux = {{"os.name", "Linux"}};

// A row proves precedence by setting inputs that disagree: NO_COLOR=1 with clique.color=always
// expects false, so NO_COLOR is weighed first. Keep such rows in conflict when editing them, or
// they stop testing the order.
TEST(AnsiDetectorTest, RulesInOrder) {
  const DetectionCase cases[] = {
      {"nothing, redirected", {}, kLinux, false, false},
      {"empty NO_COLOR is ignored", {{"NO_COLOR", ""}, {"TERM", "xterm"}}, kLinux, true, true},
      {"NO_COLOR beats always", {{"NO_COLOR", "1"}}, {{"os.name", "Linux"}, {"clique.color", "always"}}, true, false},
      {"always, redirected", {}, {{"os.name", "Linux"}, {"clique.color", "always"}}, false, true},
      {"never beats FORCE_COLOR", {{"FORCE_COLOR", "1"}}, {{"os.name", "Linux"}, {"clique.color", "never"}}, true,
       false},
      {"Always is not always", {}, {{"os.name", "Linux"}, {"clique.color", "Always"}}, false, false},
      {"CLICOLOR_FORCE=1", {{"CLICOLOR_FORCE", "1"}}, kLinux, false, true},
      {"CLICOLOR_FORCE=0", {{"CLICOLOR_FORCE", "0"}}, kLinux, false, false},
      {"CLICOLOR_FORCE empty", {{"CLICOLOR_FORCE", ""}}, kLinux, false, false},
      {"CLICOLOR_FORCE beats dumb", {{"CLICOLOR_FORCE", "yes"}, {"TERM", "dumb"}}, kLinux, true, true},
      {"FORCE_COLOR=0 forces", {{"FORCE_COLOR", "0"}}, kLinux, false, true},
      {"FORCE_COLOR empty", {{"FORCE_COLOR", ""}}, kLinux, false, false},
      {"COLORTERM empty", {{"COLORTERM", ""}}, kLinux, false, true},
      {"TERM, redirected", {{"TERM", "xterm-256color"}}, kLinux, false, false},
      {"TERM on a terminal", {{"TERM", "xterm-256color"}}, kLinux, true, true},
      {"TERM=DUMB", {{"TERM", "DUMB"}}, kLinux, true, false},
      {"TERM=Plain", {{"TERM", "Plain"}}, kLinux, true, false},
      {"TERM empty", {{"TERM", ""}}, kLinux, true, true},
      {"no TERM, no WT_SESSION", {}, kLinux, true, false},
      {"WT_SESSION empty", {{"WT_SESSION", ""}}, kLinux, true, true},
      {"TERM=dumb decides before WT_SESSION", {{"TERM", "dumb"}, {"WT_SESSION", "x"}}, kLinux, true, false},
      {"Windows, redirected", {}, {{"os.name", "Windows 11"}}, false, true},
      {"Windows, TERM=dumb", {{"TERM", "dumb"}}, {{"os.name", "Windows 11"}}, false, false},
      {"no os.name, redirected", {}, {}, false, false},
  };
  for (const DetectionCase& c : cases) {
    EXPECT_EQ(AnsiDetector::autoDetect(FakeEnvironment(c.variables, c.properties, c.interactive)), c.expected)
        << c.what;
  }
}

TEST(AnsiDetectorTest, SystemEnvironmentReadsTheProcessVariables) {
  // The last argument, 1, overwrites a value that is already there, so the test does not depend on
  // how the binary was started.
  ASSERT_EQ(setenv("NO_COLOR", "1", 1), 0);
  EXPECT_FALSE(AnsiDetector::autoDetect());
  EXPECT_EQ(systemColorEnvironment().variable("NO_COLOR"), "1");
  ASSERT_EQ(unsetenv("NO_COLOR"), 0);
  // A second read after unsetenv must see the change, so the system environment may not cache what
  // it read above.
  EXPECT_EQ(systemColorEnvironment().variable("NO_COLOR"), std::nullopt);
}

}  // namespace
}  // namespace vaxo::clique::internal::utils
