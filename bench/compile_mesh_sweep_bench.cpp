// `vaxo kinml compile-mesh` over a folder of trivial models (one triangle
// each), run through the launcher: the CPU time of the command, user and
// system, per model, for 5,000 models ("ours") against 500 ("peer"). Each
// output's folder is swept for leftovers once per run, not once per output,
// so a model costs the same in either folder: the two figures lie within
// 1.5x of each other. The folders live in VAXO_BENCH_DIR (default /dev/shm,
// so storage speed is left out).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/ratio_reporter.hpp"

namespace {

std::filesystem::path benchDir() {
  const char* dir = std::getenv("VAXO_BENCH_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path("/dev/shm");
}

// The folders made, removed at exit.
std::vector<std::filesystem::path>& folders() {
  static std::vector<std::filesystem::path> made;
  static const bool registered = std::atexit([] {
    for (const std::filesystem::path& folder : folders()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }) == 0;
  static_cast<void>(registered);
  return made;
}

// A folder of `models` OBJ files of one triangle each, made once per count.
const std::filesystem::path& modelFolder(int models) {
  static std::map<int, std::filesystem::path> byCount;
  auto [entry, added] = byCount.try_emplace(models);
  if (added) {
    entry->second = benchDir() / ("vaxo-compile-mesh-" + std::to_string(::getpid()) + "-" + std::to_string(models));
    std::filesystem::create_directories(entry->second);
    folders().push_back(entry->second);
    for (int i = 0; i < models; ++i) {
      std::ofstream(entry->second / ("m" + std::to_string(i) + ".obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
  }
  return entry->second;
}

// The CPU seconds, user and system, of one run of the launcher; -1 when it fails.
double cpuSecondsOf(const std::vector<std::string>& arguments) {
  const std::optional<rusage> usage = vaxo::bench::usageOfChild(arguments);
  if (!usage) return -1;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(usage->ru_utime) + seconds(usage->ru_stime);
}

void compileMesh(benchmark::State& state) {
  const int models = static_cast<int>(state.range(0));
  const std::filesystem::path& folder = modelFolder(models);
  double cpu = 0;
  for (auto _ : state) {
    const double seconds = cpuSecondsOf({VAXO_BINARY, "kinml", "compile-mesh", folder.string()});
    if (seconds < 0) {
      state.SkipWithError("compile-mesh failed");
      return;
    }
    cpu += seconds;
  }
  state.counters["figure_us_per_model"] = 1e6 * cpu / static_cast<double>(state.iterations()) / models;
}

BENCHMARK(compileMesh)->Name("compile_mesh_sweep/ours")->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(compileMesh)->Name("compile_mesh_sweep/peer")->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
