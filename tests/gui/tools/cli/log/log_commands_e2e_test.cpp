// The log commands as a user meets them: the built launcher runs each
// scenario of log_commands_e2e.py, which writes its logs with the
// independent Python writer and checks every output with Python alone. The
// full-disk scenario runs in a mount namespace of its own with a 64 KiB
// tmpfs as the output folder.

#include <gtest/gtest.h>

#include <string>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/log_commands_e2e.py";

ProcessResult runScenario(const std::string& scenario, const TempDirectory& work) {
  return runProcess({"/usr/bin/python3", kScript, kVaxo, scenario, work.path().string()}, {},
                    std::chrono::seconds(240));
}

class LogCommandsE2eTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LogCommandsE2eTest, PythonFindsWhatTheLogSays) {
  const TempDirectory work;
  const ProcessResult result = runScenario(GetParam(), work);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LogCommandsE2eTest,
                         ::testing::Values("convert-simple", "convert-full", "convert-refusals", "kill", "reorder",
                                           "slice", "header", "clashes", "empty-output", "not-a-log", "stray-tail", "leftovers",
                                           "messages", "failure-words", "rewritten-in-place", "mat-address-ladder",
                                           "inputs-kept", "outputs-over-inputs", "not-files", "signals", "long-names",
                                           "many-logs", "many-inputs", "cut-while-read", "grown-while-read"));

TEST(LogCommandsE2eDiskTest, AFullDiskFailsTheCommandAndKeepsTheEarlierOutput) {
  const TempDirectory work;
  std::filesystem::create_directories(work.file("disk"));
  const std::string inner = "mount -t tmpfs -o size=64k tmpfs \"$1/disk\" && exec /usr/bin/python3 \"$2\" \"$3\" full-disk \"$1\"";
  const ProcessResult result = runProcess(
      {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", inner, "sh", work.path().string(), kScript, kVaxo}, {},
      std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

}  // namespace
