#include "core/ipc/process_barrier.hpp"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace vaxo::core::ipc {
namespace {

// Registering is what makes the expedited barrier usable by this process.
bool registerBarrier() { return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0; }

}  // namespace

bool ProcessBarrier::available() {
  static const bool kAvailable = registerBarrier();
  return kAvailable;
}

bool ProcessBarrier::heavy() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!available()) return true;
  return ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace vaxo::core::ipc
