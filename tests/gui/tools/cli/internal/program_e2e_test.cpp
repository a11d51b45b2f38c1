// `vaxo internal program` through the launcher against the simulated
// bootloader of program_e2e.py, one case of its table per test, each in a
// network namespace made for it (unshare -rn, lo up), where the fixed ports
// 16663 and 16671 on 127.0.0.1 are the test's alone. The tests skip where
// namespaces cannot be made.
#include <gtest/gtest.h>

#include <string>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/program_e2e.py";

ProcessResult inPrivateNetwork(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/usr/bin/unshare", "-rn", "/bin/sh", "-c",
                             "/usr/sbin/ip link set lo up && exec \"$0\" \"$@\""});
  return runProcess(argv, {}, std::chrono::seconds(90));
}

class ProgramCliE2eTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const ProcessResult probe = inPrivateNetwork({"/bin/true"});
    if (probe.exitCode != 0) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  }
};

TEST_P(ProgramCliE2eTest, TheSimulatedBootloaderSeesWhatTheCaseExpects) {
  const TempDirectory work;
  const ProcessResult result = inPrivateNetwork({"/usr/bin/python3", kScript, kVaxo, GetParam(), work.path().string()});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCliE2eTest,
                         ::testing::Values("up", "reboot", "refused", "error", "out-of-range", "status-3", "no-status",
                                           "silence", "close-mid-image", "close-mid-frame", "length-1600",
                                           "sequence-mismatch", "size-0", "size-1", "size-256", "size-257",
                                           "size-1MiB"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
