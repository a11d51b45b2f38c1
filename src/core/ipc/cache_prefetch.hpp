#pragma once
// Asks the processor to fetch the cache lines of an object before they are
// needed, without waiting for them. A hint only: it changes no memory, may
// be dropped by the processor, and is safe on any address of live memory.
//
// Fetching for a write takes the lines in the state a store needs. A
// publisher whose slot lines were last read on another processor would
// otherwise wait at each store until that processor gave the line up, and
// its stores commit in order, so one line still on its way holds back every
// store after it; fetched ahead, the lines of several slots travel at once.

#include <cstddef>

namespace vaxo::core::ipc {

class CachePrefetch {
 public:
  CachePrefetch() = delete;

  static constexpr std::size_t kLineBytes = 64;

  // The lines of bytes [at, at + size), for a coming store.
  static void forWrite(const void* at, std::size_t size) noexcept {
    const char* first = static_cast<const char*>(at);
    for (std::size_t offset = 0; offset < size; offset += kLineBytes) writeLine(first + offset);
    // The last line, when the object does not start on a line.
    if (size > 0) writeLine(first + size - 1);
  }

 private:
  static void writeLine(const char* line) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    // prefetchw; a no-op on processors without it. The compiler's builtin
    // would emit a read prefetch for the baseline instruction set.
    asm volatile("prefetchw %0" : : "m"(*line));
#else
    __builtin_prefetch(line, 1, 3);
#endif
  }
};

}  // namespace vaxo::core::ipc
