// The event ring against moodycamel's ConcurrentQueue: producers hand
// events of 64 and 1500 bytes to one consumer, 1 -> 1 and 4 -> 1. Each
// iteration publishes kEventsPerProducer events per producer and waits
// until the consumer has seen them all.

#include <concurrentqueue/concurrentqueue.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/ipc/channel.hpp"
#include "core/ipc/timestamp.hpp"
#include "support/ratio_reporter.hpp"

namespace {

using namespace vaxo::core::ipc;

constexpr std::int64_t kEventsPerProducer = 20'000;

template <std::size_t N>
struct Slot : TimestampedEvent {
  std::array<std::byte, N> bytes{};
};

template <std::size_t N>
class Counter final : public EventSubscriber<Slot<N>> {
 public:
  void onEvent(Slot<N>& event, std::int64_t, bool endOfBatch) override {
    checksum_ += static_cast<unsigned>(event.bytes[N - 1]);
    ++pending_;
    if (endOfBatch) {
      seen.fetch_add(pending_, std::memory_order_release);
      pending_ = 0;
    }
  }
  std::atomic<std::int64_t> seen{0};

 private:
  std::int64_t pending_ = 0;
  unsigned checksum_ = 0;
};

template <std::size_t N>
void ours(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  Counter<N> counter;
  auto channel = typename Channel<Slot<N>>::Builder()
                     .name("bench")
                     .ringSize(4096)
                     .producerType(producers == 1 ? ProducerType::SINGLE : ProducerType::MULTI)
                     .build();
  channel->addSubscriber(counter);
  channel->start();
  std::array<std::byte, N> payload{};
  payload[N - 1] = std::byte{1};
  std::int64_t target = 0;
  for (auto _ : state) {
    target += producers * kEventsPerProducer;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([&] {
        for (std::int64_t i = 0; i < kEventsPerProducer; ++i) {
          const std::int64_t s = channel->next();
          std::memcpy(channel->get(s).bytes.data(), payload.data(), N);
          channel->publish(s);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    while (counter.seen.load(std::memory_order_acquire) < target) std::this_thread::yield();
  }
  channel->shutdown();
  state.SetItemsProcessed(state.iterations() * producers * kEventsPerProducer);
}

template <std::size_t N>
void peer(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  moodycamel::ConcurrentQueue<std::array<std::byte, N>> queue(4096);
  std::atomic<std::int64_t> seen{0};
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    std::array<std::byte, N> item{};
    unsigned checksum = 0;
    while (!stop.load(std::memory_order_acquire)) {
      if (queue.try_dequeue(item)) {
        checksum += static_cast<unsigned>(item[N - 1]);
        seen.fetch_add(1, std::memory_order_release);
      }
    }
    benchmark::DoNotOptimize(checksum);
  });
  std::array<std::byte, N> payload{};
  payload[N - 1] = std::byte{1};
  std::int64_t target = 0;
  for (auto _ : state) {
    target += producers * kEventsPerProducer;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([&] {
        moodycamel::ProducerToken token(queue);
        for (std::int64_t i = 0; i < kEventsPerProducer; ++i) {
          // A bounded ring: wait for room, as ours does.
          while (queue.size_approx() >= 4096) std::this_thread::yield();
          queue.enqueue(token, payload);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    while (seen.load(std::memory_order_acquire) < target) std::this_thread::yield();
  }
  stop.store(true, std::memory_order_release);
  consumer.join();
  state.SetItemsProcessed(state.iterations() * producers * kEventsPerProducer);
}

#define VAXO_RING_CASE(size)                                                                                   \
  BENCHMARK(ours<size>)->Name("ring_" #size "B_1to1/ours")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK(peer<size>)->Name("ring_" #size "B_1to1/peer")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK(ours<size>)->Name("ring_" #size "B_4to1/ours")->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK(peer<size>)->Name("ring_" #size "B_4to1/peer")->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond)

VAXO_RING_CASE(64);
VAXO_RING_CASE(1500);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
