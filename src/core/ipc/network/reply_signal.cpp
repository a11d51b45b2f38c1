#include "core/ipc/network/reply_signal.hpp"

#include <sched.h>

#include <algorithm>
#include <ctime>

#include "core/ipc/futex.hpp"
#include "glue/platform.hpp"

namespace vaxo::core::ipc::network {
namespace {

using Clock = std::chrono::steady_clock;

// Sleeps while the word still holds `expected`, for at most `limit`; an
// early or spurious return is fine, the caller looks again.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, std::chrono::nanoseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  timespec relative{};
  relative.tv_sec = static_cast<std::time_t>(seconds.count());
  relative.tv_nsec = static_cast<long>((limit - seconds).count());
  ipc::futexWait(word, expected, &relative);
}

}  // namespace

ReplySignal::ReplySignal(std::chrono::nanoseconds longestLook)
    : budget_(std::min<std::chrono::nanoseconds>(LookBudget::kShortestLook, longestLook), longestLook) {}

void ReplySignal::notify() {
  notifierCpu_.store(::sched_getcpu(), std::memory_order_relaxed);
  // Adding two leaves the parked bit as it was, so the add itself tells
  // whether the caller has gone to sleep on the old value.
  const std::uint32_t before = word_.fetch_add(kOneReply, std::memory_order_acq_rel);
  if ((before & kParked) == 0) return;
  word_.fetch_and(~kParked, std::memory_order_relaxed);
  futexWakeAll(word_);
}

bool ReplySignal::waitBeyond(std::uint32_t seen, std::chrono::nanoseconds limit) {
  const auto arrived = [&](std::uint32_t word) { return (word >> 1) != seen; };
  if (arrived(word_.load(std::memory_order_acquire))) return true;
  const Clock::time_point began = Clock::now();
  const Clock::time_point deadline = began + limit;
  const bool looking = parkAtOnce_ == 0;
  if (!looking) --parkAtOnce_;
  const Clock::time_point lookUntil = looking ? began + std::min(budget_.look(), limit) : began;
  bool caught = false;
  bool caughtLooking = false;
  // Pauses only, no yields: a caller that gives its processor up while it
  // looks may not get it back for a time slice on a busy machine. A pause
  // costs less than a clock reading, so the clock is read every 16 looks.
  if (lookUntil > began) {
    for (unsigned looks = 1;; ++looks) {
      glue::Thread9::onSpinWait();
      if (arrived(word_.load(std::memory_order_acquire))) {
        caught = caughtLooking = true;
        break;
      }
      if ((looks & 15U) == 0 && Clock::now() >= lookUntil) break;
    }
  }
  while (!caught) {
    std::uint32_t word = word_.load(std::memory_order_acquire);
    if (arrived(word)) {
      caught = true;
      break;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    // The flag goes on the very value the futex waits on: a notify after
    // this exchange changes the word, so the wait returns at once.
    if ((word & kParked) == 0) {
      const std::uint32_t parked = word | kParked;
      if (!word_.compare_exchange_weak(word, parked, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      word = parked;
    }
    futexWait(word_, word, deadline - now);
  }
  // A caller that gave up leaves no flag behind for the next notify to wake.
  if (!caught) word_.fetch_and(~kParked, std::memory_order_relaxed);
  // A reply caught while looking says nothing about how long the next one
  // takes beyond that it came; only a wait that outlasted the look shrinks it.
  if (caughtLooking) {
    budget_.recordCaught(Clock::now() - began);
  } else {
    budget_.record(Clock::now() - began);
  }
  if (caught && lookUntil > began) {
    const int here = ::sched_getcpu();
    if (here >= 0 && notifierCpu_.load(std::memory_order_relaxed) == here) {
      parkAtOnce_ = nextParkRun_;
      nextParkRun_ = std::min(2 * nextParkRun_, kLongestParkRun);
    } else {
      nextParkRun_ = kFirstParkRun;
    }
  }
  return caught;
}

}  // namespace vaxo::core::ipc::network
