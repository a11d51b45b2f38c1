#pragma once
// The peak resident set of this process so far, for tests that bound the
// memory a run in the same process may take; -1 where /proc does not say.

#include <fstream>
#include <string>

namespace vaxo::testing {

inline long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace vaxo::testing
