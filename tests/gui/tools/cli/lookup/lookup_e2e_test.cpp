// `vaxo lookup` as the user runs it, through the built launcher, against
// `vaxo imitation` in a private network namespace made for the test (a veth
// pair on 192.0.2.0/24): nothing reaches the machine's real network. The
// tests skip where namespaces cannot be made.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "subprocess.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;

const std::string kVaxo = VAXO_BINARY;
const std::string kPrivateNetwork = std::string(VAXO_SCRIPTS) + "/private-network";
const std::string kWithImitation = std::string(VAXO_SCRIPTS) + "/with-imitation";
constexpr int kNoNamespaces = 3;

// `vaxo lookup <arguments>` in the namespace while the simulator serves the modules.
ProcessResult lookupWith(const std::string& names, const std::string& family, std::vector<std::string> command,
                         const std::vector<std::string>& environment = {}) {
  std::vector<std::string> argv = {kPrivateNetwork, kWithImitation, kVaxo, names, family};
  argv.insert(argv.end(), command.begin(), command.end());
  return runProcess(argv, environment);
}

std::vector<std::string> lookup(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {kVaxo, "lookup"});
  return arguments;
}

// Python's reading of a JSON text, written back by json.dumps, or its error.
std::string pythonReads(const std::string& json) {
  char path[] = "/tmp/vaxo-lookup-e2e-XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  std::ofstream(path, std::ios::binary) << json;
  const ProcessResult r = runProcess(
      {"/usr/bin/python3", "-c",
       "import json, sys\n"
       "print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=lambda p: p)))",
       path});
  ::unlink(path);
  return r.exitCode == 0 ? r.out : "python: " + r.err;
}

class LookupEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult probe = runProcess({kPrivateNetwork, "true"});
    if (probe.exitCode == kNoNamespaces) GTEST_SKIP() << "no private network namespace here: " << probe.err;
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
  }
};

TEST_F(LookupEndToEndTest, TheTableShowsExactlyTheSimulatedModules) {
  const ProcessResult r = lookupWith("J2,J1,J3", "Arm", lookup({}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "┌────────┬──────┬────────┬───────────┬────────────┐\n"
            "│Family  │Name  │Serial  │Type       │Controller  │\n"
            "├────────┼──────┼────────┼───────────┼────────────┤\n"
            "│Arm     │J1    │IM-2    │Imitation  │            │\n"
            "│Arm     │J2    │IM-1    │Imitation  │            │\n"
            "│Arm     │J3    │IM-3    │Imitation  │            │\n"
            "└────────┴──────┴────────┴───────────┴────────────┘\n");
}

TEST_F(LookupEndToEndTest, JsonNamesEveryModuleAndItsAddressBehindTheEndpoint) {
  const ProcessResult r = lookupWith("J1,J2,J3,J4", "Arm", lookup({"--json", "--network"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string read = pythonReads(r.out);
  for (int i = 0; i < 4; ++i) {
    const std::string entry = "[[\"Family\", \"Arm\"], [\"Name\", \"J" + std::to_string(i + 1) +
                              "\"], [\"Serial\", \"IM-" + std::to_string(i + 1) +
                              "\"], [\"Type\", \"Imitation\"], [\"Controller\", \"\"], [\"Device Address\", "
                              "\"192.0.2.2:16665;" + std::to_string(i) + "\"]";
    EXPECT_NE(read.find(entry), std::string::npos) << read;
  }
  EXPECT_EQ(read.find("J5"), std::string::npos);
}

TEST_F(LookupEndToEndTest, QuotesAndBackslashesInNamesStillGiveValidJson) {
  const ProcessResult r = lookupWith("Q\"uote,Back\\slash,[red]x", "A\"rm", lookup({"--json"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(pythonReads(r.out),
            "[[[\"Family\", \"A\\\"rm\"], [\"Name\", \"Back\\\\slash\"], [\"Serial\", \"IM-2\"], "
            "[\"Type\", \"Imitation\"], [\"Controller\", \"\"]], [[\"Family\", \"A\\\"rm\"], "
            "[\"Name\", \"Q\\\"uote\"], [\"Serial\", \"IM-1\"], [\"Type\", \"Imitation\"], [\"Controller\", \"\"]], "
            "[[\"Family\", \"A\\\"rm\"], [\"Name\", \"[red]x\"], [\"Serial\", \"IM-3\"], [\"Type\", \"Imitation\"], "
            "[\"Controller\", \"\"]]]\n");
}

TEST_F(LookupEndToEndTest, ColourOnlyOnATerminalAndNeverWithNoColor) {
  // The colour switches of the test's own environment are left out; `script`
  // gives the command a terminal of its own.
  const std::vector<std::string> clean = {"env", "-u", "NO_COLOR", "-u", "CLICOLOR_FORCE", "-u", "FORCE_COLOR",
                                          "TERM=xterm-256color"};
  const auto run = [&](std::vector<std::string> command) {
    command.insert(command.begin(), clean.begin(), clean.end());
    return lookupWith("J1", "Arm", command);
  };
  const ProcessResult coloured = run({"script", "-qec", kVaxo + " lookup", "/dev/null"});
  ASSERT_EQ(coloured.exitCode, 0) << coloured.err;
  EXPECT_NE(coloured.out.find('\x1b'), std::string::npos);
  const ProcessResult plain = run({"NO_COLOR=1", "script", "-qec", kVaxo + " lookup", "/dev/null"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("J1"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
  const ProcessResult piped = run(lookup({}));
  EXPECT_NE(piped.out.find("J1"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.out;
}

TEST(LookupCommandLineTest, HelpVersionAndSyntaxErrors) {
  for (const char* help : {"-h", "--help"}) {
    const ProcessResult r = runProcess({kVaxo, "lookup", help});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: vaxo lookup [OPTIONS]\nlists devices currently on the network.\n")) << r.out;
    for (const char* option : {"-stats, --statistics", "-fw, --firmware", "-net, --network", "--json"}) {
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(r.err, "");
  }
  const ProcessResult version = runProcess({kVaxo, "lookup", "-V"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("VAXO CLI v")) << version.out;
  for (const auto& wrong : std::vector<std::vector<std::string>>{{kVaxo, "lookup", "--bogus"},
                                                                 {kVaxo, "lookup", "extra"},
                                                                 {kVaxo, "--verbose", "lookup"}}) {
    const ProcessResult r = runProcess(wrong);
    EXPECT_EQ(r.exitCode, 2) << wrong.back();
    EXPECT_NE(r.err.find("Usage: vaxo"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
