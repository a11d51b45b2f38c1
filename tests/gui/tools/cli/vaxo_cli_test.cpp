// The root command as the user runs it: the launcher, the library and the
// command tree together.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include "child_process.hpp"
#include "subprocess.hpp"

namespace {

namespace fs = std::filesystem;
using vaxo::testing::runProcess;

const std::string kVaxo = VAXO_BINARY;
const std::string kPrivateNetwork = std::string(VAXO_SCRIPTS) + "/private-network";
const std::string kWithImitation = std::string(VAXO_SCRIPTS) + "/with-imitation";
constexpr int kNoNamespaces = 3;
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

// Every command's usage help, and the error of an option it does not know,
// byte for byte as tests/data/cli_help_texts.txt holds them: each section
// there is a line "### <stream> <exit code> <arguments>" and the text that
// stream receives. A leaf of the tree makes its object only when a command
// line reaches it, which must not change a word of what the user reads; a
// deliberate change of a text updates the file.
TEST(VaxoCliTest, EveryCommandsHelpAndErrorTextsAreAsRecorded) {
  struct Case {
    std::string stream;
    int exitCode = 0;
    std::vector<std::string> arguments;
    std::string text;
  };
  std::ifstream in(std::string(VAXO_TEST_DATA) + "/cli_help_texts.txt", std::ios::binary);
  ASSERT_TRUE(in);
  std::vector<Case> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("### ")) {
      std::istringstream header(line.substr(4));
      Case next;
      header >> next.stream >> next.exitCode;
      for (std::string word; header >> word;) next.arguments.push_back(word);
      cases.push_back(std::move(next));
    } else {
      ASSERT_FALSE(cases.empty()) << "text before the first section: " << line;
      cases.back().text += line + "\n";
    }
  }
  ASSERT_EQ(cases.size(), 40u);
  for (const Case& c : cases) {
    const auto r = runProcess(vaxo(c.arguments));
    std::string joined;
    for (const std::string& word : c.arguments) joined += " " + word;
    EXPECT_EQ(r.exitCode, c.exitCode) << joined;
    EXPECT_EQ(c.stream == "stdout" ? r.out : r.err, c.text) << joined;
    EXPECT_EQ(c.stream == "stdout" ? r.err : r.out, "") << joined;
  }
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

// The root answers a line of version options alone without its tree; a line
// with anything else around them is answered as before.
TEST(VaxoCliTest, TheRootVersionAloneOrWithOtherWords) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string errStart;
  } cases[] = {
      {{"-V", "--version"}, 0, kVersion, ""},
      {{"--version", "--version", "-V"}, 0, kVersion, ""},
      {{"--version", "log"}, 0, kVersion, ""},
      {{"--version", "-h"}, 0, "Usage: vaxo [OPTIONS] COMMAND\n", ""},
      {{"--version=1"}, 2, "", "Option '--version' takes no value\nUsage: vaxo [OPTIONS] COMMAND\n"},
      {{"-V", "nope"}, 2, "", "Unknown subcommand: 'nope'\nUsage: vaxo [OPTIONS] COMMAND\n"},
      {{"-v"}, 2, "", "Unknown option: '-v'\n"},
      {{"--version", ""}, 2, "", "Unknown subcommand: ''\n"},
  };
  for (const auto& c : cases) {
    const auto r = runProcess(vaxo(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
    // The version line is the whole output; usage help only starts with its line.
    EXPECT_TRUE(c.out == kVersion ? r.out == kVersion : r.out.starts_with(c.out)) << r.out;
    EXPECT_TRUE(c.exitCode == 0 ? r.err.empty() : r.err.starts_with(c.errStart)) << r.err;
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

// A mistyped command or option gets the close name instead of the whole usage.
TEST(VaxoCliTest, MistypedNamesGetAHint) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"lokup"}, "Unknown subcommand: 'lokup'\nDid you mean 'lookup'?\n"},
      {{"imitaton", "-n", "J1"}, "Unknown subcommand: 'imitaton'\nDid you mean 'imitation'?\n"},
      {{"lookup", "--jsno"}, "Unknown option: '--jsno'\nDid you mean '--json'?\n"},
      {{"imitation", "--sendrid", "5"}, "Unknown option: '--sendrid'\nDid you mean '--senderid'?\n"},
  };
  for (const auto& c : cases) {
    const auto r = runProcess(vaxo(c.args));
    EXPECT_EQ(r.exitCode, 2) << c.args.front();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The hidden group is not named; a word far from every command keeps the usage.
  for (const char* word : {"internl", "lkkkp"}) {
    const auto r = runProcess(vaxo({word}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("Unknown subcommand: '" + std::string(word) + "'\nUsage: vaxo [OPTIONS] COMMAND\n"))
        << r.err;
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

// vaxo with its arguments, standard output redirected by the shell as given.
std::vector<std::string> redirected(const std::string& redirection, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" " + redirection, "sh", kVaxo};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// Output that never reached standard output is a failure, whatever printed it.
TEST(VaxoCliTest, AFailedWriteOfStandardOutputFailsTheRun) {
  const struct {
    std::vector<std::string> args;
    std::string redirection;
    std::string reason;
  } cases[] = {
      {{"--version"}, ">/dev/full", "No space left on device"},
      {{"--help"}, ">/dev/full", "No space left on device"},
      {{"lookup", "--help"}, ">/dev/full", "No space left on device"},
      {{"imitation", "-V"}, ">/dev/full", "No space left on device"},
      {{"--version"}, ">&-", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    const auto r = runProcess(redirected(c.redirection, c.args));
    EXPECT_EQ(r.exitCode, 1) << c.args.front() << " " << c.redirection;
    EXPECT_EQ(r.err, "Failed to write to standard output (" + c.reason + ")\n") << c.args.front();
  }
}

TEST(VaxoCliTest, OnlyALostWriteChangesTheCode) {
  // A usage error prints nothing on standard output and keeps its own code.
  const auto usage = runProcess(redirected(">/dev/full", {"lookup", "--bogus"}));
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_TRUE(usage.err.starts_with("Unknown option: '--bogus'\n")) << usage.err;
  EXPECT_EQ(usage.err.find("standard output"), std::string::npos) << usage.err;
  // Output that was taken keeps the run successful and quiet.
  const auto fine = runProcess(redirected(">/dev/null", {"--version"}));
  EXPECT_EQ(fine.exitCode, 0);
  EXPECT_EQ(fine.err, "");
}

// The lookup's table into a full disk, on a private network with one simulated module.
TEST(VaxoCliTest, LookupIntoAFullDiskFails) {
  const auto probe = runProcess({kPrivateNetwork, "true"});
  if (probe.exitCode == kNoNamespaces) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  std::vector<std::string> argv = {kPrivateNetwork, kWithImitation, kVaxo, "J1", "Arm"};
  for (const std::string& redirection : {std::string(">/dev/full"), std::string(">/dev/null")}) {
    auto command = argv;
    const auto lookup = redirected(redirection, {"lookup"});
    command.insert(command.end(), lookup.begin(), lookup.end());
    const auto r = runProcess(command);
    if (redirection == ">/dev/full") {
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_EQ(r.err, "Failed to write to standard output (No space left on device)\n");
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
  }
}

// A UDP port of 127.0.0.1 that was free a moment ago.
std::uint16_t freeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

// Without a store of the user's own the simulator still serves, with a
// random id it does not keep, and says so once.
TEST(VaxoCliTest, ImitationWithoutAStoreWarnsOnceAndServes) {
  using namespace std::chrono_literals;
  char pattern[] = "/tmp/vaxo-cli-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  std::ofstream(dir / "vaxo") << "a file where the store's directory belongs\n";
  const bool sharedStoreExisted = fs::exists("/tmp/.config/vaxo");
  // An empty variable is no directory, as an unset one (the store's own
  // tests unset them).
  const struct {
    std::vector<std::string> environment;
    std::string reason;
  } cases[] = {
      {{"HOME=", "XDG_CONFIG_HOME="}, "No preference store"},
      {{"HOME=relative", "XDG_CONFIG_HOME="}, "No preference store"},
      {{"XDG_CONFIG_HOME=" + dir.string()}, "(Not a directory)"},
  };
  for (const auto& c : cases) {
    const std::uint16_t port = freeUdpPort();
    vaxo::testing::ChildProcess child(
        {kVaxo, "imitation", "--localhost", "-p", std::to_string(port), "-n", "J1", "-f", "Arm", "--verbose"},
        c.environment);
    ASSERT_TRUE(child.waitForOutput("Starting UDP server on port: " + std::to_string(port) + "\n", 10s))
        << child.out() << child.err();
    EXPECT_NE(child.out().find("Using unique sender id: "), std::string::npos) << child.out();
    child.signal(SIGINT);
    const auto code = child.wait(5s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << child.err();
    const std::string err = child.err();
    EXPECT_TRUE(err.starts_with("[Warning]: the sender id is not kept for the next run. ")) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "vaxo"));
  if (!sharedStoreExisted) {
    EXPECT_FALSE(fs::exists("/tmp/.config/vaxo")) << "a shared directory took the store";
  }
  fs::remove_all(dir);
}

}  // namespace
