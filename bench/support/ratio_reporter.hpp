#pragma once
// A console reporter that also prints, after the run, the time ratio of each
// pair of benchmarks named "<case>/ours" and "<case>/peer": the figure that
// says how our code compares with the reference implementation.
//
// On a shared machine one run of a case can be tens of percent off the next,
// and a run of ours and the run of the peer after it may see different
// loads. Unless the command line says otherwise, every benchmark therefore
// runs kRepetitions times for kMinTime seconds each, all repetitions of all
// benchmarks in one random order, and each side's figure is its fastest
// repetition: the one least disturbed by the rest of the machine.
//
//   int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The side is the first path segment named "ours" or "peer"; Google
      // Benchmark may append segments such as "min_time:1.000" or
      // "repeats:9" after it.
      const std::string name = run.benchmark_name();
      for (const char* side : {"/ours", "/peer"}) {
        const auto at = name.find(side);
        if (at == std::string::npos) continue;
        const auto end = at + 5;
        if (end != name.size() && name[end] != '/') continue;
        Side& figure = times_[name.substr(0, at)][side + 1];
        const double time = run.GetAdjustedRealTime();
        figure.fastest = figure.runs == 0 ? time : std::min(figure.fastest, time);
        ++figure.runs;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, sides] : times_) {
      const auto ours = sides.find("ours");
      const auto peer = sides.find("peer");
      if (ours == sides.end() || peer == sides.end() || peer->second.fastest <= 0 || ours->second.fastest <= 0) {
        continue;
      }
      const double ratio = ours->second.fastest / peer->second.fastest;
      std::printf("ratio %-48s ours/peer = %.2fx (ours %s %.2fx, fastest of %d and %d runs)\n", name.c_str(), ratio,
                  ratio <= 1.0 ? "faster" : "slower", ratio <= 1.0 ? 1.0 / ratio : ratio, ours->second.runs,
                  peer->second.runs);
    }
    std::fflush(stdout);
  }

 private:
  struct Side {
    double fastest = 0;
    int runs = 0;
  };
  std::map<std::string, std::map<std::string, Side>> times_;
};

inline constexpr int kRepetitions = 9;
inline constexpr double kMinTime = 0.1;

inline int runWithRatios(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const auto given = [&](std::string_view flag) {
    return std::any_of(args.begin() + 1, args.end(), [&](const char* arg) { return std::string_view(arg).starts_with(flag); });
  };
  static std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
  static std::string interleaving = "--benchmark_enable_random_interleaving=true";
  static std::string minTime = "--benchmark_min_time=" + std::to_string(kMinTime);
  if (!given("--benchmark_repetitions")) {
    args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
    if (!given("--benchmark_min_time")) args.push_back(minTime.data());
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vaxo::bench
