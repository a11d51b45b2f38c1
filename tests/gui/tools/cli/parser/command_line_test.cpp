/*
 * Runs whole command lines through CommandLine::execute on a small tree of test leaves, then
 * compares the exit code, the text recorded for the two output streams and the fields the parser
 * filled. The tables are split by outcome: a leaf runs, a usage error prints usage help, a near
 * miss prints a hint, or help or version is requested. A new tree is built for each command line
 * executed, since leaves keep their call counts and values after a run. The single tests cover
 * what a table can't show: the parse result itself, escaping exceptions, colour, refused
 * declarations, version lookup and leaves made on demand.
 */
#include "gui/tools/cli/parser/command_line.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "gui/tools/cli/parser/usage_help.hpp"
#include "test_tree.hpp"

namespace vaxo::gui::tools::cli::parser {
namespace {

using testing::Format;
using testing::Mode;
using testing::RecordingTerminal;
using testing::TestTree;
using Args = std::vector<std::string>;

// Test names show the command line itself.
void printArgs(const Args& args, std::ostream* os) {
  // No arguments and an empty argument would both print as nothing, so both get visible text:
  // {"a", ""} shows as a ''.
  if (args.empty()) *os << "(no arguments)";
  const char* separator = "";
  for (const std::string& argument : args) {
    *os << separator << (argument.empty() ? "''" : argument);
    // Set only after the first word, so the printed line has no leading space.
    separator = " ";
  }
}

// Arguments that run a leaf, and what its fields hold afterwards.
struct RunCase {
  // The words after the program name; the root's own name "tool" is not among them.
  Args args;
  // Gets the tree after execute has returned, and as const, so a check can read the leaves but not
  // run another line on the tree.
  std::function<void(const TestTree&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { printArgs(c.args, os); }

class RunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTest, FillsTheFieldsAndCallsTheLeafOnce) {
  TestTree tree;
  RecordingTerminal terminal;
  // This 0 is the leaf's own result, which no case changes. A help request gives 0 as well, but it
  // writes to standard output and so fails the next check.
  EXPECT_EQ(tree.line.execute(GetParam().args, terminal), 0);
  EXPECT_EQ(terminal.out, "");
  EXPECT_EQ(terminal.err, "");
  GetParam().check(tree);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunTest,
    ::testing::Values(
        RunCase{{"probe"},
                [](const TestTree& t) {
                  // With no options given, the fields must still hold the initial values written
                  // in Probe: the parser writes only what the line names.
                  EXPECT_EQ(t.probe->calls, 1);
                  EXPECT_FALSE(t.probe->json);
                  EXPECT_EQ(t.probe->port, 16665);
                  EXPECT_FALSE(t.probe->senderId.has_value());
                  // The optional around the list stays empty here; the case "--ip-address=" below
                  // shows the other state, a list holding one empty string.
                  EXPECT_FALSE(t.probe->ipAddresses.has_value());
                  EXPECT_TRUE(t.probe->inputs.empty());
                  EXPECT_EQ(t.probe->format, Format::mat);
                  // The counters start at 0 and only go up, so a sum of 0 proves that none of
                  // these three leaves ran.
                  EXPECT_EQ(t.poll->calls + t.slice->calls + t.rest->calls, 0);
                }},
        RunCase{{"probe", "--json", "-stats", "-p", "17000", "--verbose"},
                [](const TestTree& t) {
                  EXPECT_TRUE(t.probe->json);
                  // "-stats" is one name with a single dash, not five one-letter switches.
                  EXPECT_TRUE(t.probe->stats);
                  EXPECT_EQ(t.probe->port, 17000);
                  EXPECT_TRUE(t.probe->levels.verbose);
                  // Both switches live in the same option group; setting one must not touch its
                  // neighbour.
                  EXPECT_FALSE(t.probe->levels.debug);
                }},
        RunCase{{"probe", "--port=+17000", "--statistics", "--json", "--json"},
                [](const TestTree& t) {
                  // A leading plus sign is accepted in an integer. The repeated "--json" in this
                  // line is harmless too, while a value option given twice is an error, as the
                  // usage error table shows.
                  EXPECT_EQ(t.probe->port, 17000);
                  EXPECT_TRUE(t.probe->stats);
                }},
        // Each value is split at ","; occurrences accumulate in order.
        RunCase{{"probe", "-ip", "10.0.0.1", "--ip-address", "10.0.0.2,10.0.0.3"},
                [](const TestTree& t) {
                  // Both names feed the same list: "-ip" brings one address, then the split value
                  // brings two more, which makes three.
                  EXPECT_EQ(t.probe->ipAddresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
                }},
        // Given but empty is not absent.
        RunCase{{"probe", "--ip-address="},
                [](const TestTree& t) { EXPECT_EQ(t.probe->ipAddresses, std::vector<std::string>{""}); }},
        RunCase{{"probe", "-ip", "a,,b,"},
                [](const TestTree& t) {
                  // Three separators make four parts, so the empty ones in the middle and at the
                  // end are kept instead of dropped.
                  EXPECT_EQ(t.probe->ipAddresses, (std::vector<std::string>{"a", "", "b", ""}));
                }},
        // A list without a separator keeps each value whole.
        RunCase{{"probe", "-i", "a,b", "--input", "c", "-i=d=e"},
                [](const TestTree& t) {
                  // Only the first "=" parts the name from the value, so "-i=d=e" gives "d=e".
                  EXPECT_EQ(t.probe->inputs, (std::vector<std::filesystem::path>{"a,b", "c", "d=e"}));
                }},
        // A value that looks like an option but is none is a value.
        RunCase{{"probe", "--senderid", "-1"}, [](const TestTree& t) { EXPECT_EQ(t.probe->senderId, -1); }},
        RunCase{{"probe", "--max-time", "2.5", "--format", "csv"},
                [](const TestTree& t) {
                  // Here the value is the next word; other cases attach it with "=", and both
                  // forms must lead to the same field.
                  EXPECT_EQ(t.probe->maxTime, 2.5);
                  EXPECT_EQ(t.probe->format, Format::csv);
                }},
        RunCase{{"probe", "--max-time=inf"}, [](const TestTree& t) { EXPECT_EQ(t.probe->maxTime, INFINITY); }},
        RunCase{{"grp", "poll", "info", "--frequency", "5"},
                [](const TestTree& t) {
                  EXPECT_EQ(t.poll->calls, 1);
                  // The parameter comes before the option here and after it in the next case; the
                  // order of the two must not matter.
                  EXPECT_EQ(t.poll->mode, Mode::info);
                  EXPECT_EQ(t.poll->frequency, 5.0);
                }},
        RunCase{{"grp", "poll", "--frequency=0.5", "fbk"},
                [](const TestTree& t) {
                  // The value 0.5 is attached to its option, so the word after it is left to fill
                  // the mode.
                  EXPECT_EQ(t.poll->mode, Mode::fbk);
                  EXPECT_EQ(t.poll->frequency, 0.5);
                }},
        // Words that name commands elsewhere are parameters of a leaf.
        RunCase{{"rest", "probe", "grp"},
                [](const TestTree& t) { EXPECT_EQ(t.rest->files, (std::vector<std::string>{"probe", "grp"})); }},
        // "--" ends the options; a negative number fills an open parameter.
        RunCase{{"rest", "-7", "--", "--a-switch-with-a-name-much-too-long", "-h"},
                [](const TestTree& t) {
                  // The "--" itself is not stored. After it "-h" is plain data, so no help is
                  // printed and the leaf runs.
                  EXPECT_EQ(t.rest->files, (std::vector<std::string>{"-7", "--a-switch-with-a-name-much-too-long", "-h"}));
                  // The declared switch stood after "--", so it went into the list and must not
                  // have set its field.
                  EXPECT_FALSE(t.rest->flag);
                }},
        RunCase{{"grp", "slice", "-o", "out.vaxolog", "--input", "in.vaxolog"},
                [](const TestTree& t) {
                  // The options are given in the opposite order to their declaration, and one by
                  // its short name; each value must still land in its own field.
                  EXPECT_EQ(t.slice->input, std::filesystem::path("in.vaxolog"));
                  EXPECT_EQ(t.slice->output, std::filesystem::path("out.vaxolog"));
                }}));

// Arguments the parser refuses: the message, then the usage help of the
// command concerned, on standard error; exit code 2; nothing runs.
struct ErrorCase {
  Args args;
  // The first line of standard error without its line break, which the test adds.
  std::string message;
  // Empty means the root. The views point at string literals, which outlive the cases.
  std::vector<std::string_view> concerned;  // words below the root
};

void PrintTo(const ErrorCase& c, std::ostream* os) { printArgs(c.args, os); }

class UsageErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(UsageErrorTest, PrintsTheMessageAndTheUsageOfTheCommandConcerned) {
  TestTree tree;
  RecordingTerminal terminal;
  // Exit code 2 marks a refused command line, apart from the 1 of an exception that escapes a
  // leaf.
  EXPECT_EQ(tree.line.execute(GetParam().args, terminal), 2);
  // The help expected is that of the command where parsing stopped, not always the last word
  // typed: "grp probe" is answered by grp.
  const CommandNode& concerned = tree.node(GetParam().concerned);
  // The whole stream is compared, so extra text before or after fails too. The help is built
  // without colour because the terminal is made without it.
  EXPECT_EQ(terminal.err, GetParam().message + "\n" + usageHelp(concerned, false));
  EXPECT_EQ(terminal.out, "");
  // The thrower has no counter, but if it ran the exit code would be 1 and the check above would
  // fail.
  EXPECT_EQ(tree.probe->calls + tree.poll->calls + tree.slice->calls + tree.rest->calls, 0);
}

// Some cases sit right at a limit. 2147483648 is 2^31, one more than a 32-bit integer holds, and
// 1e999 is beyond the range of a double, although "inf" is accepted as a value. "-p --json" lacks
// its value because "--json" is a declared option, while "--senderid -1" above takes its word, as
// "-1" is none. Messages quote the name as typed: after "-p 1 --port 2" it is '--port' that is
// named.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        ErrorCase{{}, "Missing required subcommand", {}},
        ErrorCase{{"grp"}, "Missing required subcommand", {"grp"}},
        ErrorCase{{"secret"}, "Missing required subcommand", {"secret"}},
        // An option belongs to the command whose word it follows.
        ErrorCase{{"--verbose", "probe"}, "Unknown option: '--verbose'", {}},
        ErrorCase{{"grp", "--frequency", "5", "poll", "info"}, "Unknown option: '--frequency'", {"grp"}},
        ErrorCase{{"probe", "--bogus"}, "Unknown option: '--bogus'", {"probe"}},
        ErrorCase{{"probe", "--bogus=1"}, "Unknown option: '--bogus=1'", {"probe"}},
        // Names match exactly: no prefixes, no clustering (-ipx and -hV,
        // near declared names, are among the hints below).
        ErrorCase{{"probe", "--js"}, "Unknown option: '--js'", {"probe"}},
        ErrorCase{{"probe", "-5"}, "Unknown option: '-5'", {"probe"}},
        ErrorCase{{"nope"}, "Unknown subcommand: 'nope'", {}},
        ErrorCase{{"grp", "probe"}, "Unknown subcommand: 'probe'", {"grp"}},
        ErrorCase{{"probe", "extra"}, "Unexpected argument: 'extra'", {"probe"}},
        ErrorCase{{"grp", "poll", "info", "more"}, "Unexpected argument: 'more'", {"grp", "poll"}},
        ErrorCase{{"probe", "-i"}, "Missing value for option '-i'", {"probe"}},
        ErrorCase{{"probe", "-p", "--json"}, "Missing value for option '-p'", {"probe"}},
        ErrorCase{{"probe", "-p", "x"}, "Invalid value for option '-p': 'x' is not a 32-bit integer", {"probe"}},
        ErrorCase{{"probe", "--port=2147483648"},
                  "Invalid value for option '--port': '2147483648' is not a 32-bit integer",
                  {"probe"}},
        ErrorCase{{"probe", "--max-time", "1e999"}, "Invalid value for option '--max-time': '1e999' is not a number",
                  {"probe"}},
        ErrorCase{{"probe", "--format", "xml"},
                  "Invalid value for option '--format': expected one of [csv, mat] but was 'xml'",
                  {"probe"}},
        ErrorCase{{"probe", "-p", "1", "--port", "2"}, "Option '--port' may be given only once", {"probe"}},
        ErrorCase{{"probe", "--json=true"}, "Option '--json' takes no value", {"probe"}},
        ErrorCase{{"-V=1"}, "Option '-V' takes no value", {}},
        ErrorCase{{"grp", "slice"}, "Missing required options: '--input', '--output'", {"grp", "slice"}},
        ErrorCase{{"grp", "slice", "-i", "a"}, "Missing required option: '--output'", {"grp", "slice"}},
        ErrorCase{{"grp", "poll"}, "Missing required parameter: '<mode>'", {"grp", "poll"}},
        ErrorCase{{"grp", "poll", "bad"},
                  "Invalid value for parameter '<mode>': expected one of [errorlog, info, fbk] but was 'bad'",
                  {"grp", "poll"}},
        // A usage error wins over a help request.
        ErrorCase{{"probe", "-h", "--bogus"}, "Unknown option: '--bogus'", {"probe"}}));

// A mistyped name close to a declared one: the message and the hint
// instead of the usage help; still exit code 2 and nothing runs.
struct HintCase {
  Args args;
  // Quotes the word as typed, including an attached value, while the hint holds only declared
  // names.
  std::string message;
  std::string hint;
};

void PrintTo(const HintCase& c, std::ostream* os) { printArgs(c.args, os); }

class HintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(HintTest, NamesTheCloseNamesInsteadOfTheUsage) {
  TestTree tree;
  RecordingTerminal terminal;
  EXPECT_EQ(tree.line.execute(GetParam().args, terminal), 2);
  // Comparing the full text shows that these two lines are all there is and that the usage help is
  // left out.
  EXPECT_EQ(terminal.err, GetParam().message + "\n" + GetParam().hint + "\n");
  EXPECT_EQ(terminal.out, "");
  EXPECT_EQ(tree.probe->calls + tree.poll->calls + tree.slice->calls + tree.rest->calls, 0);
}

// Each of these words is one edit away from what the hint names: "prbe" lacks a letter, "rpobe"
// has two neighbours swapped, "-ipx" has one letter too many. Dropping either letter of "-hV"
// gives a declared name, so both are offered. For "--prot=5" the message keeps "=5" but the hint
// gives just '--port'.
INSTANTIATE_TEST_SUITE_P(
    Cases, HintTest,
    ::testing::Values(
        HintCase{{"prbe"}, "Unknown subcommand: 'prbe'", "Did you mean 'probe'?"},
        HintCase{{"rpobe"}, "Unknown subcommand: 'rpobe'", "Did you mean 'probe'?"},
        HintCase{{"grp", "plol", "info"}, "Unknown subcommand: 'plol'", "Did you mean 'poll'?"},
        HintCase{{"probe", "--jsno"}, "Unknown option: '--jsno'", "Did you mean '--json'?"},
        HintCase{{"probe", "--prot=5"}, "Unknown option: '--prot=5'", "Did you mean '--port'?"},
        HintCase{{"probe", "-ipx", "1"}, "Unknown option: '-ipx'", "Did you mean '-ip'?"},
        HintCase{{"probe", "-hV"}, "Unknown option: '-hV'", "Did you mean '-h' or '-V'?"},
        HintCase{{"probe", "--hlep"}, "Unknown option: '--hlep'", "Did you mean '--help'?"},
        HintCase{{"grp", "poll", "--frequncy", "5", "info"}, "Unknown option: '--frequncy'",
                 "Did you mean '--frequency'?"}));

// Hidden commands are never named, and far or short words get no hint.
TEST(CommandLineTest, NoHintForHiddenFarOrShortNames) {
  // "secrt" is one edit from a hidden group, "pxxxbe" is three edits from "probe", and "pr" lacks
  // three letters of it. "-q" is one edit from "-p", but that is half of a two-character word.
  for (const Args& args : {Args{"secrt"}, Args{"pxxxbe"}, Args{"pr"}, Args{"probe", "-q"}, Args{"probe", "--xyz"}}) {
    TestTree tree;
    RecordingTerminal terminal;
    EXPECT_EQ(tree.line.execute(args, terminal), 2);
    EXPECT_EQ(terminal.err.find("Did you mean"), std::string::npos) << terminal.err;
    // The line break in front shows that the help follows the message. "Usage: tool " begins the
    // help of the root and of its subcommands alike, so one check serves all five lines.
    EXPECT_NE(terminal.err.find("\nUsage: tool "), std::string::npos) << terminal.err;
  }
}

// Help and version: standard output, exit code 0, the leaf not run, no
// check of required options.
struct RequestCase {
  Args args;
  // Chooses which of the two texts the test expects on standard output.
  ParseResult::Request request;
  // The command that answers, which may lie above the last one typed: "-h grp poll" is answered by
  // the root, so this is empty there.
  std::vector<std::string_view> by;
};

void PrintTo(const RequestCase& c, std::ostream* os) { printArgs(c.args, os); }

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, PrintsOnStandardOutputAndRunsNothing) {
  TestTree tree;
  RecordingTerminal terminal;
  EXPECT_EQ(tree.line.execute(GetParam().args, terminal), 0);
  const CommandNode& by = tree.node(GetParam().by);
  // Help depends on the command that answers, but the version text is the same everywhere: only
  // the root of this tree has a version provider, and the commands below fall back on it.
  EXPECT_EQ(terminal.out, GetParam().request == ParseResult::Request::Help ? usageHelp(by, false)
                                                                           : "tool 1.0\nsecond line\n");
  EXPECT_EQ(terminal.err, "");
  // Counts alone can't show that the thrower stayed idle; for "secret thrower -V" the exit code 0
  // does, since a run would end with 1.
  EXPECT_EQ(tree.probe->calls + tree.poll->calls + tree.slice->calls + tree.rest->calls, 0);
}

using Request = ParseResult::Request;
// Position decides between commands, but not within one. In "-V grp -h" the root asks first and
// prints the version; in "grp -V -h" both requests belong to grp, and help wins although it comes
// second. "grp slice -h" gives neither required option and still exits with 0.
INSTANTIATE_TEST_SUITE_P(Cases, RequestTest,
                         ::testing::Values(RequestCase{{"-h"}, Request::Help, {}},
                                           RequestCase{{"--help"}, Request::Help, {}},
                                           RequestCase{{"grp", "--help"}, Request::Help, {"grp"}},
                                           RequestCase{{"secret", "-h"}, Request::Help, {"secret"}},
                                           RequestCase{{"probe", "--json", "-h"}, Request::Help, {"probe"}},
                                           RequestCase{{"grp", "slice", "-h"}, Request::Help, {"grp", "slice"}},
                                           RequestCase{{"grp", "poll", "-h"}, Request::Help, {"grp", "poll"}},
                                           // The first command of the path that asks decides.
                                           RequestCase{{"-h", "grp", "poll"}, Request::Help, {}},
                                           RequestCase{{"-V", "grp", "-h"}, Request::Version, {}},
                                           RequestCase{{"grp", "-V", "-h"}, Request::Help, {"grp"}},
                                           RequestCase{{"-V"}, Request::Version, {}},
                                           RequestCase{{"grp", "--version"}, Request::Version, {"grp"}},
                                           RequestCase{{"grp", "slice", "-V"}, Request::Version, {"grp", "slice"}},
                                           RequestCase{{"secret", "thrower", "-V"}, Request::Version,
                                                       {"secret", "thrower"}}));

TEST(CommandLineTest, ParseNamesThePathAndTheRequest) {
  TestTree tree;
  // Parsing alone needs no terminal and runs no leaf; execute is the call that prints and runs.
  const ParseResult result = tree.line.parse({"grp", "slice", "-V"});
  // The root counts as part of the path: tool, grp, slice. A wrong length ends the test here,
  // before chosen() is used.
  ASSERT_EQ(result.path.size(), 3U);
  EXPECT_EQ(result.chosen().fullName(), "tool grp slice");
  EXPECT_EQ(result.request, ParseResult::Request::Version);
  // Compares addresses: the result must refer to the very node of the path, not to an equal one.
  EXPECT_EQ(result.requestedBy, &result.chosen());
  // slice lacks both of its required options here, yet a version request leaves no error behind.
  EXPECT_FALSE(result.error.has_value());
}

TEST(CommandLineTest, LeafResultIsTheExitCode) {
  TestTree tree;
  // Set through the tree's pointer to the leaf before the run. The value 3 differs from 0, 1 and
  // 2, the codes these tests see for requests, exceptions and refused lines.
  tree.probe->result = 3;
  RecordingTerminal terminal;
  EXPECT_EQ(tree.line.execute({"probe"}, terminal), 3);
}

TEST(CommandLineTest, ErrorEscapingALeafIsPrintedWithItsTrace) {
  TestTree tree;
  RecordingTerminal terminal;
  // The exception must not leave execute; it is turned into exit code 1.
  EXPECT_EQ(tree.line.execute({"secret", "thrower"}, terminal), 1);
  EXPECT_EQ(terminal.out, "");
  // The type name comes first, then the text of what(), all on standard error.
  EXPECT_EQ(terminal.err, "std::runtime_error: boom\n");
}

TEST(CommandLineTest, ErrorsAreRedWhereColourIsOn) {
  TestTree tree;
  RecordingTerminal terminal(true);
  EXPECT_EQ(tree.line.execute({"grp"}, terminal), 2);
  // Red and bold are switched on before the message and reset before the line break, so the styles
  // don't run on into the help, which is coloured by its own rules.
  EXPECT_EQ(terminal.err, "\x1b[31m\x1b[1mMissing required subcommand\x1b[0m\n" + usageHelp(tree.node({"grp"}), true));
}

// Declaration mistakes of a leaf given as an object fail when the tree is
// built, not when a user runs it.
TEST(CommandLineTest, FaultyDeclarationsAreRefused) {
  // Takes its declarations as a function, so each fault below is one lambda instead of a class of
  // its own.
  struct Declares final : Command {
    explicit Declares(std::function<void(Options&)> declare) : declare_(std::move(declare)) {}
    // Runs the faulty declarations while add is at work; the exception has to come through add to
    // the test.
    void declareOptions(Options& o) override { declare_(o); }
    int call() override { return 0; }
    std::function<void(Options&)> declare_;
  };
  bool flag = false;
  std::string text;
  // In order: two names of the standard options, a split on a switch that has no value, a name
  // without a dash, a bare "--", a name containing "=", no name at all, one name twice in an
  // option, a name taken by an earlier option, and a parameter after a list. The position in this
  // list is the case number printed on failure.
  const std::vector<std::function<void(Options&)>> faults = {
      [&](Options& o) { o.flag({"-h"}, "", flag); },
      [&](Options& o) { o.flag({"--version"}, "", flag); },
      [&](Options& o) { o.flag({"-x"}, "", flag).split(","); },
      [&](Options& o) { o.flag({"x"}, "", flag); },
      [&](Options& o) { o.flag({"--"}, "", flag); },
      [&](Options& o) { o.flag({"--a=b"}, "", flag); },
      [&](Options& o) { o.flag({}, "", flag); },
      [&](Options& o) { o.flag({"-x", "-x"}, "", flag); },
      [&](Options& o) {
        o.flag({"-x"}, "", flag);
        // "--y" is new, but one clash among an option's names is enough to refuse it.
        o.value({"--y", "-x"}, "", text);
      },
      [&](Options& o) {
        std::vector<std::string> rest;
        // A list parameter takes all remaining words, so a parameter declared after it could never
        // be filled.
        o.positional("rest", "", rest);
        o.positional("after", "", text);
      },
  };
  for (std::size_t i = 0; i < faults.size(); ++i) {
    // A new line for each fault, so that the name "leaf" is free and the exception can only come
    // from the declaration.
    CommandLine line(CommandInfo{"tool", ""});
    EXPECT_THROW(line.root().add(CommandInfo{"leaf", ""}, std::make_unique<Declares>(faults[i])), std::logic_error)
        << "case " << i;
  }

  CommandLine line(CommandInfo{"tool", ""});
  // This first group must succeed; only then does the next check show that the repeated name is
  // what fails.
  line.root().group({"grp", ""});
  EXPECT_THROW(line.root().group({"grp", ""}), std::logic_error);
  // A leading dash would make the name look like an option on the command line.
  EXPECT_THROW(line.root().group({"-grp", ""}), std::logic_error);
  EXPECT_THROW(line.root().group({"two words", ""}), std::logic_error);
  EXPECT_THROW(line.root().group({"", ""}), std::logic_error);
  // A null object is refused at once, not when a command line reaches the leaf.
  EXPECT_THROW(line.root().add(CommandInfo{"leaf", ""}, nullptr), std::logic_error);
}

TEST(CommandLineTest, VersionLinesComeFromTheNearestProvider) {
  CommandLine line(CommandInfo{"tool", ""});
  // The third member keeps the group visible; the fourth supplies the version lines.
  CommandNode& inner = line.root().group({"inner", "", false, [] { return std::vector<std::string>{"inner 2"}; }});
  CommandNode& below = inner.group({"below", ""});
  // The search goes from a command up towards the root, never down, so the provider of inner
  // doesn't serve the root.
  EXPECT_TRUE(line.root().versionLines().empty());
  EXPECT_EQ(below.versionLines(), std::vector<std::string>{"inner 2"});
  RecordingTerminal terminal;
  // A version request without a provider is still answered with 0; it just prints nothing.
  EXPECT_EQ(line.execute({"-V"}, terminal), 0);
  EXPECT_EQ(terminal.out, "");
}

// A leaf added by its class is made, and declares its options, only when a
// command line reaches it: lines that pass it by, and the usage help of its
// group, make nothing.
struct Made final : Command {
  // Static, so the name and description can be read for the group's help without making an object.
  static constexpr CommandInfo kInfo{"made", "counts its objects."};
  Made() { ++count; }
  void declareOptions(Options& o) override { o.flag({"--on"}, "Switches it on", on); }
  // Two different codes show in the exit code whether "--on" reached this object.
  int call() override { return on ? 5 : 6; }
  bool on = false;
  // Shared by all objects of the class and kept between runs, so the test has to reset it before
  // each line.
  static inline int count = 0;
};

TEST(CommandLineTest, ALeafAddedByItsClassIsMadeWhenReached) {
  const struct {
    Args args;
    // Objects made by this one command line. "lazy made --help" and "lazy made --off" need one,
    // because the leaf's options are known only after it has declared them; "lazy mad" is refused
    // by name alone.
    int made;
    int exitCode;
  } cases[] = {
      {{"probe"}, 0, 0},
      {{"--help"}, 0, 0},
      {{"lazy", "--help"}, 0, 0},
      {{"lazy", "mad"}, 0, 2},
      {{"lazy", "made", "--on"}, 1, 5},
      {{"lazy", "made", "--help"}, 1, 0},
      {{"lazy", "made", "--off"}, 1, 2},
  };
  for (const auto& c : cases) {
    Made::count = 0;
    TestTree tree;
    // Added by class, without an object; the other leaves of the tree that tests read are handed
    // over ready made.
    tree.line.root().group({"lazy", "made on demand."}).add<Made>();
    RecordingTerminal terminal;
    EXPECT_EQ(tree.line.execute(c.args, terminal), c.exitCode) << ::testing::PrintToString(c.args);
    // A count of 1 also shows that parsing and running share one object instead of making it
    // twice.
    EXPECT_EQ(Made::count, c.made) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLineTest, TellsWhetherItCalledALeaf) {
  const struct {
    Args args;
    bool called;
  } cases[] = {
      {{"probe"}, true},         {{"secret", "thrower"}, true}, {{"--help"}, false}, {{"-V"}, false},
      {{"probe", "--help"}, false}, {{"grp"}, false},             {{"probe", "--bogus"}, false},
  };
  for (const auto& c : cases) {
    TestTree tree;
    RecordingTerminal terminal;
    EXPECT_FALSE(tree.line.calledCommand());
    // The exit code is ignored on purpose: it is 0 both for a leaf that ran and for a help
    // request, so it can't tell the two apart.
    tree.line.execute(c.args, terminal);
    // "secret thrower" counts as called although it ends with an exception: what matters is that
    // the leaf was started.
    EXPECT_EQ(tree.line.calledCommand(), c.called) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace vaxo::gui::tools::cli::parser
