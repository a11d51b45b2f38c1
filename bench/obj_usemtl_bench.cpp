// The OBJ importer on one group with many material changes: every change
// closes a mesh named after the group, "g", "g (2)", "g (3)" and so on.
// Before the names were found from the group's last number on, each new
// mesh tried every earlier suffix, and 40,000 changes took minutes. The
// growth table printed first gives the time of each size and its ratio to
// the size before (about 2 for twice the changes when the cost is linear);
// the cases time the import of each size.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "importers/obj_importer.hpp"
#include "support/temp_files.hpp"

namespace {

const std::filesystem::path& objOf(int switches) {
  static std::map<int, std::filesystem::path> files;
  auto [it, added] = files.try_emplace(switches);
  if (added) {
    it->second = vaxo::bench::tempFilePath("usemtl-bench", "-" + std::to_string(switches) + ".obj");
    vaxo::bench::removeAtExit(it->second);
    std::ofstream out(it->second);
    out << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < switches; ++i) out << "usemtl m" << i % 2 << "\nf 1 2 3\n";
  }
  return it->second;
}

void importSwitches(benchmark::State& state) {
  const std::filesystem::path& file = objOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const vaxo::importers::Model3D model = vaxo::importers::ObjImporter::load(file);
    benchmark::DoNotOptimize(model.meshViews().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(importSwitches)->Name("obj_usemtl_switches")->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void printGrowth() {
  using Clock = std::chrono::steady_clock;
  double previous = 0;
  for (const int switches : {10000, 20000, 40000}) {
    const std::filesystem::path& file = objOf(switches);
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      const auto start = Clock::now();
      benchmark::DoNotOptimize(vaxo::importers::ObjImporter::load(file).meshViews().size());
      best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (previous > 0) {
      std::printf("usemtl switches %6d: %8.1f ms, x%.2f for x2 switches\n", switches, best, best / previous);
    } else {
      std::printf("usemtl switches %6d: %8.1f ms\n", switches, best);
    }
    previous = best;
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  printGrowth();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
