// `log convert --format mat` as a user meets it: the built launcher runs
// each scenario of log_to_mat_e2e.py, which writes its logs with the
// independent Python writer and reads every MAT file with Python's zlib,
// scipy, Octave and matdump. The full-disk scenario runs in a mount
// namespace of its own with a 64 KiB tmpfs as the output folder.

#include <gtest/gtest.h>

#include <string>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/log_to_mat_e2e.py";

class LogToMatE2eTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LogToMatE2eTest, EveryPeerReadsWhatTheLogSays) {
  const TempDirectory work;
  const ProcessResult result =
      runProcess({"/usr/bin/python3", kScript, kVaxo, GetParam(), work.path().string()}, {}, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LogToMatE2eTest, ::testing::Values("views", "shapes", "encodings", "refusals", "interrupt",
                                                             "temporary-storage", "changed-while-read", "memory"));

TEST(LogToMatE2eDiskTest, AFullDiskFailsTheExportAndKeepsTheEarlierFile) {
  const TempDirectory work;
  std::filesystem::create_directories(work.file("disk"));
  const std::string inner =
      "mount -t tmpfs -o size=64k tmpfs \"$1/disk\" && exec /usr/bin/python3 \"$2\" \"$3\" full-disk \"$1\"";
  const ProcessResult result = runProcess(
      {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", inner, "sh", work.path().string(), kScript, kVaxo}, {},
      std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

}  // namespace
