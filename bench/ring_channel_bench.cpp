// Publish-to-consume throughput of the event ring against the queue most
// code would write instead: a std::deque behind a std::mutex with a
// std::condition_variable. Each iteration publishes a burst of events and
// waits until every consumer has seen the last one, so the figure covers
// the whole hand-over, wake-ups included.
//
// Cases: one producer and one consumer; four producers and one consumer;
// one producer and two consumers (the ring broadcasts, the peer keeps one
// queue per consumer).

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ipc/channel.hpp"
#include "core/ipc/timestamp.hpp"
#include "support/ratio_reporter.hpp"

namespace {

using vaxo::core::ipc::Channel;
using vaxo::core::ipc::EventSubscriber;
using vaxo::core::ipc::ProducerType;
using vaxo::core::ipc::TimestampedEvent;

// Two runners time the same loop: runOurs drives the ring through publishBurst with Counter
// subscribers, while runPeer pushes into the LockedQueues that PeerConsumers drains on its own
// threads. Producers and consumers meet only in running totals: each consumer stores how many
// events it has handled, and the benchmark thread waits until that reaches the number published so
// far. Neither total is reset between iterations, so the second one waits for 40,000. Consumers
// must be running before the timed loop and are stopped after it.
constexpr std::int64_t kBurst = 20'000;
// Smaller than a burst, so slots are reused within one: 20,000 / 4096 is nearly five passes.
constexpr std::int32_t kRingSize = 4096;

struct Tick : TimestampedEvent {
  std::int64_t value = 0;
};

// Counts what it sees; the benchmark thread spins on the count.
class Counter final : public EventSubscriber<Tick> {
 public:
  void onEvent(Tick& event, std::int64_t, bool endOfBatch) override {
    sum_ += event.value;
    ++local_;
    // The plain counter becomes visible once per batch, not once per event; the release store
    // pairs with the acquire load in awaitAtLeast.
    if (endOfBatch) seen_.store(local_, std::memory_order_release);
  }
  void awaitAtLeast(std::int64_t n) const {
    while (seen_.load(std::memory_order_acquire) < n) std::this_thread::yield();
  }
  std::int64_t sum() const { return sum_; }

 private:
  std::int64_t local_ = 0;
  std::int64_t sum_ = 0;
  std::atomic<std::int64_t> seen_{0};
};

// Each sequence is claimed, filled and then published; the value has to be written before publish
// hands the slot to consumers.
void publishBurst(Channel<Tick>& channel, std::int64_t count, std::int64_t first) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t s = channel.next();
    channel.get(s).value = first + i;
    channel.publish(s);
  }
}

// The peer: one unbounded queue per consumer, drained in one lock per wake.
class LockedQueue {
 public:
  void push(std::int64_t value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(Tick{});
      queue_.back().value = value;
    }
    // Notifying after the lock is released spares the woken consumer a wait for the mutex. One
    // wake-up is enough, as each queue has a single consumer.
    ready_.notify_one();
  }
  // Consumer loop; returns when stopped.
  void consume(std::atomic<std::int64_t>& seen) {
    std::deque<Tick> taken;
    std::int64_t count = 0;
    std::int64_t sum = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || stopped_; });
        // Leaves only once the queue is empty, so events pushed before the stop are still counted.
        if (queue_.empty() && stopped_) return;
        // Swapping takes the whole backlog in constant time, and the summing below runs without
        // blocking producers.
        taken.swap(queue_);
      }
      for (const Tick& tick : taken) sum += tick.value;
      count += static_cast<std::int64_t>(taken.size());
      taken.clear();
      benchmark::DoNotOptimize(sum);
      seen.store(count, std::memory_order_release);
    }
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex so that the change cannot fall between the consumer's predicate check
      // and its sleep, which would lose the wake-up.
      stopped_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Tick> queue_;
  bool stopped_ = false;
};

struct PeerConsumers {
  explicit PeerConsumers(std::size_t n) : queues(n), seen(n) {
    for (std::size_t i = 0; i < n; ++i) {
      // The counter must exist before its thread starts, because the thread dereferences it at
      // once.
      seen[i] = std::make_unique<std::atomic<std::int64_t>>(0);
      threads.emplace_back([this, i] { queues[i].consume(*seen[i]); });
    }
  }
  // The queues must be stopped here: the jthread destructors join next, and consume does not look
  // at their stop tokens.
  ~PeerConsumers() {
    for (auto& queue : queues) queue.stop();
  }
  void awaitAtLeast(std::int64_t n) const {
    for (const auto& count : seen) {
      while (count->load(std::memory_order_acquire) < n) std::this_thread::yield();
    }
  }
  std::deque<LockedQueue> queues;
  std::vector<std::unique_ptr<std::atomic<std::int64_t>>> seen;
  // Declared last, hence destroyed first: the threads are joined while the queues and counters
  // they use still exist.
  std::vector<std::jthread> threads;
};

void runOurs(benchmark::State& state, ProducerType type, int producers, int consumers) {
  auto channel = Channel<Tick>::Builder().name("bench").ringSize(kRingSize).producerType(type).build();
  std::vector<std::unique_ptr<Counter>> counters;
  for (int c = 0; c < consumers; ++c) {
    counters.push_back(std::make_unique<Counter>());
    // The subscriber is passed by reference; holding it through a unique_ptr keeps its address
    // fixed when the vector grows.
    channel->addSubscriber(*counters.back());
  }
  channel->start();
  std::int64_t published = 0;
  for (auto _ : state) {
    if (producers == 1) {
      publishBurst(*channel, kBurst, published);
    } else {
      std::vector<std::jthread> threads;
      for (int p = 0; p < producers; ++p) {
        // The producer count must divide kBurst: four threads publish 5,000 each, 20,000 in all. A
        // remainder would leave the wait below short of its target forever. The jthreads join at
        // the end of this block.
        threads.emplace_back([&, p] { publishBurst(*channel, kBurst / producers, p * kBurst); });
      }
    }
    published += kBurst;
    for (const auto& counter : counters) counter->awaitAtLeast(published);
  }
  // Comes before the return because the counters, declared after the channel, are destroyed before
  // it.
  channel->shutdown();
  // Counts events published, not deliveries: two consumers still give 20,000 per iteration.
  state.SetItemsProcessed(state.iterations() * kBurst);
}

void runPeer(benchmark::State& state, int producers, int consumers) {
  PeerConsumers peers(static_cast<std::size_t>(consumers));
  std::int64_t published = 0;
  auto pushBurst = [&](std::int64_t count, std::int64_t first) {
    for (std::int64_t i = 0; i < count; ++i) {
      // With two consumers each event costs two pushes, each with its own lock and notification.
      for (auto& queue : peers.queues) queue.push(first + i);
    }
  };
  for (auto _ : state) {
    if (producers == 1) {
      pushBurst(kBurst, published);
    } else {
      std::vector<std::jthread> threads;
      for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] { pushBurst(kBurst / producers, p * kBurst); });
      }
    }
    published += kBurst;
    peers.awaitAtLeast(published);
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_OneToOneOurs(benchmark::State& state) { runOurs(state, ProducerType::SINGLE, 1, 1); }
void BM_OneToOnePeer(benchmark::State& state) { runPeer(state, 1, 1); }
void BM_FourToOneOurs(benchmark::State& state) { runOurs(state, ProducerType::MULTI, 4, 1); }
void BM_FourToOnePeer(benchmark::State& state) { runPeer(state, 4, 1); }
void BM_OneToTwoOurs(benchmark::State& state) { runOurs(state, ProducerType::SINGLE, 1, 2); }
void BM_OneToTwoPeer(benchmark::State& state) { runPeer(state, 1, 2); }

// Wall-clock time is needed since much of the work runs on other threads. The reporter pairs cases
// by the text before "/ours" and "/peer", so both names must share it.
BENCHMARK(BM_OneToOneOurs)->Name("spsc/ours")->UseRealTime();
BENCHMARK(BM_OneToOnePeer)->Name("spsc/peer")->UseRealTime();
BENCHMARK(BM_FourToOneOurs)->Name("mpsc4/ours")->UseRealTime();
BENCHMARK(BM_FourToOnePeer)->Name("mpsc4/peer")->UseRealTime();
BENCHMARK(BM_OneToTwoOurs)->Name("fanout2/ours")->UseRealTime();
BENCHMARK(BM_OneToTwoPeer)->Name("fanout2/peer")->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
