#pragma once
// The hand-over of replies from the thread that decodes them (a connection's
// receive thread, through the subscribers that run on it) to one caller that
// waits for them: a count of replies that the decoding side bumps with
// notify, and that the caller, having read it before its request went out,
// waits to see change.
//
// A parked caller costs the decoding thread a wake-up call and itself the
// wake-up of a sleeping thread, together about as long as the rest of a
// round trip on a loaded or virtual machine. So the caller first looks at
// the count for a while that follows its recent waits (look_budget.hpp: at
// most 250 us, down to a few microseconds for a caller whose replies do not
// come), and only then parks on a futex on the count's own word. notify is
// one atomic add, and makes the wake-up call only when the caller has
// parked: the decoding thread neither takes a lock nor wakes a thread that
// is awake.
//
// A look holds a processor, and the threads that bring the reply may have
// to wait for that very processor (a loaded machine puts the woken module
// and receive thread beside their waker). A caller that finds its reply
// notified from its own processor after it looked therefore parks at once
// for its next waits, 8 at first and twice as many after each such look
// again, up to 256, and looks again after them.
//
// notify and count from any thread; waitBeyond from one thread at a time
// (the look budget is that caller's). What the notifying thread wrote before
// notify is visible to the caller once waitBeyond has returned true.
//
//   const std::uint32_t seen = signal.count();
//   poller.requestNow(targets);                  // the reply will notify
//   if (!signal.waitBeyond(seen, 100ms)) ...     // no reply in time

#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/ipc/look_budget.hpp"

namespace vaxo::core::ipc::network {

class ReplySignal {
 public:
  // `longestLook` bounds the caller's look before it parks; 0 parks at once.
  explicit ReplySignal(std::chrono::nanoseconds longestLook = LookBudget::kLongestLook);
  ReplySignal(const ReplySignal&) = delete;
  ReplySignal& operator=(const ReplySignal&) = delete;

  // One more reply has come.
  void notify();
  // The replies so far, modulo 2^31.
  std::uint32_t count() const { return word_.load(std::memory_order_acquire) >> 1; }
  // Returns true as soon as count() differs from `seen`, false once `limit`
  // has passed without that.
  bool waitBeyond(std::uint32_t seen, std::chrono::nanoseconds limit);
  // Whether a caller is parked on the futex right now (for tests).
  bool hasParkedWaiter() const { return (word_.load(std::memory_order_acquire) & kParked) != 0; }

 private:
  static constexpr std::uint32_t kParked = 1;
  static constexpr std::uint32_t kOneReply = 2;

  // The count in the upper 31 bits, kParked below: one word, so the futex
  // wait sees a notify that comes between the caller's last look and its
  // sleep, and notify learns from its own add whether to wake anyone.
  alignas(64) std::atomic<std::uint32_t> word_{0};
  // The processor of the last notify, -1 when unknown; written before the
  // count moves, so the caller reads the one of its reply.
  std::atomic<int> notifierCpu_{-1};
  // The caller's: how long it looks, the waits left that park at once, and
  // how many of those the next look that meets the notifier on its own
  // processor sets.
  LookBudget budget_;
  std::uint32_t parkAtOnce_ = 0;
  std::uint32_t nextParkRun_ = kFirstParkRun;

  static constexpr std::uint32_t kFirstParkRun = 8;
  static constexpr std::uint32_t kLongestParkRun = 256;
};

}  // namespace vaxo::core::ipc::network
