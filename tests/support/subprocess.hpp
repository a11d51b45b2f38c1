#pragma once
// Runs a program as a child process with given arguments and environment
// additions, collecting its standard output, standard error and exit code.
// Test support only.

#include <chrono>
#include <string>
#include <vector>

namespace vaxo::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// argv[0] is the program path. extraEnv entries are "NAME=value" added to
// (or replacing in) this process's environment. The child is killed after
// the timeout.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace vaxo::testing
