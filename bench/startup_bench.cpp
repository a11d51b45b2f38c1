// `vaxo --version` as a whole process against the floor: a C program that
// only loads an empty shared library. Both run as child processes in the
// same run; the ratio is printed at the end. The time is the wall-clock
// time of the child: this process only waits, so its own CPU time would
// say nothing about how long a start takes (and would stretch the run).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "support/ratio_reporter.hpp"

extern char** environ;

namespace {

void runChild(benchmark::State& state, std::vector<std::string> argv) {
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

void BM_startup_ours(benchmark::State& state) { runChild(state, {VAXO_BINARY, "--version"}); }
void BM_startup_peer(benchmark::State& state) { runChild(state, {FLOOR_BINARY, EMPTY_LIBRARY}); }

}  // namespace

BENCHMARK(BM_startup_ours)->Name("startup/ours")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_startup_peer)->Name("startup/peer")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
