#pragma once
// The futex calls on a 32-bit atomic word, made directly: the standard
// library's atomic wait yields the processor a few times before it sleeps,
// which on a loaded machine is as bad as a sleep of a whole time slice.
// Both are process-private; an early or spurious return from futexWait is
// normal, its caller looks at the word again.

#include <atomic>
#include <cstdint>
#include <ctime>

namespace vaxo::core::ipc {

// Sleeps while `word` still holds `expected`, for at most `limit` (relative;
// none: until woken).
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* limit);
// Wakes every thread sleeping on `word`.
void futexWakeAll(std::atomic<std::uint32_t>& word);

}  // namespace vaxo::core::ipc
