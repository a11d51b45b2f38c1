// Recording a run's inputs (RunInputs::add), as `log convert -i ... -i ...`
// records each one before it checks their outputs: 12,500 to 200,000 inputs
// of distinct names, none of which exists, and the same regular file added
// that many times (one more entry of the record each time). Both should
// grow with the count alone: the time per input stays flat.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/util/run_inputs.hpp"
#include "support/temp_files.hpp"

namespace {

using vaxo::core::util::RunInputs;

void BM_RecordNames(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::filesystem::path> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) names.emplace_back("a/" + std::to_string(i));
  for (auto _ : state) {
    RunInputs inputs;
    for (const std::filesystem::path& name : names) inputs.add(name);
    benchmark::DoNotOptimize(&inputs);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecordNames)->RangeMultiplier(4)->Range(12'500, 200'000)->Unit(benchmark::kMillisecond);

void BM_RecordOneFileAgain(benchmark::State& state) {
  static const std::filesystem::path file = [] {
    std::filesystem::path path = vaxo::bench::tempFilePath("run-inputs", ".vaxolog");
    std::ofstream(path) << "log";
    vaxo::bench::removeAtExit(path);
    return path;
  }();
  for (auto _ : state) {
    RunInputs inputs;
    for (std::int64_t i = 0; i < state.range(0); ++i) inputs.add(file);
    benchmark::DoNotOptimize(&inputs);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecordOneFileAgain)->RangeMultiplier(4)->Range(12'500, 200'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
