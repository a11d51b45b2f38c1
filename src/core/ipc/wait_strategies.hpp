#pragma once
// How a subscriber that has caught up with its channel waits for the next
// event. The only strategy of the system is the blocking one: the sleeper
// keeps looking for a short while (a request and its reply are usually
// back within that time, so a busy hop needs no wake-up call), then parks
// on a futex word of the strategy until a publication or a halt wakes it.
// Publishers make the wake-up call only when someone has parked since the
// last call, so a publication normally costs one load (no fence).
//
// How long it looks follows the waits that outlasted its look
// (look_budget.hpp, at most 250 us), so a consumer fed rarely parks almost
// at once instead of holding a processor, while one that catches its events
// while looking keeps looking. Between two looks it pauses, longer and
// longer, so that it does not take the line its publisher writes for every
// event. Parking is a futex wait of its own, not the standard library's
// atomic wait, whose extra yields cost a loaded machine dearly.
//
// A strategy belongs to one channel; waitFor runs on consumer threads,
// signalAllWhenBlocking on publishing threads, wakeAll on the thread that
// halts the channel.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "core/ipc/look_budget.hpp"

namespace vaxo::core::ipc {

// The test a waiting subscriber repeats: is its next event there, or has it
// been told to stop? Must only read atomics (with acquire ordering).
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
  // How long a caught-up subscriber keeps looking before it parks, at most
  // and at least; between the two it follows the thread's recent waits.
  static constexpr std::chrono::microseconds kDefaultSpinTime = LookBudget::kLongestLook;
  static constexpr std::chrono::microseconds kMinSpinTime = LookBudget::kShortestLook;
  // Looks with a pause hint before the looks that yield, for a slot that
  // is being filled.
  static constexpr unsigned kPausingLooks = 64;
  // The pauses between two looks of a caught-up subscriber: the first
  // burst, the longest (about a microsecond, a yield's worth), and how many
  // in all before each look yields instead.
  static constexpr unsigned kFirstPauseBurst = 8;
  static constexpr unsigned kLongestPauseBurst = 32;
  static constexpr unsigned kPausesBeforeYield = 256;

  explicit BlockingWaitStrategy(std::chrono::microseconds spinTime = kDefaultSpinTime);

  void waitFor(const WaitCondition& condition) override;
  void signalAllWhenBlocking() override;
  void wakeAll() override;

 private:
  const std::chrono::microseconds spinTime_;
  // What parked subscribers wait on: bumped by every wake-up call. On a
  // line of its own, with the count publishers read on every publication.
  alignas(64) std::atomic<std::uint32_t> epoch_{0};
  // Set by a subscriber about to park, cleared by the one publisher that
  // then wakes the parked ones; publishers skip the call while it is clear.
  // On the epoch's line, which publishers only read until then.
  std::atomic<bool> armed_{false};
  // Subscribers parked or about to park, for the halt's wake-up call.
  std::atomic<std::int32_t> sleepers_{0};
  // Publishers skip the processor fence: parking threads have the kernel
  // fence every running thread instead (see the .cpp).
  const bool lightPublishers_;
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
