// The hidden group in process: its place in a tree, the requests of the
// poll modes, the number converter of send, and the completion script as
// bash and zsh read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "gui/tools/cli/internal/generate_completion.hpp"
#include "gui/tools/cli/internal/internal_commands.hpp"
#include "gui/tools/cli/internal/internal_send_cli.hpp"
#include "gui/tools/cli/internal/poller_cli.hpp"
#include "gui/tools/cli/parser/command_line.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

namespace internal = vaxo::gui::tools::cli::internal;
namespace parser = vaxo::gui::tools::cli::parser;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

// Keeps the two streams in separate strings, so a test can require text on standard output without
// error text mixed into it. Writes are appended, so output that arrives in several pieces reads as
// one text.
struct RecordingTerminal final : parser::Terminal {
  void write(parser::Stream stream, std::string_view text) override {
    (stream == parser::Stream::Out ? out : err) += text;
  }
  // No color on either stream, so the expected help can be compared as plain text.
  bool colored(parser::Stream) const override { return false; }
  std::string out;
  std::string err;
};

const parser::CommandInfo kRoot{"vaxo", "VAXO commandline utilities."};

struct Tree {
  // The body runs after both members are built, so commandLine is ready here although it is
  // declared further down.
  Tree() { internal::declareInternalCommands(commandLine.root().group(internal::InternalTools::kInfo)); }
  // The terminal is not cleared between runs: a second command line on the same Tree would find
  // the first one's output still in front of its own.
  int run(const std::vector<std::string>& arguments) { return commandLine.execute(arguments, terminal); }
  parser::CommandLine commandLine{kRoot};
  RecordingTerminal terminal;
};

TEST(InternalToolsTest, TheGroupListsItsCommandsInOrderAndTheRootDoesNot) {
  Tree tree;
  ASSERT_EQ(tree.run({"internal", "--help"}), 0);
  const std::string& help = tree.terminal.out;
  EXPECT_TRUE(help.starts_with("Usage: vaxo internal [OPTIONS] COMMAND\ninternal utilities\n")) << help;
  std::size_t last = 0;
  // The line feed and two spaces tie each name to the start of a listed line, and the trailing
  // space ends the word. Each search starts at the previous match, so a name listed too early is
  // not found.
  for (const std::string word : {"send ", "poll ", "program ", "readlog ", "generate-completion "}) {
    const std::size_t at = help.find("\n  " + word, last);
    EXPECT_NE(at, std::string::npos) << word << help;
    last = at;
  }
  // A new tree, because the first one's output already contains "internal" and would fail the
  // search below.
  Tree root;
  ASSERT_EQ(root.run({"--help"}), 0);
  EXPECT_EQ(root.terminal.out.find("internal"), std::string::npos) << root.terminal.out;
}

TEST(GenerateCompletionTest, ItsHelpNamesTheCommandThatEnablesIt) {
  Tree tree;
  ASSERT_EQ(tree.run({"internal", "generate-completion", "--help"}), 0);
  EXPECT_TRUE(tree.terminal.out.starts_with(
      "Usage: vaxo internal generate-completion [OPTIONS]\n"
      "Generate bash/zsh completion script for vaxo.\n"
      "Run the following command to give `vaxo` TAB completion in the current shell:\n"
      "\n"
      "  source <(vaxo internal generate-completion)\n"
      "\n"))
      << tree.terminal.out;
  Tree version;
  ASSERT_EQ(version.run({"internal", "generate-completion", "-V"}), 0);
  EXPECT_EQ(version.terminal.out, "generate-completion 4.7.0\n");
}

TEST(GenerateCompletionTest, TheScriptParsesInBashAndZsh) {
  Tree tree;
  const std::string script = internal::completionScript(tree.commandLine.root());
  // back() needs a script that is not empty.
  EXPECT_NE(script.back(), '\n') << "the command adds the one line feed";
  EXPECT_EQ(script.find("eval"), std::string::npos);
  EXPECT_NE(script.find("'vaxo internal generate-completion'"), std::string::npos);
  const TempDirectory dir;
  const std::string path = dir.file("vaxo.completion").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a shell opens it.
  std::ofstream(path) << script << '\n';
  for (const char* shell : {"/bin/bash", "/usr/bin/zsh"}) {
    // With -n the shell parses the file and runs nothing, so this proves the syntax and not the
    // completions offered. Standard error must be empty as well, since a shell may print a warning
    // and still exit with 0.
    const auto r = runProcess({shell, "-n", path});
    EXPECT_EQ(r.exitCode, 0) << shell << ": " << r.err;
    EXPECT_EQ(r.err, "") << shell;
  }
}

TEST(GenerateCompletionTest, AWordWithAQuoteStaysOneQuotedWord) {
  parser::CommandLine commandLine{kRoot};
  // Static storage keeps this info alive longer than commandLine, which is declared first and so
  // would outlive an ordinary local.
  static constexpr parser::CommandInfo kOdd{"it's", "a name with a quote"};
  struct Leaf final : parser::Command {
    int call() override { return 0; }
  };
  commandLine.root().add(kOdd, std::make_unique<Leaf>());
  const std::string script = internal::completionScript(commandLine.root());
  // Single quotes have no escape inside them in a shell, so the word is closed, given an escaped
  // quote and opened again: 'it', \' and 's' join into it's.
  EXPECT_NE(script.find("'it'\\''s'"), std::string::npos) << script;
  const TempDirectory dir;
  const std::string path = dir.file("odd.completion").string();
  std::ofstream(path) << script << '\n';
  const auto r = runProcess({"/bin/bash", "-n", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(PollerCliTest, EachModeRequestsExactlyItsParts) {
  using Mode = internal::PollerCli::Mode;
  using RootMessage = internal::PollerCli::RootMessage;
  const struct {
    Mode mode;
    std::vector<std::string> json;
  } cases[] = {
      {Mode::errorlog, {"\"requestErrors\": true"}},
      {Mode::fbk, {"\"requestCommand\": true", "\"requestFeedback\": true", "\"requestModuleState\": true"}},
      {Mode::info,
       {"\"requestHardwareInfo\": true", "\"requestFirmwareInfo\": true", "\"requestEthernetInfo\": \"INFO\"",
        "\"requestSettings\": true", "\"requestCommand\": true", "\"requestFeedback\": true",
        "\"requestModuleState\": true", "\"requestVerboseState\": true", "\"requestMotorDriverSettings\": true",
        "\"requestEncoderSettings\": true", "\"requestRemoteServices\": true"}},
  };
  for (const auto& c : cases) {
    RootMessage request;
    // A new connection's request asks for feedback: the mode's flags replace it.
    request.setRequestFeedback(true).setRequestUserDataSettings(true);
    // No case lists requestUserDataSettings, so a flag that survives from above shows in the
    // count: errorlog would give 3 fields instead of 1.
    internal::PollerCli::fillRequest(c.mode, request);
    const std::string text = request.toString();
    for (const std::string& field : c.json) EXPECT_NE(text.find(field), std::string::npos) << field << text;
    std::size_t fields = 0;
    // The loop above finds missing fields and this count finds surplus ones; together they make
    // the match exact. The opening quote in the pattern ties it to the start of a key, so the
    // value "INFO" adds nothing and the info mode counts 11.
    for (std::size_t at = text.find("\"request"); at != std::string::npos; at = text.find("\"request", at + 1)) {
      ++fields;
    }
    EXPECT_EQ(fields, c.json.size()) << text;
  }
}

TEST(InternalSendCliTest, NumbersBecomeTheNearestFiniteFloat) {
  // The table reaches both ends of the range: 3.4028235e38 is the largest finite float, and 1e-45
  // rounds to the smallest subnormal, about 1.4e-45, not to zero.
  const struct {
    const char* text;
    float value;
  } accepted[] = {
      {"0.1", 0.1f},
      {"+2", 2.0f},
      {"-2.5e-3", -2.5e-3f},
      {"-0", -0.0f},
      {"3.4028235e38", 3.4028235e38f},
      {"1e-45", 1e-45f},
      // Halfway between 1 and the next float plus a little: a double in
      // between would round to the halfway point and then down to 1.
      {"1.00000005960464477550", std::nextafter(1.0f, 2.0f)},
  };
  for (const auto& c : accepted) {
    // Bits are compared because -0.0f == 0.0f is true, so a lost sign would pass an ordinary
    // comparison.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(internal::toFiniteFloat(c.text)), std::bit_cast<std::uint32_t>(c.value))
        << c.text;
  }
  // Numbers beyond the float range, such as 1e39, must throw and not turn into infinity. The whole
  // text has to be a decimal number, so a trailing comma or space is refused too.
  for (const char* refused : {"nan", "NaN", "inf", "-infinity", "1e39", "-3.5e38", "", "1,", "0x1p3", "one", "1 "}) {
    EXPECT_THROW(internal::toFiniteFloat(refused), parser::ConversionError) << refused;
  }
}

}  // namespace
