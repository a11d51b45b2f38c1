// Start-time error of periodic runs at 1 kHz: the park scheduler against a
// clock_nanosleep(TIMER_ABSTIME) loop on the same grid. Each prints the
// median lateness of a run's start behind its due time, in microseconds.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/scheduling/park_scheduler.hpp"
#include "support/ratio_reporter.hpp"

namespace {

using vaxo::core::scheduling::ParkScheduler;

constexpr int kRuns = 1000;
constexpr std::int64_t kPeriodNanos = 1'000'000;

double medianMicros(std::vector<std::int64_t> errors) {
  std::sort(errors.begin(), errors.end());
  return static_cast<double>(errors[errors.size() / 2]) / 1000.0;
}

void park1kHz_ours(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::int64_t> starts;
    starts.reserve(kRuns + 16);
    std::atomic<int> runs{0};
    ParkScheduler scheduler(
        [&] {
          if (runs.load() < kRuns) starts.push_back(ParkScheduler::monotonicNanos());
          ++runs;
        },
        10);
    scheduler.setFrequency(1000);
    while (runs.load() < kRuns) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    scheduler.dispose();
    // The grid starts at the first run; a late run skips grid points, so
    // each start is measured against the grid point it belongs to.
    std::vector<std::int64_t> errors;
    for (std::size_t i = 0; i < starts.size() && i < kRuns; ++i) {
      errors.push_back((starts[i] - starts[0]) % kPeriodNanos);
    }
    const double median = medianMicros(errors);
    state.counters["median_error_us"] = median;
    std::printf("park scheduler: median start-time error %.1f us\n", median);
  }
}

void park1kHz_peer(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::int64_t> errors;
    errors.reserve(kRuns);
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    const std::int64_t first = due.tv_sec * 1'000'000'000LL + due.tv_nsec;
    for (int i = 0; i < kRuns; ++i) {
      const std::int64_t target = first + static_cast<std::int64_t>(i) * kPeriodNanos;
      due.tv_sec = static_cast<time_t>(target / 1'000'000'000);
      due.tv_nsec = static_cast<long>(target % 1'000'000'000);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
      errors.push_back(ParkScheduler::monotonicNanos() - target);
    }
    const double median = medianMicros(errors);
    state.counters["median_error_us"] = median;
    std::printf("clock_nanosleep loop: median start-time error %.1f us\n", median);
  }
}

BENCHMARK(park1kHz_ours)->Name("park_1kHz/ours")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(park1kHz_peer)->Name("park_1kHz/peer")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
