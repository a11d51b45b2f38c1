#include "core/ipc/wait_strategies.hpp"

#include <algorithm>
#include <ctime>
#include <optional>
#include <thread>

#include "core/ipc/futex.hpp"
#include "core/ipc/process_barrier.hpp"
#include "glue/platform.hpp"

namespace vaxo::core::ipc {
namespace {

// Parks where the kernel's barrier serves, else looks again every few
// milliseconds: a publisher may then miss this sleeper.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, bool untimed) {
  static constexpr timespec kFallbackPause{0, 5'000'000};
  ipc::futexWait(word, expected, untimed ? nullptr : &kFallbackPause);
}

// The sleeper count and the published state are a store-then-load pair on
// each side (publisher: publish, then look for sleepers; sleeper: count
// itself, then look for the event), so each side needs a full barrier
// between its store and its load, or a wake-up may be lost. Publishing is
// the hot side and parking the rare one, so the barrier is asymmetric: the
// parking thread has the kernel run a barrier on every running thread of
// the process (membarrier), and a publisher only keeps the compiler from
// reordering. Where the kernel refuses that, both sides fence. A parked
// sleeper reads the epoch before it tests its condition; a wake-up that
// comes in between changes the epoch, so the futex wait returns at once.
// The store of the parking side is the armed flag, set anew before every
// futex wait; the publisher that finds it set clears it and wakes everyone
// parked, and each of them arms it again before it parks again.

// How long this consumer thread looks before it parks (look_budget.hpp).
// A subscriber in a request and reply exchange waits about one round trip,
// so it catches the next event while still looking; one fed rarely looks
// only briefly and parks, so it does not hold a processor for nothing. Each
// consumer thread waits on one channel only, so the budget is the thread's
// own.
thread_local std::optional<LookBudget> tBudget;

}  // namespace

void BlockingWaitStrategy::waitFor(const WaitCondition& condition) {
  if (condition.satisfied()) return;
  using Clock = std::chrono::steady_clock;
  if (!tBudget) tBudget.emplace(kMinSpinTime, spinTime_);
  const Clock::time_point began = Clock::now();
  // A thread that once waited on another strategy keeps its budget, but
  // never looks longer than this strategy allows.
  const Clock::time_point deadline = began + std::min<std::chrono::nanoseconds>(tBudget->look(), spinTime_);
  bool caught = false;
  // The pauses between two looks double, from a short first burst up to
  // the longest: a waiter that reads its publisher's line between every two
  // events takes that line away on each publication and slows the
  // publisher down to a hand-over of single events, while one that looks
  // less often finds a batch waiting, at the cost of at most the time it
  // has waited already. After that each look yields, so that a thread this
  // one has just woken (the scheduler likes to put it on the waker's
  // processor) runs at once.
  unsigned burst = kFirstPauseBurst;
  for (unsigned paused = 0;;) {
    if (paused < kPausesBeforeYield) {
      for (unsigned i = 0; i < burst; ++i) glue::Thread9::onSpinWait();
      paused += burst;
      burst = std::min(burst * 2, kLongestPauseBurst);
    } else {
      std::this_thread::yield();
    }
    if (condition.satisfied()) {
      caught = true;
      break;
    }
    if (Clock::now() >= deadline) break;
  }
  if (!caught) {
    sleepers_.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
      // Armed after reading the epoch: a publisher that disarms it bumps the
      // epoch afterwards, so the futex wait below returns at once.
      const std::uint32_t seen = epoch_.load(std::memory_order_acquire);
      armed_.store(true, std::memory_order_relaxed);
      // Should the kernel's barrier fail after all, a publisher may miss this
      // sleeper; it then looks again every few milliseconds.
      const bool dependable = ProcessBarrier::heavy();
      if (condition.satisfied()) break;
      futexWait(epoch_, seen, dependable);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }
  if (caught) {
    tBudget->recordCaught(Clock::now() - began);
  } else {
    tBudget->record(Clock::now() - began);
  }
}

BlockingWaitStrategy::BlockingWaitStrategy(std::chrono::microseconds spinTime)
    : spinTime_(spinTime), lightPublishers_(ProcessBarrier::available()) {}

void BlockingWaitStrategy::signalAllWhenBlocking() {
  ProcessBarrier::light(lightPublishers_);
  // Only the first publication after a sleeper armed the strategy makes the
  // wake-up call: the sleepers may take a while to run again, and the
  // publications meanwhile would each make a system call for nothing.
  if (!armed_.load(std::memory_order_relaxed)) return;
  if (!armed_.exchange(false, std::memory_order_acq_rel)) return;
  epoch_.fetch_add(1, std::memory_order_acq_rel);
  futexWakeAll(epoch_);
}

void BlockingWaitStrategy::wakeAll() {
  epoch_.fetch_add(1, std::memory_order_acq_rel);
  // A sleeper counts itself before it reads the epoch: when no one is
  // counted here, whoever parks next reads the new epoch and does not sleep.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_relaxed) != 0) futexWakeAll(epoch_);
}

namespace {

class BlockingFactory final : public WaitStrategies::WaitStrategyFactory {
 public:
  std::unique_ptr<WaitStrategy> newWaitStrategy() const override { return std::make_unique<BlockingWaitStrategy>(); }
};

}  // namespace

const WaitStrategies::WaitStrategyFactory& WaitStrategies::blocking() {
  static const BlockingFactory kFactory;
  return kFactory;
}

}  // namespace vaxo::core::ipc
