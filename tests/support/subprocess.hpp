#pragma once
// Runs a program as a child process with given arguments and environment
// additions, collecting its standard output, standard error and exit code.
// Test support only.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vaxo::testing {

// A child just started, its standard output and error each on a pipe of
// its own. The caller owns both read ends and reaps the child.
struct SpawnedProcess {
  pid_t pid = -1;
  int out = -1;  // read end of the child's standard output
  int err = -1;  // read end of the child's standard error
};

// argv as a cross build's tests must start it: with the emulator in front
// when argv[0] is a program of the build's own machine, else unchanged.
// spawnWithPipes applies it to its argv[0]; a test that starts the build's
// program through another (setpriv, a shell) applies it to that part.
std::vector<std::string> underEmulator(const std::vector<std::string>& argv);

// argv[0] is the program path. extraEnv entries are "NAME=value" added to
// (or replacing in) this process's environment. No descriptor of the pipes
// is left open in the child beyond its 1 and 2. Throws std::runtime_error
// when the pipes or the child cannot be made, leaving nothing open.
SpawnedProcess spawnWithPipes(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv);

struct ProcessResult {
  int exitCode = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs the program as spawnWithPipes starts it, to its end; the child is
// killed after the timeout.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace vaxo::testing
