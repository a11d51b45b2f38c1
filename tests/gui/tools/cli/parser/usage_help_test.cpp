/*
 * Compares the complete usage help of commands in the test tree with literal text, so wording,
 * order and spacing are all fixed by these cases. A table covers the plain form for groups and
 * leaves; a single test covers the coloured form. Both build a TestTree, look a command up by its
 * words and pass it to usageHelp, whose second argument switches colour on. No command line is
 * executed.
 */
#include "gui/tools/cli/parser/usage_help.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "test_tree.hpp"

namespace vaxo::gui::tools::cli::parser {
namespace {

using testing::TestTree;

struct HelpCase {
  // Words below the root; empty means the root itself.
  std::vector<std::string_view> words;
  std::string_view text;
};

// Names a failed case by its command. The root has no words, so its name is written out.
void PrintTo(const HelpCase& c, std::ostream* os) {
  if (c.words.empty()) *os << "tool";
  const char* separator = "";
  for (std::string_view word : c.words) {
    *os << separator << word;
    separator = " ";
  }
}

class UsageHelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(UsageHelpTest, PlainText) {
  TestTree tree;
  // The expected text ends with a line break, so a missing or an extra one at the end fails as
  // well.
  EXPECT_EQ(usageHelp(tree.node(GetParam().words), false), GetParam().text);
}

// Descriptions start two spaces after the widest name, and all sections of one help share that
// column. For the root the widest is "-V, --version" with 13 characters, so text starts after 2 +
// 13 + 2 = 17, for commands too. For probe, "-ip, --ip-address <ip-address>" has exactly 30 and
// still fits on its line; for rest, the 36 characters of the long switch don't, and the column
// stays at 2 + 30 + 2 = 34. Required options appear in the usage line under their short names, and
// a parameter without a description gets no trailing spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageHelpTest,
    ::testing::Values(
        // Hidden groups are left out of the list.
        HelpCase{{},
                 "Usage: tool [OPTIONS] COMMAND\n"
                 "A test tool.\n"
                 "\n"
                 "Options:\n"
                 "  -h, --help     Show this help message and exit.\n"
                 "  -V, --version  Print version information and exit.\n"
                 "\n"
                 "Commands:\n"
                 "  probe          probes things.\n"
                 "  grp            a group.\n"
                 "  rest           takes the rest.\n"},
        HelpCase{{"secret"},
                 "Usage: tool secret [OPTIONS] COMMAND\n"
                 "hidden things\n"
                 "\n"
                 "Options:\n"
                 "  -h, --help     Show this help message and exit.\n"
                 "  -V, --version  Print version information and exit.\n"
                 "\n"
                 "Commands:\n"
                 "  thrower        fails.\n"},
        // Declaration order, an option group's where it was added, the standard ones last.
        HelpCase{{"probe"},
                 "Usage: tool probe [OPTIONS]\n"
                 "probes things.\n"
                 "A second line.\n"
                 "\n"
                 "Options:\n"
                 "  --json                          Prints output as JSON\n"
                 "  -stats, --statistics            Adds runtime/statistics data\n"
                 "  -p, --port <port>               Port to use\n"
                 "  --senderid <senderid>           Unique sender id.\n"
                 "  -ip, --ip-address <ip-address>  IP address of target device.\n"
                 "  -i, --input <file>              Input file. May occur more than once\n"
                 "  --max-time <max-time>           Maximum time\n"
                 "  --format <format>               Result format\n"
                 "  --verbose                       Enable verbose output\n"
                 "  --debug                         Enable debug output\n"
                 "  -h, --help                      Show this help message and exit.\n"
                 "  -V, --version                   Print version information and exit.\n"},
        HelpCase{{"grp", "poll"},
                 "Usage: tool grp poll [OPTIONS] <mode>\n"
                 "polls.\n"
                 "\n"
                 "Options:\n"
                 "  --frequency <frequency>  Sets the frequency [Hz].\n"
                 "  -h, --help               Show this help message and exit.\n"
                 "  -V, --version            Print version information and exit.\n"
                 "\n"
                 "Parameters:\n"
                 "  <mode>                   Chooses the operating mode [errorlog, info, fbk]\n"},
        HelpCase{{"grp", "slice"},
                 "Usage: tool grp slice [OPTIONS] -i <input> -o <output>\n"
                 "slices.\n"
                 "\n"
                 "Options:\n"
                 "  -i, --input <input>    Path to input file.\n"
                 "  -o, --output <output>  Path to the output file.\n"
                 "  -h, --help             Show this help message and exit.\n"
                 "  -V, --version          Print version information and exit.\n"},
        // A name column wider than 30 puts its description on the next line.
        HelpCase{{"rest"},
                 "Usage: tool rest [OPTIONS] [<files>...]\n"
                 "takes the rest.\n"
                 "\n"
                 "Options:\n"
                 "  --a-switch-with-a-name-much-too-long\n"
                 "                                  Starts on its own line\n"
                 "  -h, --help                      Show this help message and exit.\n"
                 "  -V, --version                   Print version information and exit.\n"
                 "\n"
                 "Parameters:\n"
                 "  <files>\n"}));

TEST(UsageHelpColourTest, CommandsBoldOptionsYellowPlaceholdersItalic) {
  TestTree tree;
  // Terminal escape sequences, spelled out here rather than taken from the code under test, so a
  // change there shows up as a failure.
  const std::string bold = "\x1b[1m";
  const std::string yellow = "\x1b[33m";
  const std::string italic = "\x1b[3m";
  // Ends whatever style is on, so one sequence closes all three.
  const std::string reset = "\x1b[0m";
  // Padding has to count visible characters only. "poll" is followed by 11 spaces, 2 + 4 + 11 =
  // 17, the same column as in the plain text; counting the escape sequences would shift the
  // descriptions. The placeholders [OPTIONS] and COMMAND carry no style.
  EXPECT_EQ(usageHelp(tree.node({"grp"}), true),
            "Usage: " + bold + "tool grp" + reset + " [OPTIONS] COMMAND\n"
            "a group.\n"
            "More about it.\n"
            "\n"
            "Options:\n"
            "  " + yellow + "-h" + reset + ", " + yellow + "--help" + reset + "     Show this help message and exit.\n"
            "  " + yellow + "-V" + reset + ", " + yellow + "--version" + reset + "  Print version information and exit.\n"
            "\n"
            "Commands:\n"
            "  " + bold + "poll" + reset + "           polls.\n"
            "  " + bold + "slice" + reset + "          slices.\n");
  // A leaf with required options is needed to see a placeholder in the usage line. Only the start
  // is compared, up to the first option and its value; on a mismatch the whole text is printed.
  const std::string slice = usageHelp(tree.node({"grp", "slice"}), true);
  EXPECT_TRUE(slice.starts_with("Usage: " + bold + "tool grp slice" + reset + " [OPTIONS] " + yellow + "-i" + reset +
                                " " + italic + "<input>" + reset + " "))
      << slice;
}

}  // namespace
}  // namespace vaxo::gui::tools::cli::parser
