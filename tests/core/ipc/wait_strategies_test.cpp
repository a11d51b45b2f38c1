#include "core/ipc/wait_strategies.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace vaxo::core::ipc {
namespace {

using namespace std::chrono_literals;

// A counter the waiter wants to reach, or a flag that tells it to give up
// (so that a lost wake-up fails the test instead of hanging it).
class Reached final : public WaitCondition {
 public:
  Reached(const std::atomic<int>& value, int target, const std::atomic<bool>& abandon)
      : value_(value), target_(target), abandon_(abandon) {}
  bool satisfied() const override {
    return value_.load(std::memory_order_acquire) >= target_ || abandon_.load(std::memory_order_acquire);
  }

 private:
  const std::atomic<int>& value_;
  int target_;
  const std::atomic<bool>& abandon_;
};

// Two threads hand a token back and forth, each parking on its own strategy
// between turns (no looking first), as a caught-up subscriber does.
void pingPong(std::chrono::microseconds spinTime, int rounds) {
  BlockingWaitStrategy toPong(spinTime), toPing(spinTime);
  std::atomic<int> ping{0}, pong{0};
  std::atomic<bool> abandon{false};
  auto pinger = std::async(std::launch::async, [&] {
    for (int i = 1; i <= rounds && !abandon.load(); ++i) {
      ping.store(i, std::memory_order_release);
      toPong.signalAllWhenBlocking();
      toPing.waitFor(Reached(pong, i, abandon));
    }
  });
  auto ponger = std::async(std::launch::async, [&] {
    for (int i = 1; i <= rounds && !abandon.load(); ++i) {
      toPong.waitFor(Reached(ping, i, abandon));
      pong.store(i, std::memory_order_release);
      toPing.signalAllWhenBlocking();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  const bool done = pinger.wait_until(deadline) == std::future_status::ready &&
                    ponger.wait_until(deadline) == std::future_status::ready;
  if (!done) {
    abandon.store(true);
    toPong.wakeAll();
    toPing.wakeAll();
  }
  pinger.wait();
  ponger.wait();
  EXPECT_TRUE(done) << "a wake-up was lost at round " << pong.load();
  EXPECT_EQ(pong.load(), rounds);
}

TEST(BlockingWaitStrategyTest, NoWakeUpIsLostBetweenParkedThreads) { pingPong(0us, 20'000); }

TEST(BlockingWaitStrategyTest, NoWakeUpIsLostWhenLookingFirst) { pingPong(BlockingWaitStrategy::kDefaultSpinTime, 20'000); }

TEST(BlockingWaitStrategyTest, APublicationWakesAParkedWaiterAndAHaltWakesAnother) {
  BlockingWaitStrategy strategy(0us);
  std::atomic<int> value{0};
  std::atomic<bool> halt{false}, never{false};
  auto publication = std::async(std::launch::async, [&] { strategy.waitFor(Reached(value, 1, never)); });
  auto halted = std::async(std::launch::async, [&] { strategy.waitFor(Reached(value, 2, halt)); });
  // Long enough for both to have parked.
  EXPECT_EQ(publication.wait_for(50ms), std::future_status::timeout);
  value.store(1, std::memory_order_release);
  strategy.signalAllWhenBlocking();
  EXPECT_EQ(publication.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(halted.wait_for(50ms), std::future_status::timeout);
  halt.store(true, std::memory_order_release);
  strategy.wakeAll();
  EXPECT_EQ(halted.wait_for(10s), std::future_status::ready);
}

// A publication wakes every parked waiter once; one whose event is still to
// come parks again and must be woken by the next publication, not only by a
// halt.
TEST(BlockingWaitStrategyTest, AWaiterWokenTooEarlyIsWokenAgainByTheNextPublication) {
  BlockingWaitStrategy strategy(0us);
  std::atomic<int> value{0};
  std::atomic<bool> never{false};
  auto first = std::async(std::launch::async, [&] { strategy.waitFor(Reached(value, 1, never)); });
  auto second = std::async(std::launch::async, [&] { strategy.waitFor(Reached(value, 2, never)); });
  EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout);
  value.store(1, std::memory_order_release);
  strategy.signalAllWhenBlocking();
  EXPECT_EQ(first.wait_for(10s), std::future_status::ready);
  // Long enough for the second waiter to have parked again.
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
  value.store(2, std::memory_order_release);
  strategy.signalAllWhenBlocking();
  const bool woken = second.wait_for(10s) == std::future_status::ready;
  EXPECT_TRUE(woken) << "the second publication did not wake the waiter that parked again";
  if (!woken) {
    never.store(true, std::memory_order_release);
    strategy.wakeAll();
  }
}

}  // namespace
}  // namespace vaxo::core::ipc
