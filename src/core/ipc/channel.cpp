#include "core/ipc/channel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <limits>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/look_budget.hpp"
#include "core/util/errors.hpp"
#include "core/util/report.hpp"
#include "core/util/throwables.hpp"
#include "glue/platform.hpp"

// Invariants of the ring:
// - claimed_ >= every published sequence >= every subscriber's progress.
// - A publisher hands out sequence s only when every gating subscriber's
//   progress is at least s - ring size, so slot s % N is no longer read.
// - A subscriber's progress moves once per batch, with release ordering,
//   after the last onEvent of the batch; publishers read it with acquire.
// - A subscriber that runs on the publishers is handed events only by the
//   thread holding its `delivering` flag. A publisher marks its slots, then
//   (after a full fence) tries the flag; a holder lets the flag go, then
//   (after a full fence) looks for a published successor of its progress.
//   So of a publisher that finds the flag taken and the holder that lets it
//   go, at least one sees the other's store, and no event is left behind.

namespace vaxo::core::ipc {
namespace {

enum RunState : int { kIdle = 0, kRunning = 1, kHalted = 2 };

// A full ring: spin briefly, then give the processor away a turn at a
// time. A slot frees as soon as the slowest subscriber finishes one batch,
// which takes far less than the shortest sleep the kernel grants (its timer
// slack alone is 50 us); on a busy machine the subscriber may be the very
// thread waiting for this processor.
void backOff(int& attempts) {
  if (attempts < 100) {
    ++attempts;
    glue::Thread9::onSpinWait();
  } else {
    std::this_thread::yield();
  }
}

std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return util::throwables::getStackTrace(error);
  } catch (...) {
    return "unknown error";
  }
}

void report(std::string_view message, const std::exception_ptr& failure) {
  util::report::err(fmt::format("{}\n{}\n", message, failureText(failure)));
}

}  // namespace

std::string ChannelBase::describeSafely(const Delivery& delivery, std::int64_t sequence) {
  try {
    return delivery.describe(sequence);
  } catch (...) {
    return std::string(1, '?');
  }
}

void throwMissingEventFactory() {
  throw util::IllegalArgumentError("An event factory is required for an event type without default constructor");
}

struct ChannelBase::Subscriber {
  explicit Subscriber(std::unique_ptr<Delivery> d, std::int64_t start)
      : progress(start), delivery(std::move(d)), onPublishers(delivery->runsOnPublisher()) {}

  // Written by the consumer thread once per batch; read by publishers.
  alignas(64) std::atomic<std::int64_t> progress;
  // Cleared once the consumer will never move again.
  alignas(64) std::atomic<bool> gating{true};
  std::atomic<int> state{kIdle};
  std::atomic<bool> haltRequested{false};
  std::unique_ptr<Delivery> delivery;
  // Handed its events inside publish.
  const bool onPublishers;
  // Held by the one thread handing this subscriber events; taken for good
  // by its consumer thread before onShutdown.
  alignas(64) std::atomic<bool> delivering{false};
  // Set once onStart has run: publishers hand events over from then on.
  std::atomic<bool> open{false};
  // Set under `delivering` once an onEvent has thrown: no event follows.
  std::atomic<bool> retired{false};
  // Bumped to wake the consumer thread of a subscriber on the publishers:
  // a halt, a failure, or events a publisher left for it.
  std::atomic<std::uint32_t> wake{0};
  std::jthread thread;
  // Set by the thread that saw onEvent fail, before the consumer thread
  // ends; read after join.
  std::exception_ptr failure;
};

// What a caught-up subscriber waits for: its next sequence, or a halt.
class ChannelBase::NextEvent final : public WaitCondition {
 public:
  NextEvent(const ChannelBase& channel, const Subscriber& subscriber, std::int64_t sequence)
      : channel_(channel), subscriber_(subscriber), sequence_(sequence) {}
  bool satisfied() const override {
    return subscriber_.haltRequested.load(std::memory_order_acquire) || channel_.isPublished(sequence_);
  }

 private:
  const ChannelBase& channel_;
  const Subscriber& subscriber_;
  std::int64_t sequence_;
};

ChannelBase::ChannelBase(std::string name, std::int32_t ringSize, ProducerType producerType,
                         std::unique_ptr<WaitStrategy> waitStrategy, std::chrono::milliseconds drainLimit)
    : name_(std::move(name)),
      ringSize_(ringSize),
      mask_(static_cast<std::int64_t>(ringSize) - 1),
      indexShift_(std::countr_zero(static_cast<std::uint32_t>(ringSize))),
      producerType_(producerType),
      waitStrategy_(std::move(waitStrategy)),
      drainLimit_(drainLimit) {
  checkRingSize(ringSize);
  if (producerType_ == ProducerType::MULTI) {
    available_ = std::make_unique<SlotRound[]>(static_cast<std::size_t>(ringSize));
  }
  gatingViews_.push_back(std::make_unique<const std::vector<Subscriber*>>());
  gatingView_.store(gatingViews_.back().get(), std::memory_order_release);
}

ChannelBase::~ChannelBase() { halt(); }

void ChannelBase::checkRingSize(std::int32_t ringSize) {
  if (ringSize < 1 || !std::has_single_bit(static_cast<std::uint32_t>(ringSize))) {
    throw util::IllegalArgumentError(fmt::format("Ring size must be a power of 2, not {}", ringSize));
  }
}

void ChannelBase::addDelivery(std::unique_ptr<Delivery> delivery) {
  if (isStarted()) throw util::IllegalStateError("Subscribers can not be added after the channel has started.");
  // A late subscriber starts after what was claimed before it came: the
  // slots of earlier events may already have been refilled.
  subscribers_.push_back(std::make_unique<Subscriber>(std::move(delivery), getCursor()));
  if (subscribers_.back()->onPublishers) onPublishers_.push_back(subscribers_.back().get());
  auto view = std::make_unique<std::vector<Subscriber*>>();
  for (const auto& subscriber : subscribers_) view->push_back(subscriber.get());
  gatingViews_.push_back(std::move(view));
  gatingView_.store(gatingViews_.back().get(), std::memory_order_release);
}

std::int64_t ChannelBase::minimumGating(std::int64_t fallback) const {
  std::int64_t minimum = fallback;
  for (const Subscriber* subscriber : *gatingView_.load(std::memory_order_acquire)) {
    if (!subscriber->gating.load(std::memory_order_acquire)) continue;
    minimum = std::min(minimum, subscriber->progress.load(std::memory_order_acquire));
  }
  return minimum;
}

std::int64_t ChannelBase::next() { return next(1); }

std::int64_t ChannelBase::next(std::int32_t n) {
  if (n < 1 || n > ringSize_) {
    throw util::IllegalArgumentError(
        fmt::format("Can not claim {} slots of the {} slots of channel {}", n, ringSize_, name_));
  }
  int attempts = 0;
  if (producerType_ == ProducerType::SINGLE) {
    const std::int64_t current = claimed_.load(std::memory_order_relaxed);
    const std::int64_t nextSequence = current + n;
    const std::int64_t wrapPoint = nextSequence - ringSize_;
    const std::int64_t cached = cachedGating_.load(std::memory_order_relaxed);
    if (wrapPoint > cached || cached > current) {
      std::int64_t gating;
      while (wrapPoint > (gating = minimumGating(current))) backOff(attempts);
      cachedGating_.store(gating, std::memory_order_relaxed);
    }
    claimed_.store(nextSequence, std::memory_order_release);
    return nextSequence;
  }
  // Concurrent claims: a publisher claims only slots that are free, and
  // waits for room before it claims, never after. A claimant waiting for
  // the slowest subscriber would hold a sequence the subscribers cannot get
  // past; on a busy machine its back-off hands its processor away for a
  // whole time slice, and every subscriber then waits for it while the
  // other publishers fill the ring. A lost race costs one more look at the
  // cursor. A lower bound of the gating progress stays a lower bound, so
  // the cache may be read and written in any order.
  std::int64_t current = claimed_.load(std::memory_order_relaxed);
  for (;;) {
    const std::int64_t nextSequence = current + n;
    const std::int64_t wrapPoint = nextSequence - ringSize_;
    if (wrapPoint > cachedGating_.load(std::memory_order_acquire)) {
      const std::int64_t gating = minimumGating(current);
      if (wrapPoint > gating) {
        backOff(attempts);
        current = claimed_.load(std::memory_order_relaxed);
        continue;
      }
      cachedGating_.store(gating, std::memory_order_release);
    }
    if (claimed_.compare_exchange_weak(current, nextSequence, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return nextSequence;
    }
  }
}

void ChannelBase::publish(std::int64_t sequence) { publish(sequence, sequence); }

void ChannelBase::publish(std::int64_t lowest, std::int64_t highest) {
  if (producerType_ == ProducerType::SINGLE) {
    published_.store(highest, std::memory_order_release);
  } else {
    for (std::int64_t s = lowest; s <= highest; ++s) {
      available_[slotIndex(s)].round.store(static_cast<std::int32_t>(s >> indexShift_), std::memory_order_release);
    }
  }
  waitStrategy_->signalAllWhenBlocking();
  // Subscribers are added before the start only, so once it is seen the
  // list stands still.
  if (!started_.load(std::memory_order_acquire) || onPublishers_.empty()) return;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (Subscriber* subscriber : onPublishers_) {
    if (subscriber->open.load(std::memory_order_relaxed)) deliverOnPublisher(*subscriber);
  }
}

bool ChannelBase::deliverBatch(Subscriber& subscriber, std::int64_t lowest, std::int64_t highest) {
  std::int64_t failedAt = lowest;
  try {
    subscriber.delivery->deliver(lowest, highest, failedAt);
  } catch (...) {
    subscriber.failure = std::current_exception();
    report(fmt::format("Exception processing: {} {}", failedAt, describeSafely(*subscriber.delivery, failedAt)),
           subscriber.failure);
    subscriber.retired.store(true, std::memory_order_release);
    subscriber.gating.store(false, std::memory_order_release);
    subscriber.wake.fetch_add(1, std::memory_order_release);
    subscriber.wake.notify_all();
    return false;
  }
  subscriber.progress.store(highest, std::memory_order_release);
  return true;
}

void ChannelBase::deliverOnPublisher(Subscriber& subscriber) {
  // A publisher hands over at most a ring's worth per call, so that one
  // that found the flag free is not kept for ever by the others' events;
  // what is left then goes to the consumer thread.
  std::int64_t budget = ringSize_;
  for (;;) {
    if (subscriber.delivering.exchange(true, std::memory_order_acquire)) return;
    bool leftOver = false;
    if (!subscriber.retired.load(std::memory_order_relaxed)) {
      std::int64_t next = subscriber.progress.load(std::memory_order_relaxed) + 1;
      while (isPublished(next)) {
        if (budget <= 0) {
          leftOver = true;
          break;
        }
        const std::int64_t highest = std::min(highestPublished(next), next + budget - 1);
        if (!deliverBatch(subscriber, next, highest)) break;
        budget -= highest - next + 1;
        next = highest + 1;
      }
    }
    subscriber.delivering.store(false, std::memory_order_release);
    if (leftOver) {
      subscriber.wake.fetch_add(1, std::memory_order_release);
      subscriber.wake.notify_all();
      return;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (subscriber.retired.load(std::memory_order_acquire) ||
        !isPublished(subscriber.progress.load(std::memory_order_acquire) + 1)) {
      return;
    }
  }
}

void ChannelBase::serveOnPublishers(Subscriber& subscriber) {
  subscriber.open.store(true, std::memory_order_relaxed);
  // Against a publisher that marked its slots before it saw the subscriber
  // open: one of the two sees the other's store.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (;;) {
    const std::uint32_t seen = subscriber.wake.load(std::memory_order_acquire);
    if (subscriber.haltRequested.load(std::memory_order_acquire) ||
        subscriber.retired.load(std::memory_order_acquire)) {
      break;
    }
    // What came before the start, and what publishers left over: all of it,
    // on this thread's own time.
    std::int64_t next;
    while (!subscriber.retired.load(std::memory_order_acquire) &&
           !subscriber.haltRequested.load(std::memory_order_acquire) &&
           isPublished(next = subscriber.progress.load(std::memory_order_acquire) + 1)) {
      if (subscriber.delivering.exchange(true, std::memory_order_acquire)) break;
      if (!subscriber.retired.load(std::memory_order_relaxed)) {
        next = subscriber.progress.load(std::memory_order_relaxed) + 1;
        if (isPublished(next)) deliverBatch(subscriber, next, highestPublished(next));
      }
      subscriber.delivering.store(false, std::memory_order_release);
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    subscriber.wake.wait(seen, std::memory_order_acquire);
  }
  // Whoever is handing over an event finishes it; then nobody does again.
  while (subscriber.delivering.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}

bool ChannelBase::isPublished(std::int64_t sequence) const {
  if (producerType_ == ProducerType::SINGLE) return published_.load(std::memory_order_acquire) >= sequence;
  return available_[slotIndex(sequence)].round.load(std::memory_order_acquire) ==
         static_cast<std::int32_t>(sequence >> indexShift_);
}

std::int64_t ChannelBase::highestPublished(std::int64_t lowest) const {
  if (producerType_ == ProducerType::SINGLE) return published_.load(std::memory_order_acquire);
  // A slot not yet published in this round still carries an older round
  // number, so the scan ends at the first gap without reading the claim
  // cursor, the line every claim writes. A batch never spans more than the
  // ring: the slots after that belong to the next round.
  const std::int64_t last = lowest + mask_;
  for (std::int64_t s = lowest; s <= last; ++s) {
    if (!isPublished(s)) return s - 1;
  }
  return last;
}

void ChannelBase::start() {
  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
    throw util::IllegalStateError("The channel has already been started.");
  }
  for (const auto& subscriber : subscribers_) {
    std::string threadName = fmt::format("{}-{}", name_, threadCounter_.fetch_add(1));
    Subscriber* record = subscriber.get();
    record->thread = std::jthread([this, record, threadName = std::move(threadName)] { runConsumer(*record, threadName); });
  }
}

void ChannelBase::runConsumer(Subscriber& subscriber, const std::string& threadName) {
  CurrentThread::setName(threadName);
  CurrentThread::setPriority(CurrentThread::kNormPriority);
  auto lifecycle = [&](void (Delivery::*step)(), std::string_view what) {
    try {
      (subscriber.delivery.get()->*step)();
    } catch (...) {
      report(what, std::current_exception());
    }
  };

  int expected = kIdle;
  if (!subscriber.state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) {
    // Halted before this thread began: no event, but both notifications.
    subscriber.gating.store(false, std::memory_order_release);
    lifecycle(&Delivery::onStart, "Exception during onStart()");
    lifecycle(&Delivery::onShutdown, "Exception during onShutdown()");
    return;
  }
  lifecycle(&Delivery::onStart, "Exception during onStart()");
  if (subscriber.onPublishers) {
    serveOnPublishers(subscriber);
  } else {
    deliverEvents(subscriber);
  }
  // From here on this subscriber never moves again; publishers stop
  // waiting for it before its shutdown work begins.
  subscriber.gating.store(false, std::memory_order_release);
  lifecycle(&Delivery::onShutdown, "Exception during onShutdown()");
  subscriber.state.store(kIdle, std::memory_order_release);
}

bool ChannelBase::awaitClaimed(const Subscriber& subscriber, std::int64_t sequence) const {
  // Bounded: a claim that is never published must not hold a processor.
  const auto until = std::chrono::steady_clock::now() + LookBudget::kLongestLook;
  for (unsigned looks = 1; getCursor() >= sequence; ++looks) {
    if (isPublished(sequence)) return true;
    if (subscriber.haltRequested.load(std::memory_order_acquire)) return false;
    if (looks <= BlockingWaitStrategy::kPausingLooks) {
      glue::Thread9::onSpinWait();
    } else {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();
    }
  }
  return isPublished(sequence);
}

void ChannelBase::deliverEvents(Subscriber& subscriber) {
  std::int64_t nextSequence = subscriber.progress.load(std::memory_order_relaxed) + 1;
  for (;;) {
    if (subscriber.haltRequested.load(std::memory_order_acquire)) return;
    // The next event claimed already is being filled by a publisher that
    // runs: waiting for it by parking would cost a wake-up far longer than
    // the fill.
    if (!isPublished(nextSequence) && !awaitClaimed(subscriber, nextSequence)) {
      waitStrategy_->waitFor(NextEvent(*this, subscriber, nextSequence));
      if (subscriber.haltRequested.load(std::memory_order_acquire)) return;
    }
    // Progress moves once per batch, and a full ring's publishers wait for
    // it: a long run of events goes in several batches, so that they fill
    // the freed slots while the rest is handed over.
    const std::int64_t available = std::min(highestPublished(nextSequence), nextSequence + kLongestBatch - 1);
    std::int64_t failedAt = nextSequence;
    try {
      subscriber.delivery->deliver(nextSequence, available, failedAt);
    } catch (...) {
      subscriber.failure = std::current_exception();
      report(fmt::format("Exception processing: {} {}", failedAt, describeSafely(*subscriber.delivery, failedAt)),
             subscriber.failure);
      return;
    }
    subscriber.progress.store(available, std::memory_order_release);
    nextSequence = available + 1;
  }
}

bool ChannelBase::anyRunningBehind() const {
  const std::int64_t claimed = getCursor();
  for (const auto& subscriber : subscribers_) {
    if (subscriber->state.load(std::memory_order_acquire) == kRunning &&
        subscriber->progress.load(std::memory_order_acquire) < claimed) {
      return true;
    }
  }
  return false;
}

void ChannelBase::shutdown() {
  const auto deadline = std::chrono::steady_clock::now() + drainLimit_;
  int rounds = 0;
  while (anyRunningBehind()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      util::report::err(fmt::format("Channel {} did not drain within {} ms; halting its subscribers\n", name_,
                                          drainLimit_.count()));
      break;
    }
    if (++rounds < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  halt();
}

void ChannelBase::halt() {
  for (const auto& subscriber : subscribers_) {
    subscriber->state.store(kHalted, std::memory_order_release);
    subscriber->haltRequested.store(true, std::memory_order_release);
    // A subscriber without a thread will never consume.
    if (!subscriber->thread.joinable()) subscriber->gating.store(false, std::memory_order_release);
    waitStrategy_->wakeAll();
    subscriber->wake.fetch_add(1, std::memory_order_release);
    subscriber->wake.notify_all();
  }
  joinAll();
}

void ChannelBase::joinAll() {
  const auto self = std::this_thread::get_id();
  for (const auto& subscriber : subscribers_) {
    if (subscriber->thread.joinable() && subscriber->thread.get_id() != self) subscriber->thread.join();
  }
}

std::int64_t ChannelBase::getProgress(std::size_t i) const {
  return subscribers_.at(i)->progress.load(std::memory_order_acquire);
}

bool ChannelBase::isGating(std::size_t i) const { return subscribers_.at(i)->gating.load(std::memory_order_acquire); }

std::exception_ptr ChannelBase::getFailure(std::size_t i) const {
  const Subscriber& subscriber = *subscribers_.at(i);
  return subscriber.thread.joinable() ? nullptr : subscriber.failure;
}

}  // namespace vaxo::core::ipc
