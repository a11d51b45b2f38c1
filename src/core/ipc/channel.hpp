#pragma once
// A broadcast ring of preallocated event slots: publishers claim the next
// sequence, fill the event in its slot and publish it; every subscriber
// receives every event, in sequence order and in batches, on a consumer
// thread of its own. Nothing is allocated per event.
//
// The channel owns its events and its consumer threads; subscribers are
// borrowed and must outlive the channel's threads (shutdown or destruction
// joins them). A slot is refilled only after every gating subscriber has
// finished it, so a publisher that outpaces the slowest one waits. A
// subscriber stops gating once its thread has left the consumer loop (its
// onEvent threw, or it was halted), so no publisher waits for ever on a
// subscriber that will never move again.
//
// Producer modes: SINGLE allows one publishing thread at a time; MULTI any
// number, and subscribers still see events strictly in sequence order.
// Every claimed sequence must be published exactly once.
//
// Concurrent publishers of a MULTI channel would all write one claim
// counter for every event. So once the channel runs, a thread that finds
// others claiming between its own claims takes a run of slots at a time
// (up to kLongestClaimBatch, and never more than there is room for) and
// hands them to its own later claims, one counter write per run. Taking a
// slot of its run costs the thread a store into a record of its own and a
// load, no read-modify-write, and marking it published one plain store. A
// subscriber that comes to a slot of such a run that was never handed out
// (its thread publishes rarely, or stopped) looks for a moment and then
// passes over the rest of the run at once, at the cost of one process-wide
// barrier: those slots carry no event, and the thread that held them finds
// so and takes a new run. Events of different publishers follow each other
// in the order of their slots, which for a held slot may be before a
// publication another thread made earlier; every subscriber sees the one
// order, and each publisher's events in its own order. The sequences
// subscribers see count events only, so they still run 0, 1, 2, ...
// without gaps; what next() returns names a slot, and may skip numbers.
//
// A publisher stopped between a claim and its publication stalls the
// subscribers by at most its batch: the slots next() handed it (one, or
// the n of next(n)) hold back every later event until it publishes them,
// as in any ring, and the rest of its run costs the subscribers one short
// look and the barrier before they pass over it. A publisher stopped while
// it gives the rest of its run up (a range claim after single ones) holds
// the subscribers that come to that run until it goes on. Up to
// kRunRecords threads take runs on one channel at a time; the others claim
// a slot at a time. Channels with a subscriber that runsOnPublisher claim
// one slot at a time, as such subscribers are fed by the publishers.
//
// A subscriber that runsOnPublisher is handed its events inside publish,
// by whichever publisher finds it free (the others leave their events to
// that one, which looks again before it lets go), so no thread has to be
// woken for it; its consumer thread runs onStart, what was published
// before, and onShutdown. publish then costs such a subscriber's onEvent.
//
//   auto channel = Channel<Tick>::Builder().name("ticks").ringSize(1024).build();
//   channel->addSubscriber(printer);
//   channel->start();
//   const std::int64_t s = channel->next();
//   channel->get(s).value = 42;
//   channel->publish(s);

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/ipc/cache_prefetch.hpp"
#include "core/ipc/event_subscriber.hpp"
#include "core/ipc/wait_strategies.hpp"

namespace vaxo::core::ipc {

enum class ProducerType { SINGLE, MULTI };

// The part of a channel that does not depend on the event type: sequences,
// gating, consumer threads, drain and halt.
class ChannelBase {
 public:
  // How long shutdown waits for the subscribers to finish what was claimed
  // before it halts them anyway.
  static constexpr std::chrono::milliseconds kDefaultDrainLimit{5000};
  // The most events a consumer thread hands over before its progress moves.
  static constexpr std::int64_t kLongestBatch = 256;
  // The most slots a publisher of a MULTI channel takes with one claim.
  static constexpr std::int32_t kLongestClaimBatch = 32;

  ChannelBase(const ChannelBase&) = delete;
  ChannelBase& operator=(const ChannelBase&) = delete;
  virtual ~ChannelBase();

  const std::string& getName() const { return name_; }
  std::int32_t getRingSize() const { return ringSize_; }
  ProducerType getProducerType() const { return producerType_; }

  // Claims the next slot, waiting while the ring is full; returns its
  // sequence, for get and publish.
  std::int64_t next() { return next(1); }
  // Claims n consecutive sequences and returns the highest. n must lie in
  // 1..ring size (IllegalArgumentError otherwise: a larger claim could
  // never be satisfied).
  std::int64_t next(std::int32_t n) {
    // A single publisher's claim of room it knows to be free, as nearly all
    // are, makes no call: the stores of a call wait behind any store before
    // them whose line is still on its way from a subscriber's processor.
    if (producerType_ == ProducerType::SINGLE) {
      if (n >= 1) {
        const std::int64_t current = claimed_.load(std::memory_order_relaxed);
        if (knownFree(current, n, cachedGating_.load(std::memory_order_relaxed))) {
          claimed_.store(current + n, std::memory_order_release);
          return current + n;
        }
      }
    } else if (n == 1) {
      return nextOfRun();
    }
    return claim(n);
  }
  // Makes the filled event(s) visible to the subscribers and wakes them.
  void publish(std::int64_t sequence) { publish(sequence, sequence); }
  void publish(std::int64_t lowest, std::int64_t highest) {
    if (producerType_ == ProducerType::SINGLE) {
      published_.store(highest, std::memory_order_release);
      announce();
    } else {
      publishMarks(lowest, highest);
    }
  }
  // The highest sequence claimed so far, including the runs publishers
  // hold for their later claims; -1 before the first claim.
  std::int64_t getCursor() const { return claimed_.load(std::memory_order_acquire); }

  // Starts one consumer thread per subscriber, in the order they were added,
  // each named "<name>-<n>" with n counting this channel's threads from 0,
  // at normal priority. IllegalStateError on a second call.
  void start();
  bool isStarted() const { return started_.load(std::memory_order_acquire); }

  // Lets the running subscribers finish every claimed event (for at most
  // the drain limit), halts every subscriber in the order added and joins
  // their threads; each thread runs its subscriber's onShutdown before it
  // ends. Called from one of this channel's own consumer threads it does
  // not join that thread.
  void shutdown();
  // Halts and joins without draining.
  void halt();

  std::size_t getSubscriberCount() const { return subscribers_.size(); }
  // The last sequence subscriber i has finished (-1 at first).
  std::int64_t getProgress(std::size_t i) const;
  // Whether subscriber i still holds back the publishers.
  bool isGating(std::size_t i) const;
  // What ended subscriber i's thread, once that thread has been joined.
  std::exception_ptr getFailure(std::size_t i) const;

 protected:
  // A subscriber seen through its channel's event type.
  class Delivery {
   public:
    virtual ~Delivery() = default;
    virtual void onStart() = 0;
    // Hands over the events of slots lowest..highest in order, each under
    // its slot's sequence less `passed` (the slots before it that carried
    // no event), the last one flagged as the end of the batch. When onEvent
    // throws, failedAt holds the slot of the event that failed and the
    // error leaves.
    virtual void deliver(std::int64_t lowest, std::int64_t highest, std::int64_t passed, std::int64_t& failedAt) = 0;
    virtual void onShutdown() = 0;
    virtual bool runsOnPublisher() const = 0;
    // The text of the event in that sequence's slot, for error reports.
    virtual std::string describe(std::int64_t sequence) const = 0;
  };

  ChannelBase(std::string name, std::int32_t ringSize, ProducerType producerType,
              std::unique_ptr<WaitStrategy> waitStrategy, std::chrono::milliseconds drainLimit);

  // IllegalStateError once the channel has started.
  void addDelivery(std::unique_ptr<Delivery> delivery);
  std::size_t slotIndex(std::int64_t sequence) const { return static_cast<std::size_t>(sequence & mask_); }

  // Checks a ring size (IllegalArgumentError unless a power of two >= 1).
  static void checkRingSize(std::int32_t ringSize);

  // For a single publisher that has just claimed up to `highest`: the
  // sequence `ahead` after it when its slot is free already, else -1. Its
  // lines may then be fetched for the coming fill without taking one from
  // a subscriber still reading it.
  std::int64_t slotToPrepare(std::int64_t highest, std::int64_t ahead) const {
    if (producerType_ != ProducerType::SINGLE) return -1;
    const std::int64_t sequence = highest + ahead;
    return sequence - ringSize_ <= cachedGating_.load(std::memory_order_relaxed) ? sequence : -1;
  }

 private:
  struct Subscriber;
  class NextEvent;
  struct ClaimBatch;
  struct RunRecord;

  // Where a slot stands for the sequence that is to come into it.
  enum class SlotState {
    kPublished,  // its event is there
    kPassed,     // it carries no event: its run was never handed out
    kFilling,    // claimed for next(), not yet published
    kHeld,       // held in a run for its publisher's later claims
    kUnclaimed,  // not claimed, or (markedState) nothing says it is yet
  };
  // The published mark of a MULTI slot: the round of the sequence (sequence
  // >> log2 of the ring size, modulo 2^30) and kWordPublished.
  static constexpr std::uint32_t kWordPublished = 1;
  std::uint32_t slotWord(std::int64_t sequence, std::uint32_t state) const {
    return (static_cast<std::uint32_t>(static_cast<std::uint64_t>(sequence) >> indexShift_) << 2) | state;
  }
  // The hold mark of a slot held in a run names the slot's whole sequence
  // and the run record of its publisher; the pass mark of a slot passed
  // over, its whole sequence. A mark of an earlier round never passes for
  // one of this round.
  static constexpr std::int64_t kRunRecords = 64;
  static constexpr std::int64_t holdMark(std::int64_t sequence, std::int64_t record) { return sequence * kRunRecords + record; }
  static constexpr std::int64_t passMark(std::int64_t sequence) { return sequence; }

  // Whether a single publisher that has claimed up to `current` knows the
  // next n slots to be free by the subscribers' position it read last.
  bool knownFree(std::int64_t current, std::int32_t n, std::int64_t cachedGating) const {
    return current + n - ringSize_ <= cachedGating && cachedGating <= current;
  }
  // next() for the claims that check, wait or contend.
  std::int64_t claim(std::int32_t n);
  // next() of a MULTI channel: the next slot of the thread's run, else
  // claim(1).
  std::int64_t nextOfRun();
  std::int64_t minimumGating(std::int64_t fallback) const;
  bool isPublished(std::int64_t sequence) const;
  // Where a slot stands by its own marks alone, without the claim cursor
  // that every claim writes: kUnclaimed may then be a claim not yet marked.
  SlotState markedState(std::int64_t sequence) const;
  SlotState slotState(std::int64_t sequence) const;
  // Published, or passed over: a subscriber can move past it.
  bool isReady(std::int64_t sequence) const;
  // The last of the published run from lowest on, at most limit.
  std::int64_t highestPublished(std::int64_t lowest, std::int64_t limit) const;
  // The calling thread's claim batch on this channel.
  ClaimBatch& claimBatch();
  // The batch this thread claimed on last, when it is this channel's; else
  // nullptr.
  ClaimBatch* lastClaimBatch() const;
  // Whether MULTI claims go by runs now.
  bool takesRuns() const;
  ClaimBatch& findClaimBatch();
  // Claims at least n and at most want slots as one run, once there is room
  // for n; returns the highest.
  std::int64_t claimRun(std::int32_t n, std::int64_t want, std::int64_t& taken);
  // The publisher's: makes the next slot held in its run its own; false
  // when subscribers have passed over it (and the rest of the run).
  bool takeHeld(ClaimBatch& batch, std::int64_t sequence);
  // The publisher's first step of a take: says in its run record that it
  // takes sequence, then reads and returns the record's cut word.
  std::int64_t recordTake(RunRecord& record, std::int64_t sequence) const;
  // The publisher's: gives up the slots of its run not handed out.
  void giveUpRun(ClaimBatch& batch);
  // A subscriber's: passes over the rest of the run that holds sequence,
  // as far as its publisher has not taken it. kPassed when sequence was
  // passed, kFilling when its publisher took it, kHeld when nothing could be
  // decided (look again).
  SlotState passOverHeld(std::int64_t sequence);
  // Decides, once for each run, from where on it is passed over: from
  // `from`, or after the last slot its publisher took when `owner` is
  // false (a subscriber deciding). Returns the first slot passed, or -1
  // when the heavy barrier failed and nothing was decided.
  std::int64_t cutRun(RunRecord& record, std::int64_t run, std::int64_t from, bool owner);
  // A record for a thread that takes runs; -1 when all are in use.
  std::int32_t acquireRecord(ClaimBatch& batch);
  // publish() of a MULTI channel.
  void publishMarks(std::int64_t lowest, std::int64_t highest);
  // After slots were published or passed over: wakes the subscribers and
  // hands events to those fed by the publishers. Subscribers are added
  // before the start only, so once it is seen the list stands still.
  // The wake-up comes last where no subscriber is fed by the publishers,
  // so that the caller ends in it without a frame of its own.
  void announce() {
    if (started_.load(std::memory_order_acquire) && !onPublishers_.empty()) {
      handToPublishersSubscribers();
    } else {
      waitStrategy_->signalAllWhenBlocking();
    }
  }
  // Wakes the sleepers, then hands events to those fed by the publishers.
  void handToPublishersSubscribers();
  bool anyRunningBehind() const;
  void runConsumer(Subscriber& subscriber, const std::string& threadName);
  void deliverEvents(Subscriber& subscriber);
  // A subscriber that runs on the publishers: its consumer thread's part,
  // and the publishers' (delivers what is published, unless another thread
  // is doing so already).
  void serveOnPublishers(Subscriber& subscriber);
  void deliverOnPublisher(Subscriber& subscriber);
  bool deliverBatch(Subscriber& subscriber, std::int64_t lowest, std::int64_t highest);
  // Hands over what is ready from the subscriber's progress on, at most
  // budget events: false once onEvent has thrown or the budget is spent.
  bool handOverReady(Subscriber& subscriber, std::int64_t& budget);
  // Looks at a slot claimed already for a short while, until it is
  // published or passed; returns where it stands then.
  // taken: the slot was held in a run and its publisher took it, so it is
  // waited for as one being filled.
  SlotState awaitSlot(const Subscriber& subscriber, std::int64_t sequence, bool taken) const;
  void joinAll();
  static std::string describeSafely(const Delivery& delivery, std::int64_t sequence);

  const std::string name_;
  const std::int32_t ringSize_;
  const std::int64_t mask_;
  const int indexShift_;  // log2 of the ring size: a sequence's round number
  const ProducerType producerType_;
  const std::unique_ptr<WaitStrategy> waitStrategy_;
  const std::chrono::milliseconds drainLimit_;
  // Tells this channel's claim runs from those of a channel that had the
  // same address before.
  const std::uint64_t id_;
  const std::int32_t longestClaimBatch_;

  // Highest sequence claimed; the only word publishers contend on, each
  // claim one compare-and-swap once there is room.
  alignas(64) std::atomic<std::int64_t> claimed_{-1};
  // Single producer: highest sequence published.
  alignas(64) std::atomic<std::int64_t> published_{-1};
  // The smallest gating progress seen last, so claims rarely scan. Written
  // only when a claim had to look again.
  alignas(64) std::atomic<std::int64_t> cachedGating_{-1};
  // Multiple producers: the published mark of each slot (slotWord), of the
  // round before the first at first. Dense, so a subscriber reads one line
  // for many slots; the runs publishers claim keep their writes apart. The
  // only marks subscribers read for every event: nothing else is written
  // to these lines, and a publisher writes them with plain stores.
  std::unique_ptr<std::atomic<std::uint32_t>[]> slotWords_;
  // Multiple producers: the hold mark of each slot held in a run, written
  // by its publisher when it claims the run, and the pass mark, written by
  // whoever decides that the run is passed over, before the decision is
  // known; both only while the slot is of that round.
  std::unique_ptr<std::atomic<std::int64_t>[]> holdWords_;
  std::unique_ptr<std::atomic<std::int64_t>[]> passWords_;
  // The runs of the publishing threads, one record per thread that takes
  // runs (at most kRunRecords; others claim a slot at a time). A publisher
  // taking a held slot stores what it took in its record and then reads the
  // record's cut with a light barrier between; a subscriber cutting the run
  // does the opposite with the heavy barrier (process_barrier.hpp). So a
  // claim from a run costs no read-modify-write and touches no line that
  // subscribers poll, and a run left from an earlier round only ever writes
  // its own record.
  std::unique_ptr<RunRecord[]> runRecords_;
  // Guards handing records to threads; taken once per thread and channel.
  std::mutex recordsLock_;
  // Whether the light barrier is a signal fence (else a full fence).
  const bool lightTakes_;

  std::vector<std::unique_ptr<Subscriber>> subscribers_;
  // Those that run on the publishers; fixed once the channel has started.
  std::vector<Subscriber*> onPublishers_;
  // What publishers scan: an immutable list of the subscribers, replaced as
  // a whole when one is added, so a claim never races an addition.
  std::atomic<const std::vector<Subscriber*>*> gatingView_{nullptr};
  std::vector<std::unique_ptr<const std::vector<Subscriber*>>> gatingViews_;

  std::atomic<bool> started_{false};
  std::atomic<std::int32_t> threadCounter_{0};
};

namespace detail {

template <typename T>
std::string eventText(const T& event) {
  if constexpr (requires { { event.toString() } -> std::convertible_to<std::string>; }) {
    return event.toString();
  } else {
    return typeid(T).name();
  }
}

}  // namespace detail

template <typename T>
class Channel final : public ChannelBase {
 public:
  // Makes one empty event; called ring-size times by build, in slot order.
  using EventFactory = std::function<std::unique_ptr<T>()>;

  class Builder {
   public:
    Builder& name(std::string name) {
      name_ = std::move(name);
      return *this;
    }
    Builder& ringSize(std::int32_t ringSize) {
      ringSize_ = ringSize;
      return *this;
    }
    Builder& producerType(ProducerType producerType) {
      producerType_ = producerType;
      return *this;
    }
    Builder& eventFactory(EventFactory factory) {
      factory_ = std::move(factory);
      return *this;
    }
    Builder& waitStrategy(std::unique_ptr<WaitStrategy> waitStrategy) {
      waitStrategy_ = std::move(waitStrategy);
      return *this;
    }
    Builder& drainLimit(std::chrono::milliseconds limit) {
      drainLimit_ = limit;
      return *this;
    }

    // Preallocates every event. IllegalArgumentError for a ring size that is
    // not a power of two of at least 1, or without a factory for an event
    // type that cannot be default-constructed.
    std::unique_ptr<Channel> build() {
      checkRingSize(ringSize_);
      EventFactory factory = factory_;
      if (!factory) {
        if constexpr (std::is_default_constructible_v<T>) {
          factory = [] { return std::make_unique<T>(); };
        } else {
          missingFactory();
        }
      }
      if (!waitStrategy_) waitStrategy_ = WaitStrategies::blocking().newWaitStrategy();
      return std::unique_ptr<Channel>(
          new Channel(name_, ringSize_, producerType_, std::move(waitStrategy_), drainLimit_, factory));
    }

   private:
    static void missingFactory();

    std::string name_ = "channel";
    std::int32_t ringSize_ = 1024;
    ProducerType producerType_ = ProducerType::MULTI;
    EventFactory factory_;
    std::unique_ptr<WaitStrategy> waitStrategy_;
    std::chrono::milliseconds drainLimit_ = kDefaultDrainLimit;
  };

  // Halts and joins the consumer threads before the events go away.
  ~Channel() override { halt(); }

  // As ChannelBase's, and a single publisher has the lines of a slot a few
  // claims ahead fetched meanwhile (cache_prefetch.hpp).
  std::int64_t next() { return prepare(ChannelBase::next()); }
  std::int64_t next(std::int32_t n) { return prepare(ChannelBase::next(n)); }

  // The event in that sequence's slot, for the publisher that claimed it.
  T& get(std::int64_t sequence) { return *slots_[slotIndex(sequence)]; }
  const T& get(std::int64_t sequence) const { return *slots_[slotIndex(sequence)]; }

  // Before start only (IllegalStateError after). From now on no slot is
  // refilled before this subscriber has finished it.
  void addSubscriber(EventSubscriber<T>& subscriber) {
    addDelivery(std::make_unique<TypedDelivery>(*this, subscriber));
  }
  void handleEventsWith(EventSubscriber<T>& subscriber) { addSubscriber(subscriber); }

 private:
  class TypedDelivery final : public Delivery {
   public:
    TypedDelivery(Channel& channel, EventSubscriber<T>& subscriber) : channel_(channel), subscriber_(subscriber) {}
    void onStart() override { subscriber_.onStart(); }
    void deliver(std::int64_t lowest, std::int64_t highest, std::int64_t passed, std::int64_t& failedAt) override {
      std::int64_t sequence = lowest;
      try {
        for (; sequence <= highest; ++sequence) {
          subscriber_.onEvent(channel_.get(sequence), sequence - passed, sequence == highest);
        }
      } catch (...) {
        failedAt = sequence;
        throw;
      }
    }
    void onShutdown() override { subscriber_.onShutdown(); }
    bool runsOnPublisher() const override { return subscriber_.runsOnPublisher(); }
    std::string describe(std::int64_t sequence) const override {
      return detail::eventText(static_cast<const Channel&>(channel_).get(sequence));
    }

   private:
    Channel& channel_;
    EventSubscriber<T>& subscriber_;
  };

  Channel(std::string name, std::int32_t ringSize, ProducerType producerType,
          std::unique_ptr<WaitStrategy> waitStrategy, std::chrono::milliseconds drainLimit,
          const EventFactory& factory)
      : ChannelBase(std::move(name), ringSize, producerType, std::move(waitStrategy), drainLimit) {
    slots_.reserve(static_cast<std::size_t>(ringSize));
    for (std::int32_t i = 0; i < ringSize; ++i) slots_.push_back(factory());
  }

  // How many claims ahead a slot's lines are fetched: about a kilobyte, the
  // lines of some ten small events in flight at once, and the next event of
  // large ones.
  static constexpr std::int64_t kPrepareAhead = std::clamp<std::int64_t>(1024 / sizeof(T), 1, 16);
  // The bytes of a slot fetched at most: the head of a large event.
  static constexpr std::size_t kPreparedBytes = std::min<std::size_t>(sizeof(T), 4096);

  std::int64_t prepare(std::int64_t highest) {
    const std::int64_t ahead = slotToPrepare(highest, kPrepareAhead);
    if (ahead >= 0) CachePrefetch::forWrite(slots_[slotIndex(ahead)].get(), kPreparedBytes);
    return highest;
  }

  std::vector<std::unique_ptr<T>> slots_;
};

void throwMissingEventFactory();

template <typename T>
void Channel<T>::Builder::missingFactory() {
  throwMissingEventFactory();
}

}  // namespace vaxo::core::ipc
