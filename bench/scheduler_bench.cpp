// Start-time error of periodic runs at 1 kHz: the park scheduler against a
// clock_nanosleep(TIMER_ABSTIME) loop, the floor of what a thread that
// sleeps until a due time can reach. The figure of each side is the median
// lateness of a run's start behind its due time, in microseconds (lower is
// better), not the run's duration, which is the period on both sides.
//
// Both sides are measured against their true due grid: t0 + k * period, t0
// the loop's first clock reading (the park scheduler's is recorded through
// the clock its wait task reads), and after a start s the next due time is
// the first grid point more than 50 us after s (the park scheduler's
// catch-up rule, which the peer loop follows too), so a late start counts
// in full instead of modulo the period. Both threads run with a timer slack of kSlackNanos
// (the kernel's default of 50 us would put every wake-up up to 50 us late
// on either side) and at nice 0; both are read back and printed.

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/ipc/current_thread.hpp"
#include "core/scheduling/park_scheduler.hpp"
#include "support/priority.hpp"
#include "support/ratio_reporter.hpp"

namespace {

using vaxo::core::scheduling::ParkScheduler;

constexpr int kRuns = 1000;
constexpr std::int64_t kPeriodNanos = 1'000'000;
constexpr unsigned long kSlackNanos = 1'000;

void setSlack() { (void)::prctl(PR_SET_TIMERSLACK, kSlackNanos, 0, 0, 0); }
double slackMicros() { return static_cast<double>(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) / 1000.0; }

// The due time that follows a start at `start`, from the previous due time.
std::int64_t nextDue(std::int64_t due, std::int64_t start) {
  do {
    due += kPeriodNanos;
  } while (due - start <= ParkScheduler::WaitTask::kCatchUpMarginNanos);
  return due;
}

// How late each start came behind its due time on the grid from t0.
std::vector<std::int64_t> lateness(std::int64_t t0, const std::vector<std::int64_t>& starts) {
  std::vector<std::int64_t> errors;
  std::int64_t due = t0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (i > 0) due = nextDue(due, starts[i - 1]);
    errors.push_back(starts[i] - due);
  }
  return errors;
}

// The first clock reading of the wait task running now: its t0.
std::atomic<std::int64_t> firstReading{0};

std::int64_t recordingClock() {
  const std::int64_t now = ParkScheduler::monotonicNanos();
  if (firstReading.load(std::memory_order_relaxed) == 0) firstReading.store(now, std::memory_order_relaxed);
  return now;
}

// The park scheduler as it is, its wait tasks reading the recording clock.
class GridParkScheduler final : public ParkScheduler {
 public:
  using ParkScheduler::ParkScheduler;

 protected:
  std::shared_ptr<WaitTask> newWaitTask(std::int64_t periodNanos) override {
    return std::make_shared<WaitTask>(task(), periodNanos, debugFlag(), &recordingClock);
  }
};

void report(benchmark::State& state, std::vector<std::int64_t> errors, double slack, const char* who) {
  std::sort(errors.begin(), errors.end());
  const auto at = [&](double q) {
    return static_cast<double>(errors[static_cast<std::size_t>(q * static_cast<double>(errors.size() - 1))]) / 1000.0;
  };
  state.counters["figure_us"] = at(0.5);
  state.counters["p90_us"] = at(0.9);
  state.counters["slack_us"] = slack;
  std::printf("%s: start-time error median %.1f us, 90th percentile %.1f us, timer slack %.1f us\n", who, at(0.5),
              at(0.9), slack);
}

void park1kHz_ours(benchmark::State& state) {
  setSlack();
  for (auto _ : state) {
    std::vector<std::int64_t> starts;
    starts.reserve(kRuns + 16);
    std::atomic<int> runs{0};
    std::atomic<double> slack{0};
    firstReading.store(0);
    GridParkScheduler scheduler(
        [&] {
          const int run = runs.load();
          if (run == 0) {
            // The worker may predate this thread's setting.
            setSlack();
            slack.store(slackMicros());
          }
          if (run < kRuns) starts.push_back(ParkScheduler::monotonicNanos());
          runs.store(run + 1);
        },
        vaxo::core::ipc::CurrentThread::kNormPriority);
    scheduler.setFrequency(1000);
    while (runs.load() < kRuns) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    vaxo::bench::reportNice(state);
    scheduler.dispose();
    report(state, lateness(firstReading.load(), starts), slack.load(), "park scheduler");
  }
}

void park1kHz_peer(benchmark::State& state) {
  setSlack();
  for (auto _ : state) {
    std::vector<std::int64_t> starts;
    starts.reserve(kRuns);
    const std::int64_t t0 = ParkScheduler::monotonicNanos();
    std::int64_t due = t0;
    for (int i = 0; i < kRuns; ++i) {
      timespec wake{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
      }
      const std::int64_t start = ParkScheduler::monotonicNanos();
      starts.push_back(start);
      due = nextDue(due, start);
    }
    vaxo::bench::reportNice(state);
    report(state, lateness(t0, starts), slackMicros(), "clock_nanosleep loop");
  }
}

BENCHMARK(park1kHz_ours)->Name("park_1kHz/ours")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(park1kHz_peer)->Name("park_1kHz/peer")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
