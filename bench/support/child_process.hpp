#pragma once
// Whole commands as benchmarks: each iteration spawns argv with its standard
// output on /dev/null and waits for it; a spawn that fails or a child that
// does not exit 0 ends the benchmark with an error. The time is the child's
// wall-clock time, this process only waits. usageOfChild runs argv once
// and gives what the kernel counted for it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vaxo::bench {

inline void runChild(benchmark::State& state, std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("child failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

// The resources of one run of argv, its standard output on /dev/null; none
// when it did not exit 0. A fork of its own, not posix_spawn: a child that
// shared this process's memory until its exec would count this process's
// peak as its own.
inline std::optional<rusage> usageOfChild(std::vector<std::string> argv) {
  std::fflush(stdout);  // or the child writes out this process's pending lines too
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (pid < 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return usage;
}

}  // namespace vaxo::bench
