#pragma once
// A barrier split between a hot side and a rare side. Two threads that each
// store a word and then load the other's need a full processor barrier
// between the two on both sides, or each may miss the other's store. When
// one side runs for every event and the other seldom, the rare side can pay
// for both: it has the kernel run a full barrier on every running thread of
// the process (membarrier), and the hot side only keeps the compiler from
// moving its load above its store.
//
// The hot side's half is a signal fence where available() holds and a full
// fence where it does not (the kernel refuses the barrier); heavy() is then a
// full fence as well, so the pair stays correct, only slower on the hot
// side. Safe from any thread.

#include <atomic>

namespace vaxo::core::ipc {

class ProcessBarrier {
 public:
  ProcessBarrier() = delete;

  // Whether the kernel's barrier serves the rare side; settled on first use.
  static bool available();
  // The rare side's half, between its store and its load. False when the
  // kernel's barrier failed after all: the hot side may then not have seen
  // the rare side's store, nor the rare side the hot side's.
  [[nodiscard]] static bool heavy();
  // The hot side's half, between its store and its load, for a caller that
  // keeps what available() said, so that its hot path makes no call.
  static void light(bool barrierAvailable) noexcept {
    if (barrierAvailable) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
  }
};

}  // namespace vaxo::core::ipc
