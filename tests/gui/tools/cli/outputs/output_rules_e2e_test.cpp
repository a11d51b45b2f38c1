// What reaches an output is the output alone, the name can't be swapped
// under the writer, no moment of a run leaves a temporary behind, outputs
// are compared by where they lead, and the temporaries serve under any
// umask: the built launcher runs each scenario of output_rules_e2e.py.

#include <gtest/gtest.h>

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
                                           "umask-large-mat", "killed-mat", "dev-null", "lexical-stdout"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
