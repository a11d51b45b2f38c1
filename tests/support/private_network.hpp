#pragma once
// Tests that run a program in a network namespace of its own (unshare -rn,
// loopback up), where fixed ports on 127.0.0.1 are the test's alone and
// nothing reaches the machine's network. A fixture derived from
// PrivateNetworkTest skips where namespaces cannot be made.
//
//   class MyE2eTest : public vaxo::testing::PrivateNetworkTest<const char*> {};
//   runInPrivateNetwork({"/usr/bin/python3", script, GetParam()},
//   std::chrono::seconds(60));

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "subprocess.hpp"

namespace vaxo::testing {

inline ProcessResult runInPrivateNetwork(std::vector<std::string> argv, std::chrono::milliseconds timeout) {
  argv.insert(argv.begin(),
              {"/usr/bin/unshare", "-rn", "/bin/sh", "-c", "/usr/sbin/ip link set lo up && exec \"$0\" \"$@\""});
  return runProcess(argv, {}, timeout);
}

template <typename Param>
class PrivateNetworkTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    const ProcessResult probe = runInPrivateNetwork({"/bin/true"}, std::chrono::seconds(30));
    if (probe.exitCode != 0) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  }
};

// A scenario word as a test name: dashes become underscores.
inline std::string scenarioTestName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

}  // namespace vaxo::testing
