// What reaches an output is the output alone, the name can't be swapped
// under the writer, no moment of a run leaves a temporary behind, outputs
// are compared by where they lead, and the temporaries serve under any
// umask: the built launcher runs each scenario of output_rules_e2e.py.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/output_rules_e2e.py";

class OutputRulesE2eTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OutputRulesE2eTest, TheOutputHoldsItsDataAloneAndNothingIsLeft) {
  const TempDirectory work;
  const ProcessResult result =
      runProcess({"/usr/bin/python3", kScript, VAXO_BINARY, VAXO_NO_FLOCK, VAXO_EXAMPLES, GetParam(),
                  work.path().string()},
                 {}, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, OutputRulesE2eTest,
                         ::testing::Values("stdout", "swap", "descriptors", "signal-at-lock", "foreign-lock", "setid",
                                           "injected", "dot-names", "shared-target", "reused-inode", "umask",
                                           "umask-large-mat", "killed-mat", "lexical-stdout"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// Standard output and the output on /dev/null: in a mount namespace of
// its own, on a scratch /dev, so that no test writes the machine's devices.
TEST(OutputRulesDeviceTest, DevNullAsStandardOutputLeavesTheLinesOnIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "devices are made by root only";
  const TempDirectory work;
  std::string command = "mount -t tmpfs -o mode=755 tmpfs /dev && exec";
  for (const std::string& word : {std::string("/usr/bin/python3"), kScript, std::string(VAXO_BINARY),
                                 std::string(VAXO_NO_FLOCK), std::string(VAXO_EXAMPLES), std::string("dev-null"),
                                 work.path().string()}) {
    command += " '" + word + "'";
  }
  const ProcessResult result =
      runProcess({"/usr/bin/unshare", "-m", "/bin/sh", "-c", command}, {}, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

}  // namespace
