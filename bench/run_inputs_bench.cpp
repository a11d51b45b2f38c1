// Recording a run's inputs (RunInputs::add), as `log convert -i ... -i ...`
// records each one before it checks their outputs: 12,500 to 200,000 inputs
// of distinct names, none of which exists, and the same regular file added
// that many times (one more entry of the record each time). Then checking
// that many outputs against them (RunInputs::contains), beside the inputs
// or in folders of their own, none of which holds an input. All should grow
// with the count alone: the time per input or output stays flat.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_files.hpp"
#include "util/run_inputs.hpp"

namespace {

using vaxo::util::RunInputs;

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

// Outputs named as a command names them, in the inputs' folder ("a/") or
// each in a folder no input is in ("b/<i>/").
void checkOutputs(benchmark::State& state, const char* folder, bool ownFolder) {
  const auto count = static_cast<std::size_t>(state.range(0));
  RunInputs inputs;
  std::vector<std::filesystem::path> outputs;
  outputs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    inputs.add("a/" + std::to_string(i));
    const std::string name = std::to_string(i) + ".csv";
    outputs.emplace_back(std::string(folder) + (ownFolder ? std::to_string(i) + "/" : "") + name);
  }
  for (auto _ : state) {
    std::size_t found = 0;
    for (const std::filesystem::path& output : outputs) if (inputs.contains(output)) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ContainsBesideTheInputs(benchmark::State& state) { checkOutputs(state, "a/", false); }
BENCHMARK(BM_ContainsBesideTheInputs)->RangeMultiplier(4)->Range(12'500, 200'000)->Unit(benchmark::kMillisecond);

void BM_ContainsInOtherFolders(benchmark::State& state) { checkOutputs(state, "b/", true); }
BENCHMARK(BM_ContainsInOtherFolders)->RangeMultiplier(4)->Range(12'500, 200'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
