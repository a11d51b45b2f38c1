// The root command as the user runs it: the launcher, the library and the
// command tree together.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "subprocess.hpp"

namespace {

namespace fs = std::filesystem;
using vaxo::testing::runProcess;

const std::string kVaxo = VAXO_BINARY;
const std::string kVersion = "VAXO CLI v1.22.0-SNAPSHOT\n";

std::vector<std::string> vaxo(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kVaxo);
  return arguments;
}

TEST(VaxoCliTest, AGroupAloneIsAUsageError) {
  const struct {
    std::vector<std::string> args;
    std::string usage;
  } cases[] = {
      {{}, "Usage: vaxo [OPTIONS] COMMAND\nVAXO commandline utilities.\n"},
      {{"device"}, "Usage: vaxo device [OPTIONS] COMMAND\nutilities that communicate with physical VAXO devices.\n"},
      {{"log"}, "Usage: vaxo log [OPTIONS] COMMAND\nutilities for working with vaxolog files.\n"},
      {{"kinml"}, "Usage: vaxo kinml [OPTIONS] COMMAND\nutilities for working with VAXO KINML files.\n"},
      {{"internal"}, "Usage: vaxo internal [OPTIONS] COMMAND\ninternal utilities\n"},
  };
  for (const auto& c : cases) {
    const auto r = runProcess(vaxo(c.args));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Missing required subcommand\n" + c.usage)) << r.err;
  }
}

TEST(VaxoCliTest, HelpListsTheVisibleGroupsInOrder) {
  const auto r = runProcess(vaxo({"--help"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.out.starts_with("Usage: vaxo [OPTIONS] COMMAND\nVAXO commandline utilities.\n")) << r.out;
  EXPECT_NE(r.out.find("  -h, --help     Show this help message and exit.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  -V, --version  Print version information and exit.\n"), std::string::npos) << r.out;
  const std::size_t commands = r.out.find("\nCommands:\n");
  ASSERT_NE(commands, std::string::npos) << r.out;
  std::size_t last = commands;
  for (const std::string_view group : {"device", "log", "kinml"}) {
    const std::size_t at = r.out.find("\n  " + std::string(group) + " ", last);
    EXPECT_NE(at, std::string::npos) << group << "\n" << r.out;
    last = at;
  }
  EXPECT_EQ(r.out.find("internal"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no colour into a pipe";
}

TEST(VaxoCliTest, HiddenGroupHasItsOwnHelp) {
  const auto r = runProcess(vaxo({"internal", "--help"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Usage: vaxo internal [OPTIONS] COMMAND\ninternal utilities\n")) << r.out;
}

TEST(VaxoCliTest, EveryCommandPrintsTheVersion) {
  for (const std::vector<std::string>& path : {std::vector<std::string>{}, {"device"}, {"log"}, {"kinml"}, {"internal"}}) {
    for (const char* option : {"-V", "--version"}) {
      auto args = path;
      args.push_back(option);
      const auto r = runProcess(vaxo(args));
      EXPECT_EQ(r.exitCode, 0) << option;
      EXPECT_EQ(r.out, kVersion) << option;
      EXPECT_EQ(r.err, "") << option;
    }
  }
}

TEST(VaxoCliTest, SyntaxErrorsPrintTheMessageAndTheUsageOfTheCommandConcerned) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      // An option before its command's word belongs to the command before.
      {{"--verbose", "log"}, "Unknown option: '--verbose'\nUsage: vaxo [OPTIONS] COMMAND\n"},
      {{"log", "--bogus"}, "Unknown option: '--bogus'\nUsage: vaxo log [OPTIONS] COMMAND\n"},
      {{"kinml", "-ip", "10.0.0.1"}, "Unknown option: '-ip'\nUsage: vaxo kinml [OPTIONS] COMMAND\n"},
      {{"device", "nope"}, "Unknown subcommand: 'nope'\nUsage: vaxo device [OPTIONS] COMMAND\n"},
      {{"--help=yes"}, "Option '--help' takes no value\nUsage: vaxo [OPTIONS] COMMAND\n"},
  };
  for (const auto& c : cases) {
    const auto r = runProcess(vaxo(c.args));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_NE(r.err.find("\nOptions:\n  -h, --help "), std::string::npos) << r.err;
  }
}

// The installation's app.properties sets the revision that the version line ends with.
TEST(VaxoCliTest, RevisionFromTheInstallation) {
  char pattern[] = "/tmp/vaxo-cli-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const fs::path build = fs::path(kVaxo).parent_path().parent_path();
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "lib" / "app");
  fs::copy_file(kVaxo, dir / "bin" / "vaxo");
  fs::copy_file(build / "lib" / "lumetra.so", dir / "lib" / "lumetra.so");
  for (const auto& [revision, line] : {std::pair{"0", "VAXO CLI v1.22.0\n"}, {"1234", "VAXO CLI v1.22.0-1234\n"}}) {
    std::ofstream(dir / "lib" / "app" / "app.properties") << "app.revision=" << revision << "\n";
    const auto r = runProcess({(dir / "bin" / "vaxo").string(), "log", "-V"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, line);
  }
  fs::remove_all(dir);
}

}  // namespace
