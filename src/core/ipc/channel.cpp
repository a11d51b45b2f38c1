#include "core/ipc/channel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/look_budget.hpp"
#include "core/ipc/process_barrier.hpp"
#include "glue/platform.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "util/throwables.hpp"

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
// - MULTI: a slot's published mark is stored only by the publisher that
//   was handed the slot. Only slots held in a run (their hold mark names
//   the run's record) may be passed over, and only as the rest of the run:
//   one cut per run, decided by the one thread that moves the record's cut
//   from another run's to "deciding" by a compare-and-swap. A subscriber
//   deciding runs the heavy barrier and cuts after the last slot the record
//   says was taken; the publisher giving its run up cuts after what it took.
//   The publisher taking a held slot stores it as taken, runs the light
//   barrier and reads the cut: of the two, at least one sees the other's
//   store, and a publisher that sees "deciding" waits for the decision. So
//   every subscriber finds the same slots passed over, and a slot is never
//   both passed and published. The pass marks of a cut are stored before
//   the decision is, while the slots are still of that round. Every run's
//   first slot is handed out and published, so a subscriber parked in front
//   of a held slot is woken by that publication.
// - A subscriber counts the slots it passed over; an event's sequence is
//   its slot's less that count, the same for every subscriber.

namespace vaxo::core::ipc {
namespace {

enum RunState : int { kIdle = 0, kRunning = 1, kHalted = 2 };

// A full ring: spin briefly, then give the processor away a turn at a
// time. A slot frees as soon as the slowest subscriber finishes one batch,
// which takes far less than the shortest sleep the kernel grants (its timer
// slack alone is 50 us); on a busy machine the subscriber may be the very
// thread waiting for this processor. A longer spin was measured to slow the
// subscriber down: the spinning publisher keeps taking the line of its
// progress.
struct BackOff {
  int attempts = 0;
  void operator()() {
    if (attempts < 100) {
      ++attempts;
      glue::Thread9::onSpinWait();
    } else {
      std::this_thread::yield();
    }
  }
};

// The claim runs of this thread, one per channel it published on lately;
// a channel's run left behind here is passed over by its subscribers.
constexpr std::size_t kRunsPerThread = 4;
// A subscriber's looks at a slot not yet published: pauses between two
// looks at most, and in all before it yields or leaves the wait to the wait
// strategy.
constexpr unsigned kLongestPauseBurst = 64;
constexpr unsigned kPausesBeforeYield = 256;
constexpr std::int64_t kWordsPerLine = 64 / sizeof(std::uint32_t);
// A single publisher's subscriber that finds fewer events than this behind
// a batch it has just handed over pauses this many times before it takes
// them (about a microsecond: a yield's worth, the time a streaming
// publisher takes for some tens of small events), and twice as long each
// time again until it has caught up, at most kLongestGather (about 4 us).
constexpr std::int64_t kShortBatch = 32;
constexpr unsigned kGatherPauses = 32;
constexpr unsigned kLongestGather = 128;

std::atomic<std::uint64_t> gChannelIds{0};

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

namespace {

// A run word: the first held slot of a run and how many follow it held.
constexpr std::int64_t runWord(std::int64_t first, std::int64_t count) { return first * 64 + count; }
constexpr std::int64_t runFirst(std::int64_t run) { return run >> 6; }
constexpr std::int64_t runLast(std::int64_t run) { return (run >> 6) + (run & 63) - 1; }
// A cut word: the first held slot of the run it decides, how many of its
// held slots stay with the publisher, and whether that is decided yet.
constexpr std::int64_t kCutDeciding = 1;
constexpr std::int64_t kCutFinal = 2;
constexpr std::int64_t cutWord(std::int64_t first, std::int64_t kept, std::int64_t state) {
  return first * 256 + kept * 4 + state;
}
constexpr std::int64_t cutFirst(std::int64_t cut) { return cut >> 8; }
constexpr std::int64_t cutAt(std::int64_t cut) { return (cut >> 8) + ((cut >> 2) & 63); }

}  // namespace

// One publishing thread's runs on one channel, as subscribers see them.
struct ChannelBase::RunRecord {
  // The held slots of the thread's current run (runWord), set before their
  // hold marks; -1 before the first.
  alignas(64) std::atomic<std::int64_t> run{-1};
  // The decision on passing over the rest of a run (cutWord).
  std::atomic<std::int64_t> cut{cutWord(-1, 0, kCutFinal)};
  // Set while the owning thread's claim batch lives; under recordsLock_.
  std::shared_ptr<const std::atomic<bool>> owner;
  // The last slot the thread took from a run; written for every event it
  // takes from one, so on a line of its own.
  alignas(64) std::atomic<std::int64_t> taken{-1};
};

struct ChannelBase::ClaimBatch {
  ClaimBatch() = default;
  ClaimBatch(const ClaimBatch&) = delete;
  ClaimBatch& operator=(const ClaimBatch&) = delete;
  ~ClaimBatch() { release(); }
  // Lets the record go: it is handed to another thread once its run is
  // decided or taken. The channel may be gone already; only the flag is
  // touched.
  void release() {
    if (alive) alive->store(false, std::memory_order_release);
    alive.reset();
    record = -1;
  }
  void reset(std::uint64_t id) {
    release();
    channel = id;
    next = 0;
    high = -1;
    end = -2;
    size = 1;
    run = -1;
  }

  std::uint64_t channel = 0;
  // The run not handed out yet: next..high.
  std::int64_t next = 0;
  std::int64_t high = -1;
  // The highest slot of the last run, to see whether others claimed since.
  std::int64_t end = -2;
  std::int64_t size = 1;
  // The run word of the held slots next..high came from.
  std::int64_t run = -1;
  // The thread's record on this channel, once it takes runs.
  std::int32_t record = -1;
  std::shared_ptr<std::atomic<bool>> alive;
};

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
  // The slots before progress that carried no event; written only by the
  // thread handing this subscriber its events.
  std::int64_t passed = 0;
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
  // taken: the slot was held in a run, and its publisher took it.
  NextEvent(const ChannelBase& channel, const Subscriber& subscriber, std::int64_t sequence, bool taken)
      : channel_(channel), subscriber_(subscriber), sequence_(sequence), taken_(taken) {}
  // A held slot not taken is there to be passed over.
  bool satisfied() const override {
    if (subscriber_.haltRequested.load(std::memory_order_acquire) || channel_.isPublished(sequence_)) return true;
    // A single publisher holds no run; its claim cursor is a line it writes
    // for every event, not to be pulled away while it works.
    if (channel_.producerType_ == ProducerType::SINGLE) return false;
    const SlotState state = channel_.markedState(sequence_);
    return state == SlotState::kPassed || (state == SlotState::kHeld && !taken_);
  }

 private:
  const ChannelBase& channel_;
  const Subscriber& subscriber_;
  std::int64_t sequence_;
  bool taken_;
};

ChannelBase::ChannelBase(std::string name, std::int32_t ringSize, ProducerType producerType,
                         std::unique_ptr<WaitStrategy> waitStrategy, std::chrono::milliseconds drainLimit)
    : name_(std::move(name)),
      ringSize_(ringSize),
      mask_(static_cast<std::int64_t>(ringSize) - 1),
      indexShift_(std::countr_zero(static_cast<std::uint32_t>(ringSize))),
      producerType_(producerType),
      waitStrategy_(std::move(waitStrategy)),
      drainLimit_(drainLimit),
      id_(gChannelIds.fetch_add(1, std::memory_order_relaxed) + 1),
      // Runs of at most an eighth of the ring, so that a few publishers'
      // runs held at once leave the others room.
      longestClaimBatch_(std::clamp(ringSize / 8, 1, kLongestClaimBatch)),
      lightTakes_(ProcessBarrier::available()) {
  checkRingSize(ringSize);
  if (producerType_ == ProducerType::MULTI) {
    const auto size = static_cast<std::size_t>(ringSize);
    slotWords_ = std::make_unique<std::atomic<std::uint32_t>[]>(size);
    holdWords_ = std::make_unique<std::atomic<std::int64_t>[]>(size);
    passWords_ = std::make_unique<std::atomic<std::int64_t>[]>(size);
    for (std::size_t i = 0; i < size; ++i) {
      slotWords_[i].store(slotWord(static_cast<std::int64_t>(i) - ringSize, kWordPublished), std::memory_order_relaxed);
      holdWords_[i].store(-1, std::memory_order_relaxed);
      passWords_[i].store(-1, std::memory_order_relaxed);
    }
    if (longestClaimBatch_ > 1) runRecords_ = std::make_unique<RunRecord[]>(static_cast<std::size_t>(kRunRecords));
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

namespace {

// The claim batch (ChannelBase::ClaimBatch) of the channel this thread
// claimed on last: the common case is one thread publishing on one
// channel, claim after claim. A plain pointer, without the guard of the
// array's thread-local construction, and of the initial-exec model, so that
// reading it is one load and no call: a call would save registers, stores
// that wait in line behind the event's.
[[gnu::tls_model("initial-exec")]] thread_local void* tLastClaimBatch = nullptr;

}  // namespace

// Inline at both of its callers: nextOfRun must make no call.
[[gnu::always_inline]] inline ChannelBase::ClaimBatch* ChannelBase::lastClaimBatch() const {
  auto* last = static_cast<ClaimBatch*>(tLastClaimBatch);
  return last != nullptr && last->channel == id_ ? last : nullptr;
}

// Inline at both of its callers, for the same reason. Runs only once the
// channel runs: before that no subscriber passes over a slot, and a run
// held would take room from the others for good. The subscribers fed by the
// publishers take no runs either: a publisher could not wait for a slot
// held by another.
[[gnu::always_inline]] inline bool ChannelBase::takesRuns() const {
  return longestClaimBatch_ > 1 && started_.load(std::memory_order_acquire) && onPublishers_.empty();
}

ChannelBase::ClaimBatch& ChannelBase::claimBatch() {
  ClaimBatch* last = lastClaimBatch();
  if (last != nullptr) [[likely]] return *last;
  last = &findClaimBatch();
  tLastClaimBatch = last;
  return *last;
}

ChannelBase::ClaimBatch& ChannelBase::findClaimBatch() {
  thread_local std::array<ClaimBatch, kRunsPerThread> runs;
  thread_local std::size_t replace = 0;
  for (ClaimBatch& run : runs) {
    if (run.channel == id_) return run;
  }
  ClaimBatch& run = runs[replace];
  replace = (replace + 1) % kRunsPerThread;
  run.reset(id_);
  return run;
}

std::int32_t ChannelBase::acquireRecord(ClaimBatch& batch) {
  std::lock_guard lock(recordsLock_);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(kRunRecords); ++i) {
    RunRecord& record = runRecords_[static_cast<std::size_t>(i)];
    if (record.owner) {
      if (record.owner->load(std::memory_order_acquire)) continue;
      // Its thread let it go; its last run may still wait for subscribers
      // to pass it over.
      const std::int64_t run = record.run.load(std::memory_order_acquire);
      const std::int64_t cut = record.cut.load(std::memory_order_acquire);
      const bool decided = cutFirst(cut) == runFirst(run) && (cut & 3) == kCutFinal;
      if (run >= 0 && !decided && record.taken.load(std::memory_order_acquire) < runLast(run)) continue;
    }
    batch.alive = std::make_shared<std::atomic<bool>>(true);
    record.owner = batch.alive;
    batch.record = i;
    return i;
  }
  return -1;
}

// Inline at both of its callers: nextOfRun must make no call.
[[gnu::always_inline]] inline std::int64_t ChannelBase::recordTake(RunRecord& record, std::int64_t sequence) const {
  record.taken.store(sequence, std::memory_order_relaxed);
  // The subscriber that cuts the run makes the heavy half.
  ProcessBarrier::light(lightTakes_);
  return record.cut.load(std::memory_order_acquire);
}

std::int64_t ChannelBase::nextOfRun() {
  // The claim takeHeld makes, with as few stores on the way as can be (a
  // register saved, a return address): they wait in line behind the
  // stores into the event before, as a single publisher's do. Anything but
  // a slot of an undecided run goes the long way.
  // A thread without a batch of this channel at hand finds it in claim(),
  // so that this function calls nothing but on its way out.
  ClaimBatch* last = lastClaimBatch();
  if (last != nullptr && takesRuns()) {
    ClaimBatch& batch = *last;
    if (batch.next <= batch.high) {
      const std::int64_t s = batch.next;
      RunRecord& record = runRecords_[static_cast<std::size_t>(batch.record)];
      if (cutFirst(recordTake(record, s)) != runFirst(batch.run)) [[likely]] {
        batch.next = s + 1;
        return s;
      }
    }
  }
  return claim(1);
}

std::int64_t ChannelBase::claim(std::int32_t n) {
  if (n < 1 || n > ringSize_) {
    throw util::IllegalArgumentError(
        fmt::format("Can not claim {} slots of the {} slots of channel {}", n, ringSize_, name_));
  }
  if (producerType_ == ProducerType::SINGLE) {
    BackOff backOff;
    const std::int64_t current = claimed_.load(std::memory_order_relaxed);
    const std::int64_t nextSequence = current + n;
    const std::int64_t wrapPoint = nextSequence - ringSize_;
    if (!knownFree(current, n, cachedGating_.load(std::memory_order_relaxed))) {
      std::int64_t gating;
      while (wrapPoint > (gating = minimumGating(current))) backOff();
      cachedGating_.store(gating, std::memory_order_relaxed);
    }
    claimed_.store(nextSequence, std::memory_order_release);
    return nextSequence;
  }
  ClaimBatch* batch = takesRuns() ? &claimBatch() : nullptr;
  if (batch != nullptr && batch->next <= batch->high) {
    if (n == 1) {
      const std::int64_t s = batch->next++;
      if (takeHeld(*batch, s)) return s;
      // Passed over while this thread was away, with the rest of the run.
      batch->size = 1;
      batch->next = batch->high + 1;
    } else {
      // A range must be consecutive and come after this thread's earlier
      // events, so the rest of the run goes.
      giveUpRun(*batch);
      batch->high = batch->next - 1;
    }
  }
  std::int64_t taken = 0;
  const std::int64_t want = (batch != nullptr && n == 1) ? batch->size : n;
  const std::int64_t high = claimRun(n, want, taken);
  const std::int64_t last = high - taken + n;
  if (batch != nullptr) {
    if (last < high) {
      // The rest of the run is held for this thread's later claims (a run
      // longer than one is taken only with a record): only such slots may
      // be passed over, never the claim returned now.
      const std::size_t record = static_cast<std::size_t>(batch->record);
      batch->run = runWord(last + 1, high - last);
      runRecords_[record].run.store(batch->run, std::memory_order_release);
      for (std::int64_t s = last + 1; s <= high; ++s) {
        holdWords_[slotIndex(s)].store(holdMark(s, batch->record), std::memory_order_release);
      }
    }
    // Others claimed since this thread's last run: take longer runs.
    if (batch->end >= 0 && high - taken != batch->end && batch->size < longestClaimBatch_ &&
        (batch->record >= 0 || acquireRecord(*batch) >= 0)) {
      batch->size = std::min<std::int64_t>(batch->size * 2, longestClaimBatch_);
    }
    batch->end = high;
    batch->next = last + 1;
    batch->high = high;
  }
  // Without a batch the claim takes exactly n.
  return last;
}

std::int64_t ChannelBase::claimRun(std::int32_t n, std::int64_t want, std::int64_t& taken) {
  // Concurrent claims: a publisher claims only slots that are free, and
  // waits for room before it claims, never after. A claimant waiting for
  // the slowest subscriber would hold a sequence the subscribers cannot get
  // past; on a busy machine its back-off hands its processor away for a
  // whole time slice, and every subscriber then waits for it while the
  // other publishers fill the ring. A lost race costs one more look at the
  // cursor. A lower bound of the gating progress stays a lower bound, so
  // the cache may be read and written in any order.
  BackOff backOff;
  std::int64_t current = claimed_.load(std::memory_order_relaxed);
  for (;;) {
    std::int64_t take = want;
    if (current + take - ringSize_ > cachedGating_.load(std::memory_order_acquire)) {
      const std::int64_t gating = minimumGating(current);
      // A run takes only the room there is.
      take = std::min<std::int64_t>(take, gating + ringSize_ - current);
      if (take < n) {
        backOff();
        current = claimed_.load(std::memory_order_relaxed);
        continue;
      }
      cachedGating_.store(gating, std::memory_order_release);
    }
    // A run ends where a line of slot words does, so the runs of different
    // publishers share no line.
    if (take > n) {
      const std::int64_t lineEnd = ((current + take + 1) & ~(kWordsPerLine - 1)) - 1;
      if (lineEnd - current >= n) take = lineEnd - current;
    }
    if (claimed_.compare_exchange_weak(current, current + take, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      taken = take;
      return current + take;
    }
  }
}

bool ChannelBase::takeHeld(ClaimBatch& batch, std::int64_t sequence) {
  RunRecord& record = runRecords_[static_cast<std::size_t>(batch.record)];
  std::int64_t cut = recordTake(record, sequence);
  if (cutFirst(cut) != runFirst(batch.run)) return true;
  // A subscriber is deciding: it has seen what this thread took, or cuts
  // before it; either within a few instructions and one barrier.
  for (BackOff backOff; (cut & 3) == kCutDeciding; cut = record.cut.load(std::memory_order_acquire)) backOff();
  return sequence < cutAt(cut);
}

void ChannelBase::giveUpRun(ClaimBatch& batch) {
  cutRun(runRecords_[static_cast<std::size_t>(batch.record)], batch.run, batch.next, true);
  // The subscribers in front of these slots go on past them, as after a
  // publication.
  announce();
}

ChannelBase::SlotState ChannelBase::passOverHeld(std::int64_t sequence) {
  const std::size_t i = slotIndex(sequence);
  auto passedOr = [&](SlotState otherwise) {
    return passWords_[i].load(std::memory_order_acquire) == passMark(sequence) ? SlotState::kPassed : otherwise;
  };
  const std::int64_t hold = holdWords_[i].load(std::memory_order_acquire);
  if ((hold >> 6) != sequence) return passedOr(SlotState::kFilling);
  RunRecord& record = runRecords_[static_cast<std::size_t>(hold & 63)];
  const std::int64_t run = record.run.load(std::memory_order_acquire);
  // The run moved on: the slot was taken, or passed over already.
  if (sequence < runFirst(run) || sequence > runLast(run)) return passedOr(SlotState::kFilling);
  if (record.taken.load(std::memory_order_acquire) >= sequence) return SlotState::kFilling;
  const std::int64_t from = cutRun(record, run, sequence, false);
  if (from < 0) return passedOr(SlotState::kHeld);
  return sequence >= from ? SlotState::kPassed : SlotState::kFilling;
}

std::int64_t ChannelBase::cutRun(RunRecord& record, std::int64_t run, std::int64_t from, bool owner) {
  const std::int64_t first = runFirst(run);
  const std::int64_t last = runLast(run);
  BackOff backOff;
  for (;;) {
    std::int64_t cut = record.cut.load(std::memory_order_acquire);
    if (cutFirst(cut) == first) {
      if ((cut & 3) == kCutFinal) return cutAt(cut);
      backOff();
      continue;
    }
    // The decision on an earlier run of the record ends first.
    if ((cut & 3) == kCutDeciding) {
      backOff();
      continue;
    }
    const std::int64_t before = cut;
    if (!record.cut.compare_exchange_weak(cut, cutWord(first, 0, kCutDeciding), std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
      continue;
    }
    std::int64_t at = from;
    if (!owner) {
      // Without the barrier the publisher may be taking a slot unseen; and
      // a run that moved on meanwhile was settled without this thread.
      if (!ProcessBarrier::heavy() || record.run.load(std::memory_order_acquire) != run) {
        record.cut.store(before, std::memory_order_release);
        return -1;
      }
      at = std::max(from, record.taken.load(std::memory_order_acquire) + 1);
    }
    at = std::min(at, last + 1);
    for (std::int64_t s = at; s <= last; ++s) passWords_[slotIndex(s)].store(passMark(s), std::memory_order_release);
    record.cut.store(cutWord(first, at - first, kCutFinal), std::memory_order_release);
    return at;
  }
}

void ChannelBase::publishMarks(std::int64_t lowest, std::int64_t highest) {
  for (std::int64_t s = lowest; s <= highest; ++s) {
    slotWords_[slotIndex(s)].store(slotWord(s, kWordPublished), std::memory_order_release);
  }
  announce();
}

void ChannelBase::handToPublishersSubscribers() {
  waitStrategy_->signalAllWhenBlocking();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (Subscriber* subscriber : onPublishers_) {
    if (subscriber->open.load(std::memory_order_relaxed)) deliverOnPublisher(*subscriber);
  }
}

bool ChannelBase::deliverBatch(Subscriber& subscriber, std::int64_t lowest, std::int64_t highest) {
  std::int64_t failedAt = lowest;
  try {
    subscriber.delivery->deliver(lowest, highest, subscriber.passed, failedAt);
  } catch (...) {
    subscriber.failure = std::current_exception();
    report(fmt::format("Exception processing: {} {}", failedAt - subscriber.passed,
                       describeSafely(*subscriber.delivery, failedAt)),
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
      leftOver = !handOverReady(subscriber, budget) && !subscriber.retired.load(std::memory_order_relaxed);
    }
    subscriber.delivering.store(false, std::memory_order_release);
    if (leftOver) {
      subscriber.wake.fetch_add(1, std::memory_order_release);
      subscriber.wake.notify_all();
      return;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (subscriber.retired.load(std::memory_order_acquire) ||
        !isReady(subscriber.progress.load(std::memory_order_acquire) + 1)) {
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
    while (!subscriber.retired.load(std::memory_order_acquire) &&
           !subscriber.haltRequested.load(std::memory_order_acquire) &&
           isReady(subscriber.progress.load(std::memory_order_acquire) + 1)) {
      if (subscriber.delivering.exchange(true, std::memory_order_acquire)) break;
      if (!subscriber.retired.load(std::memory_order_relaxed)) {
        std::int64_t budget = ringSize_;
        handOverReady(subscriber, budget);
      }
      subscriber.delivering.store(false, std::memory_order_release);
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    subscriber.wake.wait(seen, std::memory_order_acquire);
  }
  // Whoever is handing over an event finishes it; then nobody does again.
  while (subscriber.delivering.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}

bool ChannelBase::handOverReady(Subscriber& subscriber, std::int64_t& budget) {
  std::int64_t next = subscriber.progress.load(std::memory_order_relaxed) + 1;
  for (;;) {
    if (!isPublished(next)) {
      if (markedState(next) != SlotState::kPassed) return true;
      ++subscriber.passed;
      subscriber.progress.store(next, std::memory_order_release);
      ++next;
      continue;
    }
    if (budget <= 0) return false;
    const std::int64_t highest = highestPublished(next, next + budget - 1);
    if (!deliverBatch(subscriber, next, highest)) return false;
    budget -= highest - next + 1;
    next = highest + 1;
  }
}

bool ChannelBase::isPublished(std::int64_t sequence) const {
  if (producerType_ == ProducerType::SINGLE) return published_.load(std::memory_order_acquire) >= sequence;
  return slotWords_[slotIndex(sequence)].load(std::memory_order_acquire) == slotWord(sequence, kWordPublished);
}

ChannelBase::SlotState ChannelBase::markedState(std::int64_t sequence) const {
  if (producerType_ == ProducerType::SINGLE) {
    return published_.load(std::memory_order_acquire) >= sequence ? SlotState::kPublished : SlotState::kUnclaimed;
  }
  const std::size_t i = slotIndex(sequence);
  if (slotWords_[i].load(std::memory_order_acquire) == slotWord(sequence, kWordPublished)) return SlotState::kPublished;
  if (passWords_[i].load(std::memory_order_acquire) == passMark(sequence)) return SlotState::kPassed;
  const std::int64_t hold = holdWords_[i].load(std::memory_order_acquire);
  if ((hold >> 6) != sequence) return SlotState::kUnclaimed;
  const RunRecord& record = runRecords_[static_cast<std::size_t>(hold & 63)];
  const std::int64_t run = record.run.load(std::memory_order_acquire);
  // Whether its publisher took it already is left to passOverHeld: the
  // line it writes for every event is not to be pulled away at each look.
  if (sequence >= runFirst(run) && sequence <= runLast(run)) return SlotState::kHeld;
  // The run moved on: the slot was taken, or passed over just now.
  return passWords_[i].load(std::memory_order_acquire) == passMark(sequence) ? SlotState::kPassed : SlotState::kFilling;
}

ChannelBase::SlotState ChannelBase::slotState(std::int64_t sequence) const {
  const SlotState state = markedState(sequence);
  if (state != SlotState::kUnclaimed) return state;
  // Claimed and not yet marked: its publisher is about to take it.
  return getCursor() >= sequence ? SlotState::kFilling : SlotState::kUnclaimed;
}

bool ChannelBase::isReady(std::int64_t sequence) const {
  if (isPublished(sequence)) return true;
  return producerType_ == ProducerType::MULTI && markedState(sequence) == SlotState::kPassed;
}

std::int64_t ChannelBase::highestPublished(std::int64_t lowest, std::int64_t limit) const {
  if (producerType_ == ProducerType::SINGLE) return std::min(published_.load(std::memory_order_acquire), limit);
  // A slot not yet published in this round still carries an older round
  // number, so the scan ends at the first gap without reading the claim
  // cursor, the line every claim writes. A batch never spans more than the
  // ring: the slots after that belong to the next round.
  const std::int64_t last = std::min(lowest + mask_, limit);
  for (std::int64_t s = lowest + 1; s <= last; ++s) {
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

ChannelBase::SlotState ChannelBase::awaitSlot(const Subscriber& subscriber, std::int64_t sequence, bool taken) const {
  // Bounded: a claim that is never published must not hold a processor. A
  // slot held in a run waits only a few looks: its publisher takes it at
  // once when it runs, and may not come back for a long time. So does one
  // not claimed yet, which a running publisher claims within nanoseconds;
  // after that the wait strategy looks on for as long as the thread's
  // recent waits say. The pauses between looks double: a subscriber that
  // looks at the line its publisher writes for every event takes that line
  // away each time and slows the publisher down to the hand-over of single
  // events, while one that looks less often finds a batch waiting, at the
  // cost of at most the time it has waited already.
  const auto until = std::chrono::steady_clock::now() + LookBudget::kLongestLook;
  unsigned pauses = 0;
  for (unsigned burst = 1;; burst = std::min(burst * 2, kLongestPauseBurst)) {
    SlotState state = markedState(sequence);
    if (state == SlotState::kPublished || state == SlotState::kPassed) return state;
    if (subscriber.haltRequested.load(std::memory_order_acquire)) return state;
    if (pauses < kPausesBeforeYield) {
      if (state == SlotState::kHeld && !taken && pauses >= BlockingWaitStrategy::kPausingLooks) return state;
      for (unsigned i = 0; i < burst; ++i) glue::Thread9::onSpinWait();
      pauses += burst;
    } else {
      // Only here the claim cursor, the line every claim writes, tells a
      // slot being filled from one not claimed.
      if (state == SlotState::kUnclaimed) state = slotState(sequence);
      if (taken && state == SlotState::kHeld) state = SlotState::kFilling;
      if (state != SlotState::kFilling || std::chrono::steady_clock::now() >= until) return state;
      std::this_thread::yield();
    }
  }
}

void ChannelBase::deliverEvents(Subscriber& subscriber) {
  std::int64_t nextSequence = subscriber.progress.load(std::memory_order_relaxed) + 1;
  if (producerType_ == ProducerType::SINGLE) {
    unsigned gather = kGatherPauses;
    for (;;) {
      if (subscriber.haltRequested.load(std::memory_order_acquire)) return;
      // One read of the publisher's mark per batch: the publisher writes that
      // line for every event, and each read takes it away once.
      std::int64_t published = published_.load(std::memory_order_acquire);
      if (published < nextSequence) {
        waitStrategy_->waitFor(NextEvent(*this, subscriber, nextSequence, false));
        if (subscriber.haltRequested.load(std::memory_order_acquire)) return;
        published = published_.load(std::memory_order_acquire);
        gather = kGatherPauses;
      } else if (published - nextSequence + 1 < kShortBatch) {
        // The publisher is streaming and only a few events came during the
        // last batch: this thread is right behind it, and each read of the
        // mark takes its line from the publisher, whose next store then
        // waits for it (and every store after that one) for the time a line
        // takes between two processors. A pause lets a batch gather; one
        // that comes again before this thread catches up means a stream,
        // and the pauses double, up to a few microseconds: a batch of a
        // hundred or more small events carries that wait.
        for (unsigned i = 0; i < gather; ++i) glue::Thread9::onSpinWait();
        gather = std::min(gather * 2, kLongestGather);
        published = published_.load(std::memory_order_acquire);
      }
      const std::int64_t available = std::min(published, nextSequence + kLongestBatch - 1);
      std::int64_t failedAt = nextSequence;
      try {
        subscriber.delivery->deliver(nextSequence, available, 0, failedAt);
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
  for (;;) {
    if (subscriber.haltRequested.load(std::memory_order_acquire)) return;
    if (!isPublished(nextSequence)) {
      SlotState state = markedState(nextSequence);
      if (state == SlotState::kHeld) state = awaitSlot(subscriber, nextSequence, false);
      // Not handed out in time: the rest of its run is passed over with it,
      // unless its publisher took it meanwhile.
      bool taken = false;
      if (state == SlotState::kHeld) {
        state = passOverHeld(nextSequence);
        if (state == SlotState::kHeld) continue;
        taken = state == SlotState::kFilling;
      }
      if (state == SlotState::kPassed) {
        ++subscriber.passed;
        ++nextSequence;
        continue;
      }
      if (state != SlotState::kPublished) {
        // The slots passed over are free before this thread waits.
        if (subscriber.progress.load(std::memory_order_relaxed) < nextSequence - 1) {
          subscriber.progress.store(nextSequence - 1, std::memory_order_release);
        }
        // The next event claimed already is being filled by a publisher
        // that runs: waiting for it by parking would cost a wake-up far
        // longer than the fill. The next one of a running stream comes
        // within a few looks; the wait strategy sees only the waits that
        // outlast them, so its budget follows the pauses of the stream,
        // not the nanoseconds between two of its events (a budget cut down
        // to those would park this thread at the publisher's first hiccup).
        state = awaitSlot(subscriber, nextSequence, taken);
        if (state == SlotState::kUnclaimed || state == SlotState::kFilling || (taken && state == SlotState::kHeld)) {
          waitStrategy_->waitFor(NextEvent(*this, subscriber, nextSequence, taken));
        }
        continue;
      }
    }
    // Progress moves once per batch, and a full ring's publishers wait for
    // it: a long run of events goes in several batches, so that they fill
    // the freed slots while the rest is handed over.
    const std::int64_t available = highestPublished(nextSequence, nextSequence + kLongestBatch - 1);
    std::int64_t failedAt = nextSequence;
    try {
      subscriber.delivery->deliver(nextSequence, available, subscriber.passed, failedAt);
    } catch (...) {
      subscriber.failure = std::current_exception();
      report(fmt::format("Exception processing: {} {}", failedAt - subscriber.passed,
                         describeSafely(*subscriber.delivery, failedAt)),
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
    // Slots held in runs that will not be handed out are passed over by
    // subscribers that are awake.
    waitStrategy_->wakeAll();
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
