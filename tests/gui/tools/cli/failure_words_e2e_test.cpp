// Every failure of the commands that read files in words that name the
// file: the built launcher and the gateway programs run each scenario of
// failure_words_e2e.py over a generated set of bad inputs, in a network
// namespace of its own (lo up), so that nothing the commands send leaves it.

#include <gtest/gtest.h>

#include <string>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/failure_words_e2e.py";

class FailureWordsE2eTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FailureWordsE2eTest, NoLineNamesNothing) {
  const ProcessResult probe = runProcess({"/usr/bin/unshare", "-rn", "/bin/true"});
  if (probe.exitCode != 0) GTEST_SKIP() << "no user namespaces here";
  const TempDirectory work;
  const std::string inner = "ip link set lo up && exec /usr/bin/python3 \"$@\"";
  const ProcessResult result =
      runProcess({"/usr/bin/unshare", "-rn", "/bin/sh", "-c", inner, "sh", kScript, VAXO_BINARY, VAXO_GATEWAY,
                  VAXO_GATEWAY_CLIENT, VAXO_EXAMPLES, GetParam(), work.path().string()},
                 {}, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FailureWordsE2eTest,
                         ::testing::Values("device-send", "from-urdf", "compile-mesh", "imitation", "program",
                                           "gateway"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
