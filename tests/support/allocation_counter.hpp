#pragma once
// A counting replacement of the global operator new and delete. Linking the
// counter (CMake target vaxo_test_allocation_counter) replaces them for the
// whole test binary, so an allocation test is a binary of its own.
// ThreadSanitizer's runtime defines operator new itself: such binaries stay
// out of that build.

#include <cstdint>

namespace vaxo::testing {

void resetCountedAllocations();
void startCountingAllocations();
void stopCountingAllocations();
// Calls of any global operator new, on any thread, while counting was on.
std::uint64_t countedAllocations();
// The bytes those calls asked for.
std::uint64_t countedBytes();

// Allocations made while body runs.
template <class Body>
std::uint64_t allocationsDuring(Body&& body) {
  resetCountedAllocations();
  startCountingAllocations();
  body();
  stopCountingAllocations();
  return countedAllocations();
}

}  // namespace vaxo::testing
