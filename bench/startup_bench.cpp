// `vaxo --version` as a whole process against the floor: a C program that
// only loads an empty shared library. Both run as child processes in the
// same run; the ratio is printed at the end. The time is the wall-clock
// time of the child: this process only waits, so its own CPU time would
// say nothing about how long a start takes (and would stretch the run).
#include "support/child_process.hpp"
#include "support/ratio_reporter.hpp"

namespace {

using vaxo::bench::runChild;

void BM_startup_ours(benchmark::State& state) { runChild(state, {VAXO_BINARY, "--version"}); }
void BM_startup_peer(benchmark::State& state) { runChild(state, {FLOOR_BINARY, EMPTY_LIBRARY}); }

}  // namespace

BENCHMARK(BM_startup_ours)->Name("startup/ours")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_startup_peer)->Name("startup/peer")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
