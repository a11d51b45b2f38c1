/*
 * Sends the plain, array and aligned forms of global new through two helpers that count a request
 * and then take memory from the C heap. The tallies move only while a shared atomic flag is on, so
 * a measurement resets, starts, runs its code, stops and then reads.
 */
#include "allocation_counter.hpp"

// The replaced operators pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so allocations made by other static constructors before main already find
// valid values.
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> allocatedBytes{0};

void count(std::size_t n) {
  // Relaxed order is enough here: the counters only tally and publish no other data.
  if (!counting.load(std::memory_order_relaxed)) return;
  allocations.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(n, std::memory_order_relaxed);
}

void* allocate(std::size_t n) {
  count(n);
  // malloc(0) may return null, which would look like exhaustion, so zero bytes become one; the
  // tally still gets 0.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t alignment) {
  count(n);
  const auto a = static_cast<std::size_t>(alignment);
  // Rounds the size up to a multiple of the alignment: 20 bytes at 16 become 32, while 20 are
  // counted.
  if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace vaxo::testing {

// Leaves the flag as it is.
void resetCountedAllocations() {
  allocations.store(0);
  allocatedBytes.store(0);
}
void startCountingAllocations() { counting.store(true); }
void stopCountingAllocations() { counting.store(false); }
std::uint64_t countedAllocations() { return allocations.load(); }
std::uint64_t countedBytes() { return allocatedBytes.load(); }

}  // namespace vaxo::testing

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
// free releases memory from both malloc and aligned_alloc, so every delete form can ignore size
// and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
