#include "core/io/binary/raw/mapped_read_guard.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

// Why zero pages rather than a jump: a siglongjmp out of the faulting read
// would skip the destructors and leave the locks of whatever code was
// reading (a decoder, an allocator, the console), so the handler instead
// makes the lost pages readable and lets that code finish on zeros. The
// guards of a thread form a list that only that thread changes, and a bus
// error from a memory access is delivered to the thread that made it, so
// the handler reads the list without a lock.

namespace vaxo::core::io::binary::raw {

namespace {

// The innermost guard of this thread.
thread_local MappedReadGuard* tInnermost = nullptr;

std::mutex gInstallMutex;
// Guards alive in the process, and whether ours is in the chain of
// handlers; both under gInstallMutex.
int gGuards = 0;
bool gInstalled = false;
// The action ours replaced; written before ours is installed.
struct sigaction gPrevious {};

}  // namespace

struct MappedReadGuardHandler {
  static void onBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    auto* address = static_cast<std::byte*>(info->si_addr);
    for (MappedReadGuard* guard = tInnermost; guard != nullptr; guard = guard->outer_) {
      if (address < guard->begin_ || address >= guard->end_) continue;
      const auto offset = static_cast<std::size_t>(address - guard->begin_) / guard->page_ * guard->page_;
      std::byte* from = guard->begin_ + offset;
      const void* zeros = ::mmap(from, static_cast<std::size_t>(guard->end_ - from), PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;
      guard->lost_ = 1;
      errno = savedErrno;
      return;
    }
    errno = savedErrno;
    chain(signal, info, context);
  }

  // Hands a bus error that is not ours to the action we replaced.
  static void chain(int signal, siginfo_t* info, void* context) {
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0) {
      gPrevious.sa_sigaction(signal, info, context);
    } else if (gPrevious.sa_handler == SIG_DFL || gPrevious.sa_handler == SIG_IGN) {
      // The faulting access runs again on return and meets the default
      // action, so the process ends by SIGBUS as it would without us.
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      sigemptyset(&fallback.sa_mask);
      ::sigaction(signal, &fallback, nullptr);
    } else {
      gPrevious.sa_handler(signal);
    }
  }
};

MappedReadGuard::MappedReadGuard(std::span<const std::byte> range)
    : begin_(const_cast<std::byte*>(range.data())),
      end_(begin_),
      page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))),
      outer_(tInnermost) {
  if (!range.empty()) end_ = begin_ + (range.size() + page_ - 1) / page_ * page_;
  {
    const std::lock_guard lock(gInstallMutex);
    if (gGuards++ == 0 && !gInstalled) {
      struct sigaction ours {};
      ours.sa_sigaction = &MappedReadGuardHandler::onBusError;
      ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&ours.sa_mask);
      gInstalled = ::sigaction(SIGBUS, &ours, &gPrevious) == 0;
    }
  }
  // Published only after the handler is in place and the guard complete.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tInnermost = this;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

MappedReadGuard::~MappedReadGuard() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tInnermost = outer_;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::lock_guard lock(gInstallMutex);
  if (--gGuards > 0) return;
  struct sigaction current {};
  ::sigaction(SIGBUS, nullptr, &current);
  // A handler installed after ours chains to ours; it stays, and ours,
  // still loaded, stays in the chain passing every fault on, so it is not
  // installed a second time.
  if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &MappedReadGuardHandler::onBusError) {
    gInstalled = ::sigaction(SIGBUS, &gPrevious, nullptr) != 0;
  }
}

bool MappedReadGuard::lost() const noexcept {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return lost_ != 0;
}

}  // namespace vaxo::core::io::binary::raw
