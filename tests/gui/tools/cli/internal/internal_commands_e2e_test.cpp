// The internal commands as a user meets them: the built launcher runs each
// scenario of internal_e2e.py, whose fake modules and checks are Python's
// own (python3-protobuf, jq). Every scenario runs in a network namespace
// made for it (unshare -rn, lo up), so the modules can take the fixed port
// 16665 of `-ip` on 127.0.0.1 without meeting another test or the machine's
// network. The tests skip where namespaces cannot be made.
#include <gtest/gtest.h>

#include <string>

#include "private_network.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runInPrivateNetwork;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/internal_e2e.py";

class InternalCommandsE2eTest : public vaxo::testing::PrivateNetworkTest<const char*> {};

TEST_P(InternalCommandsE2eTest, PythonFindsWhatTheCommandDid) {
  const TempDirectory work;
  const ProcessResult result = runInPrivateNetwork(
      {"/usr/bin/python3", kScript, kVaxo, GetParam(), work.path().string()}, std::chrono::seconds(120));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, InternalCommandsE2eTest,
                         ::testing::Values("send-decodes", "send-refusals", "send-dry-run", "send-unanswered",
                                           "send-config-errors", "send-verdicts", "poll-fbk", "poll-info",
                                           "poll-errorlog", "poll-errorlog-escapes", "poll-refusals",
                                           "poll-infinite-rate", "readlog", "readlog-failures",
                                           "readlog-cut-and-shrinking", "readlog-streamed-shrinking",
                                           "completion-bash", "completion-zsh"),
                         vaxo::testing::scenarioTestName);

// A selection by name broadcasts its lookup, so this scenario runs behind
// the veth pair of scripts/private-network, `vaxo imitation` serving J1 in
// the peer namespace.
TEST(InternalPollLookupE2eTest, TheLookupsLinesLeaveStandardOutputToTheReplies) {
  const std::string privateNetwork = std::string(VAXO_SCRIPTS) + "/private-network";
  if (vaxo::testing::runProcess({privateNetwork, "true"}).exitCode == 3) GTEST_SKIP() << "no private network namespace here";
  const TempDirectory work;
  const ProcessResult result = vaxo::testing::runProcess(
      {privateNetwork, std::string(VAXO_SCRIPTS) + "/with-imitation", kVaxo, "J1", "Arm", "/usr/bin/python3", kScript,
       kVaxo, "poll-lookup", work.path().string()},
      {}, std::chrono::seconds(120));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

}  // namespace
