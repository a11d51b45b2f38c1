// The event ring against moodycamel's ConcurrentQueue: producers hand
// events of 64 and 1500 bytes to one consumer, 1 -> 1 and 4 -> 1. Each
// iteration publishes kEventsPerProducer events per producer and waits
// until the consumer has seen them all.
//
// Both sides do the same work per event and wait the same way, and the
// queue takes its documented fast paths:
// - producers are threads of one pool started once per benchmark and woken
//   for every iteration, the same pool for both sides;
// - every producer copies one event of N bytes in per item (ours into its
//   claimed slot, the queue's enqueue through a producer token);
// - the consumer reads one byte of every event where it lies: ours in its
//   slot, the queue's through an output iterator handed to
//   try_dequeue_bulk, which sees each element in its block without copying
//   it out; it dequeues with a consumer token;
// - the consumer publishes its count with one store per batch (ours at the
//   end of a batch, the queue's per bulk dequeue), to a line of its own
//   that no per-event write shares;
// - the queue is unbounded, so its producers keep it at the ring's size by
//   checking size_approx() every kBoundCheckEvery items: close to the
//   ring's bound without paying for the check on every item;
// - an empty consumer and a full producer yield, and every thread runs at
//   the same nice value (printed beside the figures).

#include <concurrentqueue/concurrentqueue.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/ipc/channel.hpp"
#include "core/ipc/timestamp.hpp"
#include "support/priority.hpp"
#include "support/ratio_reporter.hpp"

namespace {

using namespace vaxo::core::ipc;

constexpr std::int64_t kEventsPerProducer = 50'000;
constexpr std::int32_t kRingSize = 4096;
constexpr std::int64_t kBoundCheckEvery = 64;

template <std::size_t N>
struct Slot : TimestampedEvent {
  std::array<std::byte, N> bytes{};
};

template <std::size_t N>
using Item = std::array<std::byte, N>;

// Producer threads started once and run for every iteration: creating
// threads inside the timed loop would measure thread start-up.
class ProducerPool {
 public:
  // work(p) is what producer p does in one iteration.
  ProducerPool(int producers, std::function<void(int)> work) : work_(std::move(work)) {
    for (int p = 0; p < producers; ++p) threads_.emplace_back([this, p] { serve(p); });
  }
  ~ProducerPool() {
    stop_.store(true, std::memory_order_release);
    round_.fetch_add(1, std::memory_order_release);
    round_.notify_all();
  }
  ProducerPool(const ProducerPool&) = delete;
  ProducerPool& operator=(const ProducerPool&) = delete;

  // Runs work() once on every producer; returns once all have finished.
  void runRound() {
    finished_.store(0, std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_release);
    round_.notify_all();
    const int all = static_cast<int>(threads_.size());
    while (finished_.load(std::memory_order_acquire) < all) std::this_thread::yield();
  }

 private:
  void serve(int producer) {
    std::uint64_t seen = 0;
    for (;;) {
      round_.wait(seen, std::memory_order_acquire);
      seen = round_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_acquire)) return;
      work_(producer);
      finished_.fetch_add(1, std::memory_order_acq_rel);
    }
  }

  std::function<void(int)> work_;
  std::atomic<std::uint64_t> round_{0};
  std::atomic<int> finished_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::jthread> threads_;  // last: joined before the state above goes
};

template <std::size_t N>
class Counter final : public EventSubscriber<Slot<N>> {
 public:
  void onEvent(Slot<N>& event, std::int64_t, bool endOfBatch) override {
    checksum_ += static_cast<unsigned>(event.bytes[N - 1]);
    ++total_;
    if (endOfBatch) seen.store(total_, std::memory_order_release);
  }
  void onShutdown() override { benchmark::DoNotOptimize(checksum_); }

 private:
  std::int64_t total_ = 0;
  unsigned checksum_ = 0;

 public:
  // On a line of its own: the benchmark's thread reads it while the counts
  // above change for every event.
  alignas(64) std::atomic<std::int64_t> seen{0};
};

// An output iterator for try_dequeue_bulk that reads each element where
// the queue holds it, as our subscriber reads its slot.
template <std::size_t N>
struct InPlaceReader {
  struct Sink {
    unsigned* checksum;
    Sink& operator=(Item<N>&& item) noexcept {
      *checksum += static_cast<unsigned>(item[N - 1]);
      return *this;
    }
  };
  unsigned* checksum;
  Sink operator*() const noexcept { return Sink{checksum}; }
  InPlaceReader& operator++() noexcept { return *this; }
  InPlaceReader operator++(int) noexcept { return *this; }
};

template <std::size_t N>
void ours(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  Counter<N> counter;
  auto channel = typename Channel<Slot<N>>::Builder()
                     .name("bench")
                     .ringSize(kRingSize)
                     .producerType(producers == 1 ? ProducerType::SINGLE : ProducerType::MULTI)
                     .build();
  channel->addSubscriber(counter);
  channel->start();
  Item<N> payload{};
  payload[N - 1] = std::byte{1};
  {
    ProducerPool pool(producers, [&](int) {
      for (std::int64_t i = 0; i < kEventsPerProducer; ++i) {
        const std::int64_t s = channel->next();
        std::memcpy(channel->get(s).bytes.data(), payload.data(), N);
        channel->publish(s);
      }
    });
    std::int64_t target = 0;
    for (auto _ : state) {
      target += producers * kEventsPerProducer;
      pool.runRound();
      while (counter.seen.load(std::memory_order_acquire) < target) std::this_thread::yield();
    }
    vaxo::bench::reportNice(state);
  }
  channel->shutdown();
  state.SetItemsProcessed(state.iterations() * producers * kEventsPerProducer);
}

template <std::size_t N>
void peer(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  moodycamel::ConcurrentQueue<Item<N>> queue(kRingSize);
  alignas(64) std::atomic<std::int64_t> seen{0};
  std::atomic<bool> stop{false};
  std::jthread consumer([&] {
    moodycamel::ConsumerToken token(queue);
    unsigned checksum = 0;
    std::int64_t total = 0;
    while (!stop.load(std::memory_order_acquire)) {
      const std::size_t got = queue.try_dequeue_bulk(token, InPlaceReader<N>{&checksum}, kRingSize);
      if (got == 0) {
        std::this_thread::yield();
        continue;
      }
      total += static_cast<std::int64_t>(got);
      seen.store(total, std::memory_order_release);
    }
    benchmark::DoNotOptimize(checksum);
  });
  Item<N> payload{};
  payload[N - 1] = std::byte{1};
  {
    // One token per producer, kept for the whole benchmark as a
    // long-lived producer would keep it.
    std::vector<std::unique_ptr<moodycamel::ProducerToken>> tokens;
    for (int p = 0; p < producers; ++p) tokens.push_back(std::make_unique<moodycamel::ProducerToken>(queue));
    ProducerPool pool(producers, [&](int p) {
      moodycamel::ProducerToken& token = *tokens[static_cast<std::size_t>(p)];
      for (std::int64_t i = 0; i < kEventsPerProducer; ++i) {
        if (i % kBoundCheckEvery == 0) {
          while (queue.size_approx() >= static_cast<std::size_t>(kRingSize)) std::this_thread::yield();
        }
        queue.enqueue(token, payload);
      }
    });
    std::int64_t target = 0;
    for (auto _ : state) {
      target += producers * kEventsPerProducer;
      pool.runRound();
      while (seen.load(std::memory_order_acquire) < target) std::this_thread::yield();
    }
    vaxo::bench::reportNice(state);
  }
  stop.store(true, std::memory_order_release);
  state.SetItemsProcessed(state.iterations() * producers * kEventsPerProducer);
}

#define VAXO_RING_SIDE(size, side, producers)                         \
  BENCHMARK(side<size>)                                               \
      ->Name("ring_" #size "B_" #producers "to1/" #side)              \
      ->Arg(producers)                                                \
      ->UseRealTime()                                                 \
      ->Unit(benchmark::kMillisecond)
#define VAXO_RING_CASE(size)      \
  VAXO_RING_SIDE(size, ours, 1);  \
  VAXO_RING_SIDE(size, peer, 1);  \
  VAXO_RING_SIDE(size, ours, 4);  \
  VAXO_RING_SIDE(size, peer, 4)

VAXO_RING_CASE(64);
VAXO_RING_CASE(1500);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
