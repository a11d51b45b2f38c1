#pragma once
// What the children this process has reaped cost, by getrusage: a test of a
// cost compares these between runs of one test, never with the clock.

#include <sys/resource.h>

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

}  // namespace vaxo::testing
