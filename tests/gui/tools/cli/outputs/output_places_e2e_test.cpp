// What stands at an output name, for every writing command, as a user meets
// it: the built launcher runs each scenario of output_places_e2e.py. The
// device scenario runs as root in a mount namespace of its own (no user
// namespace: devices can't be made in one), whose /dev is a fresh tmpfs, so
// the machine's own /dev is never touched.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/output_places_e2e.py";

std::vector<std::string> scenario(const std::string& name, const TempDirectory& work) {
  return {"/usr/bin/python3", kScript, VAXO_BINARY, VAXO_NO_FLOCK, VAXO_EXAMPLES, name, work.path().string()};
}

class OutputPlacesE2eTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OutputPlacesE2eTest, EveryWriterDoesWhatAnInPlaceWriteWould) {
  const TempDirectory work;
  const ProcessResult result = runProcess(scenario(GetParam(), work), {}, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, OutputPlacesE2eTest,
                         ::testing::Values("kinds", "descriptors", "signals", "no-locks"));

TEST(OutputPlacesDeviceTest, ADeviceIsWrittenIntoAndABlockDeviceRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "devices are made by root only";
  const TempDirectory work;
  std::string command = "mount -t tmpfs -o mode=755 tmpfs /dev && exec";
  for (const std::string& word : scenario("devices", work)) command += " '" + word + "'";
  const ProcessResult result =
      runProcess({"/usr/bin/unshare", "-m", "/bin/sh", "-c", command}, {}, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

}  // namespace
