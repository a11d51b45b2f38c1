#include "core/ipc/wait_strategies.hpp"

#include <thread>

#include "glue/platform.hpp"

namespace vaxo::core::ipc {

// The sleeper count and the published state are a store-then-load pair on
// each side (publisher: publish, then look for sleepers; sleeper: count
// itself, then look for the event). The two seq_cst fences make sure at
// least one side sees the other's store, so no wake-up is lost.

void BlockingWaitStrategy::waitFor(const WaitCondition& condition) {
  // A busy channel delivers the next event within microseconds: looking a
  // little longer first spares the publisher the wake-up call.
  for (int i = 0; i < kSpinsBeforeSleep; ++i) {
    if (condition.satisfied()) return;
    if (i < kSpinsBeforeSleep / 2) {
      glue::Thread9::onSpinWait();
    } else {
      std::this_thread::yield();
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  sleepers_.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  while (!condition.satisfied()) wakeUp_.wait(lock);
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void BlockingWaitStrategy::signalAllWhenBlocking() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_relaxed) == 0) return;
  wakeAll();
}

void BlockingWaitStrategy::wakeAll() {
  // Taking the lock orders this wake-up after a sleeper's last test of its
  // condition, or before its next one.
  { std::lock_guard<std::mutex> lock(mutex_); }
  wakeUp_.notify_all();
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
