/*
 * Issues the wait and wake system calls directly on the memory of an atomic word.
 */
#include "core/ipc/futex.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace vaxo::core::ipc {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t* futexWord(std::atomic<std::uint32_t>& word) { return reinterpret_cast<std::uint32_t*>(&word); }

}  // namespace

// The kernel compares the word with `expected` before sleeping, so a change made just after the
// caller's own check returns at once.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* limit) {
  ::syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void futexWakeAll(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace vaxo::core::ipc
