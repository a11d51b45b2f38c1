#pragma once
// A console reporter that also prints, after the run, the time ratio of each
// pair of benchmarks named "<case>/ours" and "<case>/peer": the figure that
// says how our code compares with the reference implementation.
//
//   int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace vaxo::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The side is the first path segment named "ours" or "peer"; Google
      // Benchmark may append segments such as "min_time:1.000" after it.
      const std::string name = run.benchmark_name();
      for (const char* side : {"/ours", "/peer"}) {
        const auto at = name.find(side);
        if (at == std::string::npos) continue;
        const auto end = at + 5;
        if (end != name.size() && name[end] != '/') continue;
        times_[name.substr(0, at)][side + 1] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, sides] : times_) {
      const auto ours = sides.find("ours");
      const auto peer = sides.find("peer");
      if (ours == sides.end() || peer == sides.end() || peer->second <= 0) continue;
      std::printf("ratio %-48s ours/peer = %.2fx\n", name.c_str(), ours->second / peer->second);
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

inline int runWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vaxo::bench
