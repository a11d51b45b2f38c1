#pragma once
// How a subscriber that has caught up with its channel waits for the next
// event. The only strategy of the system is the blocking one: the sleeper
// looks again for a short while, then waits on the channel's one mutex and
// condition variable, and a publication wakes it. Publishers take that
// mutex only when someone sleeps, so a busy channel costs a publication one
// fence and one load.
//
// A strategy belongs to one channel; waitFor runs on consumer threads,
// signalAllWhenBlocking on publishing threads, wakeAll on the thread that
// halts the channel.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vaxo::core::ipc {

// The test a waiting subscriber repeats: is its next event there, or has it
// been told to stop? Read under the strategy's lock.
class WaitCondition {
 public:
  virtual bool satisfied() const = 0;

 protected:
  ~WaitCondition() = default;
};

class WaitStrategy {
 public:
  virtual ~WaitStrategy() = default;
  // Returns once condition.satisfied() holds.
  virtual void waitFor(const WaitCondition& condition) = 0;
  // After a publication: wakes the sleepers, if there are any.
  virtual void signalAllWhenBlocking() = 0;
  // Wakes every sleeper, so that a changed condition other than a
  // publication (a halt) is seen at once.
  virtual void wakeAll() = 0;
};

class BlockingWaitStrategy final : public WaitStrategy {
 public:
  // How often a sleeper looks before it sleeps (half spin hints, half yields).
  static constexpr int kSpinsBeforeSleep = 200;

  void waitFor(const WaitCondition& condition) override;
  void signalAllWhenBlocking() override;
  void wakeAll() override;

 private:
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  // Threads inside waitFor; publishers skip the lock while it is 0.
  std::atomic<int> sleepers_{0};
};

class WaitStrategies {
 public:
  class WaitStrategyFactory {
   public:
    virtual ~WaitStrategyFactory() = default;
    virtual std::unique_ptr<WaitStrategy> newWaitStrategy() const = 0;
  };

  // The factory of blocking strategies, one process-wide stateless object.
  static const WaitStrategyFactory& blocking();
};

}  // namespace vaxo::core::ipc
