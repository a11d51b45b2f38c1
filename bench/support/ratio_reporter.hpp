#pragma once
// A console reporter that also prints, after the run, how each pair of
// benchmarks named "<case>/ours" and "<case>/peer" compares: the figure that
// says how our code compares with the reference implementation.
//
// On a shared machine one run of a case can be tens of percent off the next,
// and a side can be bimodal (most repetitions fast, some slow). Unless the
// command line says otherwise, every benchmark therefore runs kRepetitions
// times, all repetitions of all benchmarks in one random order, and the
// reporter prints for each case:
// - the ratio of the two fastest repetitions (the least disturbed ones);
// - the median of the paired ratios (repetition i of ours over repetition i
//   of the peer) and their spread, lowest to highest, so a side that is fast
//   only sometimes cannot hide behind its minimum;
// - the nice values the threads of each side ran at (support/priority.hpp),
//   or those of the process at the end for a benchmark that reports none.
// A benchmark whose figure is not its time (a timing error, say) sets a
// counter "figure_<unit>" (lower is better), and the reporter compares that
// instead and prints <unit> beside it.
//
// With VAXO_BENCH_TABLE set to a file name, each case is also appended to
// that file as one tab-separated row (see kTableColumns); bench/run gathers
// those rows into one table.
//
//   int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/priority.hpp"

namespace vaxo::bench {

inline constexpr const char* kTableColumns =
    "case\tunit\tours_min\tours_median\tpeer_min\tpeer_median\tratio_min\tratio_median\tspread_lo\tspread_hi\tnice_"
    "ours\tnice_peer\trepetitions";

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) failures_.push_back(run.benchmark_name() + ": " + run.error_message);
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
        Side& figure = cases_[name.substr(0, at)][side + 1];
        const auto custom = std::find_if(run.counters.begin(), run.counters.end(),
                                         [](const auto& counter) { return counter.first.starts_with("figure_"); });
        const bool isCustom = custom != run.counters.end();
        figure.unit = isCustom ? custom->first.substr(7) : benchmark::GetTimeUnitString(run.time_unit);
        const double value = isCustom ? custom->second.value : run.GetAdjustedRealTime();
        const auto index = static_cast<std::size_t>(std::max<std::int64_t>(run.repetition_index, 0));
        if (figure.values.size() <= index) figure.values.resize(index + 1, -1);
        figure.values[index] = value;
        const auto lo = run.counters.find("nice_lo");
        const auto hi = run.counters.find("nice_hi");
        if (lo != run.counters.end() && hi != run.counters.end()) {
          figure.niceLo = std::min(figure.niceLo, static_cast<int>(lo->second.value));
          figure.niceHi = std::max(figure.niceHi, static_cast<int>(hi->second.value));
        }
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const char* tablePath = std::getenv("VAXO_BENCH_TABLE");
    // A benchmark that starts no threads of its own runs on this one.
    const NiceRange main = threadNiceRange();
    const std::string fallbackNice = main.threads == 0 ? "?" : rangeText(main.lowest, main.highest);
    std::FILE* table = tablePath != nullptr && *tablePath != '\0' ? std::fopen(tablePath, "a") : nullptr;
    for (const auto& [name, sides] : cases_) {
      const auto ours = sides.find("ours");
      const auto peer = sides.find("peer");
      if (ours == sides.end() || peer == sides.end()) continue;
      const std::vector<double> o = valid(ours->second.values);
      const std::vector<double> p = valid(peer->second.values);
      if (o.empty() || p.empty()) continue;
      std::vector<double> paired;
      const auto& ov = ours->second.values;
      const auto& pv = peer->second.values;
      for (std::size_t i = 0; i < std::min(ov.size(), pv.size()); ++i) {
        if (ov[i] > 0 && pv[i] > 0) paired.push_back(ov[i] / pv[i]);
      }
      if (paired.empty()) continue;
      const double byMin = *std::min_element(o.begin(), o.end()) / *std::min_element(p.begin(), p.end());
      const double byMedian = median(paired);
      const auto [lo, hi] = std::minmax_element(paired.begin(), paired.end());
      const std::string oursNice = niceText(ours->second, fallbackNice);
      const std::string peerNice = niceText(peer->second, fallbackNice);
      const double oursSpread = ownSpread(o);
      const double peerSpread = ownSpread(p);
      std::printf(
          "ratio %-40s ours/peer = %.2fx by minimum, %.2fx by median (%s %.2fx; paired %.2f..%.2f over %zu; ours %.4g "
          "peer %.4g %s by median; own spread ours %.2fx peer %.2fx; nice ours %s peer %s)\n",
          name.c_str(), byMin, byMedian, byMedian <= 1.0 ? "faster" : "slower",
          byMedian <= 1.0 ? 1.0 / byMedian : byMedian, *lo, *hi, paired.size(), median(o), median(p),
          ours->second.unit.c_str(), oursSpread, peerSpread, oursNice.c_str(), peerNice.c_str());
      if (table != nullptr) {
        std::fprintf(table, "%s\t%s\t%.6g\t%.6g\t%.6g\t%.6g\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%s\t%s\t%zu\n",
                     name.c_str(), ours->second.unit.c_str(), *std::min_element(o.begin(), o.end()), median(o),
                     *std::min_element(p.begin(), p.end()), median(p), byMin, byMedian, *lo, *hi, oursSpread,
                     peerSpread, oursNice.c_str(), peerNice.c_str(), paired.size());
      }
    }
    if (table != nullptr) std::fclose(table);
    for (const std::string& failure : failures_) std::printf("failed %s\n", failure.c_str());
    std::fflush(stdout);
  }

  // Benchmarks that stopped with an error (a failed agreement check, no
  // reply): the run then ends with status 1.
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  struct Side {
    std::vector<double> values;  // by repetition index; -1 where none came
    std::string unit;
    int niceLo = 1000;
    int niceHi = -1000;
  };

  static std::vector<double> valid(const std::vector<double>& values) {
    std::vector<double> out;
    for (double v : values) {
      if (v > 0) out.push_back(v);
    }
    return out;
  }
  static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  // How far one side's repetitions lie apart: the slowest over the fastest.
  // Beside the paired spread it tells whose swing that spread is.
  static double ownSpread(const std::vector<double>& values) {
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return *hi / *lo;
  }
  static std::string rangeText(int lo, int hi) {
    return lo == hi ? std::to_string(lo) : std::to_string(lo) + ".." + std::to_string(hi);
  }
  static std::string niceText(const Side& side, const std::string& fallback) {
    return side.niceLo > side.niceHi ? fallback : rangeText(side.niceLo, side.niceHi);
  }

  std::map<std::string, std::map<std::string, Side>> cases_;
  std::vector<std::string> failures_;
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
  if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
  if (!given("--benchmark_min_time")) args.push_back(minTime.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failures().empty() ? 0 : 1;
}

}  // namespace vaxo::bench
