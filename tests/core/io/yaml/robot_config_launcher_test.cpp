// Hostile robot configuration files on the road a user takes to them:
// `vaxo imitation --config <file>` through the built launcher. Each one ends
// the command at once with code 1 and the reader's error, and no crash, in a
// bounded address space where the build allows one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "resource_usage.hpp"
#include "hostile_documents.hpp"
#include "sanitized.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace vaxo::core::io::yaml {
namespace {

namespace fs = std::filesystem;
using testing::deepAliasChain;
using testing::wideAliasTree;

constexpr bool kCanBoundMemory = !vaxo::testing::kSanitized;
// Far below what the expanded documents would take, far above what reading
// the files needs.
constexpr const char* kAddressSpaceKiB = "1048576";

struct HostileFile {
  const char* name;
  std::string text;
  std::string error;  // the whole standard error; "@" stands for the file's path
  std::string larger;  // the same attack made larger, refused at the same bound; empty for none
};

void PrintTo(const HostileFile& c, std::ostream* os) { *os << c.name << ", " << c.text.size() << " bytes"; }

class RobotConfigLauncherTest : public ::testing::TestWithParam<HostileFile> {
 protected:
  vaxo::testing::TempDirectory home_;
};

// The simulator started on the file, as a user starts it; the result and
// the processor time it took.
std::pair<vaxo::testing::ProcessResult, double> imitate(const fs::path& file, const fs::path& home) {
  std::vector<std::string> command = {VAXO_LAUNCHER, "imitation", "--localhost", "-p", "0", "--senderid", "2",
                                      "--config", file.string()};
  if (kCanBoundMemory) {
    command.insert(command.begin(), {"/bin/sh", "-c", std::string("ulimit -v ") + kAddressSpaceKiB + " && exec \"$@\"", "sh"});
  }
  const double before = vaxo::testing::childrenProcessorSeconds();
  auto result = vaxo::testing::runProcess(command, {"XDG_CONFIG_HOME=" + home.string()});
  return {std::move(result), vaxo::testing::childrenProcessorSeconds() - before};
}

TEST_P(RobotConfigLauncherTest, EndsTheSimulatorWithTheReadersError) {
  const HostileFile& c = GetParam();
  const fs::path file = home_.file("robot.yaml");
  std::ofstream(file, std::ios::binary) << c.text;
  std::string expected = c.error;
  for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@')) {
    expected.replace(at, 1, file.string());
  }
  const auto [result, seconds] = imitate(file, home_.path());
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(result.out, "");
  if (c.larger.empty()) return;
  // Refused at the reader's bound, whatever the document would expand to:
  // the attack made larger costs about the same processor time.
  const fs::path larger = home_.file("larger.yaml");
  std::ofstream(larger, std::ios::binary) << c.larger;
  const auto [largerResult, largerSeconds] = imitate(larger, home_.path());
  EXPECT_EQ(largerResult.exitCode, 1) << largerResult.err;
  // Each the least of three runs, so that one slowed by other work does not decide.
  const double least = std::min(seconds, vaxo::testing::leastOf(2, [&] { return imitate(file, home_.path()).second; }));
  const double largerLeast =
      std::min(largerSeconds, vaxo::testing::leastOf(2, [&] { return imitate(larger, home_.path()).second; }));
  EXPECT_LT(largerLeast, 2.0 * least + 0.05) << largerLeast << " s, " << least << " s before it grew";
}

INSTANTIATE_TEST_SUITE_P(
    Files, RobotConfigLauncherTest,
    ::testing::Values(
        // 16 anchors of 990 levels each, 32 KB of text: 15,841 levels once expanded.
        HostileFile{"DeepAliases", deepAliasChain(16, 990), "YAML document nested deeper than 1000 levels\n  in @\n",
                    deepAliasChain(32, 990)},
        // One 1,000-byte scalar used 810,000 times from 1.5 KB of text.
        HostileFile{"WideAliases", wideAliasTree(1'000, 30, 4),
                    "YAML document too large: more than 67108864 bytes of text\n  in @\n", wideAliasTree(1'000, 30, 5)},
        HostileFile{"NotANumber", "version: 1.1\nnames: a\nfeedback_frequency: abc\n",
                    "For input string: \"abc\"\n  in @, key 'feedback_frequency'\n", ""},
        HostileFile{"NamesAsAMap", "version: 1.1\nnames: {a: 1}\n", "Expected string or list of strings\n  in @, key 'names'\n", ""},
        HostileFile{"BadSyntax", "version: 1.1\nnames: [a\n",
                    "Invalid YAML at line 3, column 1: while parsing a flow sequence, did not find expected ',' or ']'\n  in @\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vaxo::core::io::yaml
