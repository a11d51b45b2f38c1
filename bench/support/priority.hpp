#pragma once
// The nice values of this process's threads, as the kernel has them. A
// benchmark calls reportNice(state) after its timed loop, while both its
// own threads and those of the code under test still run, and the ratio
// reporter prints the range beside the figures: a side whose threads run
// at a better priority than the other's would tilt the ratio.
//
// Our library raises some of its threads (receivers, servers, the channel
// thread that opens a connection) as root; setAllThreadsNice(0), called
// once both sides' threads run, brings every thread of the process to one
// value the way renice would, leaving the library as it is.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>

namespace vaxo::bench {

struct NiceRange {
  int lowest = INT_MAX;
  int highest = INT_MIN;
  int threads = 0;
};

// Reads field 19 (nice) of /proc/self/task/<tid>/stat for every thread.
inline NiceRange threadNiceRange() {
  NiceRange range;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return range;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces; fields count after it.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Field 3 (state) is the first after the name; nice is field 19.
    for (int i = 3; i < 19 && fields >> field; ++i) {
    }
    int nice = 0;
    if (!(fields >> nice)) continue;
    range.lowest = std::min(range.lowest, nice);
    range.highest = std::max(range.highest, nice);
    ++range.threads;
  }
  ::closedir(tasks);
  return range;
}

// Sets the nice value of every thread now running in this process.
inline void setAllThreadsNice(int nice) {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const auto tid = static_cast<id_t>(std::strtoul(entry->d_name, nullptr, 10));
    (void)::setpriority(PRIO_PROCESS, tid, nice);
  }
  ::closedir(tasks);
}

inline void reportNice(benchmark::State& state) {
  const NiceRange range = threadNiceRange();
  if (range.threads == 0) return;
  state.counters["nice_lo"] = range.lowest;
  state.counters["nice_hi"] = range.highest;
}

}  // namespace vaxo::bench
