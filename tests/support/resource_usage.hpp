#pragma once
// What work cost, by getrusage: a test of a cost compares these between runs
// in one test, or counts them, never reads the clock.

#include <sys/resource.h>

#include <algorithm>

namespace vaxo::testing {

// The processor time, user and system, of the children reaped so far, their
// own reaped children included.
inline double childrenProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The times the calling thread gave up the processor of its own accord so
// far: each sleep or blocking wait is one; being preempted is none.
inline long voluntarySwitches() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// The least of `runs` measurements of a cost. Two costs compared within one
// test are each the least of a few runs, so that a run slowed by the
// machine's other work (a neighbour's cache, a page-fault storm) does not
// decide the comparison.
template <typename Measure>
double leastOf(int runs, Measure measure) {
  double least = measure();
  for (int run = 1; run < runs; ++run) least = std::min(least, static_cast<double>(measure()));
  return least;
}

}  // namespace vaxo::testing
