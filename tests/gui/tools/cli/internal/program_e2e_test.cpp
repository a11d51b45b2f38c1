// `vaxo internal program` through the launcher against the simulated
// bootloader of program_e2e.py, one case of its table per test, each in a
// network namespace made for it (unshare -rn, lo up), where the fixed ports
// 16663 and 16671 on 127.0.0.1 are the test's alone. The tests skip where
// namespaces cannot be made.
#include <gtest/gtest.h>

#include <string>

#include "private_network.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runInPrivateNetwork;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/program_e2e.py";

class ProgramCliE2eTest : public vaxo::testing::PrivateNetworkTest<const char*> {};

TEST_P(ProgramCliE2eTest, TheSimulatedBootloaderSeesWhatTheCaseExpects) {
  const TempDirectory work;
  const ProcessResult result = runInPrivateNetwork(
      {"/usr/bin/python3", kScript, kVaxo, GetParam(), work.path().string()}, std::chrono::seconds(90));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCliE2eTest,
                         ::testing::Values("up", "reboot", "refused", "error", "out-of-range", "status-3", "status-77",
                                           "error-escapes", "no-status",
                                           "silence", "format-late", "close-mid-image", "close-mid-frame", "length-1600",
                                           "sequence-mismatch", "size-0", "size-1", "size-256", "size-257",
                                           "size-1MiB", "rewritten", "grown", "replaced", "left-alone"),
                         vaxo::testing::scenarioTestName);

}  // namespace
