// `vaxo kinml from-urdf` as a user meets it: the built launcher runs each
// scenario of kinml_from_urdf_e2e.py, which writes its URDF inputs, has
// check_urdf confirm the valid ones, and checks every written kinml file
// with xmllint and lxml alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sanitized.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/kinml_from_urdf_e2e.py";

class KinmlFromUrdfE2eTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KinmlFromUrdfE2eTest, PythonFindsWhatTheUrdfSays) {
  const TempDirectory work;
  // Sanitizers keep freed memory and run slower: the bounds of memory and
  // time hold for plain builds only.
  const std::vector<std::string> env = {std::string("VAXO_E2E_SANITIZED=") + (vaxo::testing::kSanitized ? "1" : "0")};
  const ProcessResult result = runProcess({"/usr/bin/python3", kScript, kVaxo, GetParam(), work.path().string()}, env,
                                          std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, KinmlFromUrdfE2eTest,
                         ::testing::Values("safety", "example", "rich", "mesh-rewrite", "output-paths", "refusals", "chain", "inputs", "trees",
                                           "angles-axes", "same-file", "memory"));

}  // namespace
