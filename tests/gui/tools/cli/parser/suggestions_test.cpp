#include "gui/tools/cli/parser/suggestions.hpp"

#include <gtest/gtest.h>

namespace vaxo::gui::tools::cli::parser {
namespace {

TEST(EditDistanceTest, Table) {
  const struct {
    std::string_view a, b;
    std::size_t distance;
  } cases[] = {
      {"", "", 0},          {"", "abc", 3},        {"abc", "", 3},         {"lookup", "lookup", 0},
      {"lokup", "lookup", 1},  // one deletion
      {"lookupp", "lookup", 1},                      // one insertion
      {"lookap", "lookup", 1},                       // one substitution
      {"--jsno", "--json", 1},                       // one transposition
      {"olokup", "lookup", 1},                       // a transposition at the start
      {"ca", "abc", 3},                              // alignment without editing a swapped pair again
      {"kitten", "sitting", 3},  {"imitaiton", "imitation", 1}, {"log", "lookup", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(ClosestNamesTest, OnlyNearNamesOfLongEnoughWords) {
  const std::vector<std::string> commands = {"lookup", "device", "imitation", "log", "kinml"};
  const struct {
    std::string_view word;
    std::vector<std::string> expected;
  } cases[] = {
      {"lokup", {"lookup"}},
      {"imitaton", {"imitation"}},
      {"devcie", {"device"}},
      {"lg", {}},        // 1 edit, but half of a two-letter word
      {"lgo", {"log"}},  // 1 edit, less than half of three letters
      {"lookup", {}},    // no typo
      {"lkkkp", {}},     // 3 edits
      {"kinmll", {"kinml"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(closestNames(c.word, commands), c.expected) << c.word;
  // Ties keep the declared order, each name once.
  EXPECT_EQ(closestNames("-hV", {"-h", "--help", "-V", "-h"}), (std::vector<std::string>{"-h", "-V"}));
}

TEST(HintLineTest, JoinsTheNames) {
  EXPECT_EQ(hintLine({"lookup"}), "Did you mean 'lookup'?");
  EXPECT_EQ(hintLine({"-h", "-V"}), "Did you mean '-h' or '-V'?");
  EXPECT_EQ(hintLine({"a", "b", "c"}), "Did you mean 'a', 'b' or 'c'?");
}

}  // namespace
}  // namespace vaxo::gui::tools::cli::parser
