#include "core/ipc/channel.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "channel_test_support.hpp"
#include "core/ipc/abstract_publisher.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc {
namespace {

using testing::Recorder;
using testing::Tick;

std::unique_ptr<Channel<Tick>> makeChannel(std::int32_t ringSize, ProducerType type = ProducerType::SINGLE,
                                           std::string name = "ticks") {
  return Channel<Tick>::Builder().name(std::move(name)).ringSize(ringSize).producerType(type).build();
}

void publishValue(ChannelBase& base, Channel<Tick>& channel, std::int64_t value) {
  const std::int64_t s = base.next();
  channel.get(s).value = value;
  base.publish(s);
}

void publishValue(Channel<Tick>& channel, std::int64_t value) { publishValue(channel, channel, value); }

TEST(ChannelTest, RingSizesArePowersOfTwo) {
  for (std::int32_t bad : {0, -4, 3, 6, 1000}) {
    EXPECT_THROW(makeChannel(bad), util::IllegalArgumentError) << bad;
  }
  for (std::int32_t good : {1, 2, 512, 4096}) {
    int made = 0;
    auto channel = Channel<Tick>::Builder()
                       .ringSize(good)
                       .eventFactory([&] {
                         ++made;
                         return std::make_unique<Tick>();
                       })
                       .build();
    EXPECT_EQ(made, good);
    EXPECT_EQ(channel->getRingSize(), good);
  }
}

TEST(ChannelTest, EventsPublishedBeforeStartArriveInOneBatch) {
  for (ProducerType type : {ProducerType::SINGLE, ProducerType::MULTI}) {
    auto channel = makeChannel(8, type);
    Recorder recorder;
    channel->addSubscriber(recorder);
    for (int i = 0; i < 5; ++i) publishValue(*channel, 100 + i);
    channel->start();
    ASSERT_TRUE(recorder.awaitCount(5));
    const auto received = recorder.received();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(received[static_cast<std::size_t>(i)].sequence, i);
      EXPECT_EQ(received[static_cast<std::size_t>(i)].value, 100 + i);
      EXPECT_EQ(received[static_cast<std::size_t>(i)].endOfBatch, i == 4);
    }
    // A lone event is the end of its own batch.
    publishValue(*channel, 7);
    ASSERT_TRUE(recorder.awaitCount(6));
    EXPECT_TRUE(recorder.received()[5].endOfBatch);
    EXPECT_EQ(recorder.received()[5].sequence, 5);
    channel->shutdown();
    EXPECT_EQ(recorder.starts(), 1);
    EXPECT_EQ(recorder.shutdowns(), 1);
  }
}

TEST(ChannelTest, AFullRingHoldsThePublisherUntilTheSubscriberBegins) {
  auto channel = makeChannel(4);
  Recorder recorder;
  channel->addSubscriber(recorder);
  for (int i = 0; i < 4; ++i) publishValue(*channel, i);
  std::promise<std::int64_t> claimed;
  std::jthread publisher([&] { claimed.set_value(channel->next()); });
  auto result = claimed.get_future();
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  channel->start();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const std::int64_t s = result.get();
  EXPECT_EQ(s, 4);
  channel->get(s).value = 4;
  channel->publish(s);
  ASSERT_TRUE(recorder.awaitCount(5));
  channel->shutdown();
}

TEST(ChannelTest, WithoutSubscribersNothingWaits) {
  auto channel = makeChannel(4);
  for (int i = 0; i < 64; ++i) publishValue(*channel, i);
  EXPECT_EQ(channel->getCursor(), 63);
  channel->start();
  channel->shutdown();
}

// Rings far smaller than the number of publishers make claims run ahead of
// the free slots, so claimants wait for slots that other claimants fill.
class ConcurrentPublishersTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ConcurrentPublishersTest, ReachEverySubscriberInSequenceOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  auto channel = makeChannel(GetParam(), ProducerType::MULTI);
  Recorder first, second;
  channel->addSubscriber(first);
  channel->addSubscriber(second);
  channel->start();
  {
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPerProducer; ++i) publishValue(*channel, p * 1'000'000 + i);
      });
    }
  }
  constexpr std::size_t kTotal = kProducers * kPerProducer;
  for (Recorder* recorder : {&first, &second}) {
    ASSERT_TRUE(recorder->awaitCount(kTotal));
    const auto received = recorder->received();
    std::map<std::int64_t, std::int64_t> lastOfProducer;
    for (std::size_t i = 0; i < received.size(); ++i) {
      ASSERT_EQ(received[i].sequence, static_cast<std::int64_t>(i));
      const std::int64_t producer = received[i].value / 1'000'000;
      const std::int64_t index = received[i].value % 1'000'000;
      auto [at, fresh] = lastOfProducer.try_emplace(producer, -1);
      ASSERT_EQ(index, at->second + 1) << "producer " << producer;
      at->second = index;
    }
    EXPECT_TRUE(received.back().endOfBatch);
  }
  channel->shutdown();
}

INSTANTIATE_TEST_SUITE_P(RingSizes, ConcurrentPublishersTest, ::testing::Values(1, 2, 64));

// A single publisher's claims fetch the lines of a slot some claims ahead,
// in rings smaller and larger than that distance; a stream of single and
// range claims still reaches both subscribers whole and in order, filled
// as the publisher left each slot.
class TypedClaimsTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(TypedClaimsTest, AStreamOfSingleAndRangeClaimsArrivesWholeAndInOrder) {
  constexpr std::int64_t kRounds = 3000;
  auto channel = makeChannel(GetParam());
  const std::int32_t range = std::min(GetParam(), 3);
  Recorder first, second;
  channel->addSubscriber(first);
  channel->addSubscriber(second);
  channel->start();
  std::int64_t value = 0;
  for (std::int64_t round = 0; round < kRounds; ++round) {
    const std::int64_t s = channel->next();
    channel->get(s).value = value++;
    channel->publish(s);
    const std::int64_t high = channel->next(range);
    for (std::int64_t t = high - range + 1; t <= high; ++t) channel->get(t).value = value++;
    channel->publish(high - range + 1, high);
  }
  for (Recorder* recorder : {&first, &second}) {
    ASSERT_TRUE(recorder->awaitCount(static_cast<std::size_t>(value)));
    const auto received = recorder->received();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(value));
    for (std::size_t i = 0; i < received.size(); ++i) {
      ASSERT_EQ(received[i].sequence, static_cast<std::int64_t>(i));
      ASSERT_EQ(received[i].value, static_cast<std::int64_t>(i));
    }
    EXPECT_TRUE(received.back().endOfBatch);
  }
  channel->shutdown();
}

INSTANTIATE_TEST_SUITE_P(RingSizes, TypedClaimsTest, ::testing::Values(1, 2, 8, 4096));

// Publishers that claim between each other's claims take runs of slots; a
// run whose publisher then goes quiet must not hold back the others, and
// the sequences subscribers see still count every event without a gap.
TEST(ChannelTest, ARunHeldByAQuietPublisherHoldsBackNoOneElse) {
  auto channel = makeChannel(1024, ProducerType::MULTI);
  Recorder first, second;
  channel->addSubscriber(first);
  channel->addSubscriber(second);
  channel->start();
  // Each other publication comes from a thread of its own, so this thread
  // sees others claim between its claims.
  auto elsewhere = [&](std::int64_t value) { std::jthread([&, value] { publishValue(*channel, value); }).join(); };
  std::int64_t value = 0;
  for (int i = 0; i < 6; ++i) {
    publishValue(*channel, value++);
    elsewhere(value++);
  }
  // This thread is quiet now; the last publication above came from another.
  for (Recorder* recorder : {&first, &second}) ASSERT_TRUE(recorder->awaitCount(12));
  publishValue(*channel, value++);
  elsewhere(value++);
  publishValue(*channel, value++);
  // Every event once, in one order for both subscribers, and this thread's
  // own (the even values) in the order it published them; a publication of
  // another thread may come before one of this thread's that it preceded,
  // as this thread's held slot lies before it.
  std::vector<std::int64_t> order;
  for (Recorder* recorder : {&first, &second}) {
    ASSERT_TRUE(recorder->awaitCount(15));
    const auto received = recorder->received();
    ASSERT_EQ(received.size(), 15U);
    std::vector<std::int64_t> values;
    std::int64_t lastOwn = -1;
    for (std::size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i].sequence, static_cast<std::int64_t>(i));
      values.push_back(received[i].value);
      if (received[i].value % 2 == 0) {
        EXPECT_GT(received[i].value, lastOwn);
        lastOwn = received[i].value;
      }
    }
    if (order.empty()) order = values;
    EXPECT_EQ(values, order);
    std::sort(values.begin(), values.end());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], static_cast<std::int64_t>(i));
  }
  // The drain waits for no slot that will never carry an event.
  const auto began = std::chrono::steady_clock::now();
  channel->shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

// Every recorder received the same values in one order under sequences
// 0, 1, 2, ..., each value once, and each producer's (value / 1'000'000) in
// the order it published them.
void expectOneOrder(std::initializer_list<const Recorder*> recorders, std::size_t total) {
  std::vector<std::int64_t> order;
  for (const Recorder* recorder : recorders) {
    const auto received = recorder->received();
    ASSERT_EQ(received.size(), total);
    std::vector<std::int64_t> values;
    std::map<std::int64_t, std::int64_t> lastOfProducer;
    for (std::size_t i = 0; i < received.size(); ++i) {
      ASSERT_EQ(received[i].sequence, static_cast<std::int64_t>(i));
      auto [at, fresh] = lastOfProducer.try_emplace(received[i].value / 1'000'000, -1);
      ASSERT_GT(received[i].value % 1'000'000, at->second) << "producer " << at->first;
      at->second = received[i].value % 1'000'000;
      values.push_back(received[i].value);
    }
    if (order.empty()) order = values;
    EXPECT_EQ(values, order);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end());
  }
}

// A run held by a thread that goes quiet is passed over, and the ring comes
// round its slots many times; when the thread publishes again it finds its
// run gone and claims anew, writing into no slot of a later round.
TEST(ChannelTest, ARunLeftFromAnEarlierRoundIsNeverWrittenInto) {
  constexpr std::int32_t kRing = 64;
  auto channel = makeChannel(kRing, ProducerType::MULTI);
  Recorder first, second;
  channel->addSubscriber(first);
  channel->addSubscriber(second);
  channel->start();
  std::int64_t own = 0;
  std::int64_t others = 0;
  auto elsewhere = [&](std::int64_t count) {
    std::jthread([&, count] {
      for (std::int64_t i = 0; i < count; ++i) publishValue(*channel, 1'000'000 + others++);
    }).join();
  };
  // Others claim between this thread's claims, so its runs grow.
  for (int i = 0; i < 8; ++i) {
    publishValue(*channel, own++);
    elsewhere(1);
  }
  elsewhere(4 * kRing);
  const auto before = static_cast<std::size_t>(own + others);
  for (Recorder* recorder : {&first, &second}) ASSERT_TRUE(recorder->awaitCount(before));
  for (int i = 0; i < 5; ++i) publishValue(*channel, own++);
  elsewhere(kRing);
  const auto total = static_cast<std::size_t>(own + others);
  for (Recorder* recorder : {&first, &second}) ASSERT_TRUE(recorder->awaitCount(total));
  channel->shutdown();
  expectOneOrder({&first, &second}, total);
}

// More threads than there are run records publish at once, in waves: the
// threads beyond the records claim a slot at a time, and the records of
// threads that ended go to the next wave once their runs are settled.
TEST(ChannelTest, ManyPublishingThreadsShareTheRunRecords) {
  constexpr int kWaves = 2;
  constexpr int kThreads = 80;
  constexpr int kPerThread = 250;
  auto channel = makeChannel(1024, ProducerType::MULTI);
  Recorder recorder;
  channel->addSubscriber(recorder);
  channel->start();
  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<std::jthread> producers;
    for (int t = 0; t < kThreads; ++t) {
      producers.emplace_back([&, p = wave * kThreads + t] {
        for (int i = 0; i < kPerThread; ++i) publishValue(*channel, p * 1'000'000 + i);
      });
    }
  }
  constexpr std::size_t kTotal = std::size_t{kWaves} * kThreads * kPerThread;
  ASSERT_TRUE(recorder.awaitCount(kTotal));
  channel->shutdown();
  expectOneOrder({&recorder}, kTotal);
}

// A publisher of a full ring waits for room before it claims: a claim
// held while waiting would hold back every subscriber once it reached that
// sequence, while the claimant may not even be running.
TEST(ChannelTest, APublisherOfAFullRingClaimsNothingUntilThereIsRoom) {
  auto channel = makeChannel(4, ProducerType::MULTI);
  Recorder held;
  std::atomic<bool> release{false};
  held.hook = [&](const Tick&, std::int64_t) {
    while (!release.load()) std::this_thread::yield();
  };
  channel->addSubscriber(held);
  channel->start();
  for (int i = 0; i < 4; ++i) publishValue(*channel, i);  // the first in hand: the ring is full
  std::atomic<bool> claimed{false};
  std::jthread waiting([&] {
    publishValue(*channel, 4);
    claimed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(claimed.load());
  EXPECT_EQ(channel->getCursor(), 3);
  release = true;
  ASSERT_TRUE(held.awaitCount(5));
  waiting.join();
  channel->shutdown();
  const auto received = held.received();
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].value, static_cast<std::int64_t>(i));
}

// Progress moves once per batch, so a long run of waiting events is handed
// over in batches of at most kLongestBatch.
TEST(ChannelTest, ALongRunArrivesInBoundedBatches) {
  constexpr std::int64_t kLongest = ChannelBase::kLongestBatch;
  constexpr std::int64_t kRun = 2 * kLongest + 10;
  for (ProducerType type : {ProducerType::SINGLE, ProducerType::MULTI}) {
    auto channel = makeChannel(1024, type);
    Recorder recorder;
    channel->addSubscriber(recorder);
    for (std::int64_t i = 0; i < kRun; ++i) publishValue(*channel, i);
    channel->start();
    ASSERT_TRUE(recorder.awaitCount(kRun));
    channel->shutdown();
    const auto received = recorder.received();
    std::int64_t sinceEnd = 0;
    for (const auto& r : received) {
      ++sinceEnd;
      EXPECT_LE(sinceEnd, kLongest) << r.sequence;
      if (r.endOfBatch) sinceEnd = 0;
    }
    EXPECT_TRUE(received[kLongest - 1].endOfBatch);
    EXPECT_TRUE(received.back().endOfBatch);
  }
}

std::chrono::nanoseconds processTime() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A publisher streaming into a small ring meets its subscriber between
// events thousands of times (each a wait caught at once) and makes it wait
// for room; the subscriber still has every event once and in order, and
// once the stream ends it looks for a short while only and then parks,
// instead of holding a processor.
TEST(ChannelTest, AfterAStreamTheSubscriberParksSoon) {
  constexpr std::int64_t kStream = 20'000;
  for (ProducerType type : {ProducerType::SINGLE, ProducerType::MULTI}) {
    auto channel = makeChannel(64, type);
    Recorder recorder;
    channel->addSubscriber(recorder);
    channel->start();
    std::jthread publisher([&] {
      for (std::int64_t i = 0; i < kStream; ++i) publishValue(*channel, i);
    });
    ASSERT_TRUE(recorder.awaitCount(kStream));
    publisher.join();
    const auto received = recorder.received();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kStream));
    for (std::int64_t i = 0; i < kStream; ++i) {
      EXPECT_EQ(received[static_cast<std::size_t>(i)].sequence, i);
      EXPECT_EQ(received[static_cast<std::size_t>(i)].value, i);
    }
    EXPECT_TRUE(received.back().endOfBatch);
    // The look lasts at most LookBudget::kLongestLook of the clock, however
    // busy the machine; idle for 200 ms, the process runs for a fraction of
    // a millisecond.
    const auto before = processTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(processTime() - before, std::chrono::milliseconds(50));
    channel->shutdown();
  }
}

TEST(ChannelTest, RangeClaimsArePublishedTogether) {
  auto channel = makeChannel(8, ProducerType::MULTI);
  Recorder recorder;
  channel->addSubscriber(recorder);
  channel->start();
  const std::int64_t high = channel->next(3);
  EXPECT_EQ(high, 2);
  for (std::int64_t s = 0; s <= high; ++s) channel->get(s).value = s * 10;
  channel->publish(0, high);
  ASSERT_TRUE(recorder.awaitCount(3));
  EXPECT_EQ(recorder.received()[2].value, 20);
  // A claim the ring could never satisfy is refused, not waited for.
  EXPECT_THROW(channel->next(9), util::IllegalArgumentError);
  EXPECT_THROW(channel->next(0), util::IllegalArgumentError);
  EXPECT_EQ(channel->next(8), 10);
  channel->publish(3, 10);
  ASSERT_TRUE(recorder.awaitCount(11));
  channel->shutdown();
}

TEST(ChannelTest, LifecycleMisuseIsRefused) {
  auto channel = makeChannel(4);
  Recorder recorder;
  channel->addSubscriber(recorder);
  channel->start();
  Recorder late;
  EXPECT_THROW(channel->addSubscriber(late), util::IllegalStateError);
  EXPECT_THROW(channel->start(), util::IllegalStateError);
  EXPECT_EQ(channel->getSubscriberCount(), 1U);
  channel->shutdown();
}

TEST(ChannelTest, ConsumerThreadsAreNamedInOrderAtNormalPriority) {
  auto channel = makeChannel(4, ProducerType::SINGLE, "lookup-info");
  Recorder a, b;
  channel->addSubscriber(a);
  channel->addSubscriber(b);
  std::thread([&] {
    CurrentThread::setPriority(9);
    channel->start();
  }).join();
  publishValue(*channel, 1);
  ASSERT_TRUE(a.awaitCount(1));
  ASSERT_TRUE(b.awaitCount(1));
  EXPECT_EQ(a.threadName(), "lookup-info-0");
  EXPECT_EQ(b.threadName(), "lookup-info-1");
  EXPECT_EQ(a.threadPriority(), 5);
  channel->shutdown();
}

TEST(ChannelTest, AFailingSubscriberStopsAloneAndNoLongerHoldsThePublishers) {
  auto channel = makeChannel(4);
  Recorder failing, healthy;
  failing.hook = [](const Tick& tick, std::int64_t) {
    if (tick.value == 2) throw std::runtime_error("boom");
  };
  channel->addSubscriber(failing);
  channel->addSubscriber(healthy);
  channel->start();
  ::testing::internal::CaptureStderr();
  // Far more events than slots: the failed subscriber must not gate them.
  for (int i = 0; i < 100; ++i) publishValue(*channel, i);
  ASSERT_TRUE(healthy.awaitCount(100));
  ASSERT_TRUE(failing.awaitShutdown());
  channel->shutdown();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Exception processing: 2 Tick(2)"), std::string::npos) << errors;
  EXPECT_NE(errors.find("boom"), std::string::npos) << errors;
  EXPECT_EQ(failing.received().size(), 2U);
  EXPECT_EQ(failing.shutdowns(), 1);
  EXPECT_FALSE(channel->isGating(0));
  EXPECT_LE(channel->getProgress(0), 1);
  EXPECT_NE(channel->getFailure(0), nullptr);
  EXPECT_EQ(channel->getFailure(1), nullptr);
}

class FailingLifecycle : public Recorder {
 public:
  void onStart() override {
    Recorder::onStart();
    throw std::runtime_error("start failed");
  }
  void onShutdown() override {
    Recorder::onShutdown();
    throw std::runtime_error("stop failed");
  }
};

TEST(ChannelTest, FailingStartAndShutdownAreReportedAndSurvived) {
  auto channel = makeChannel(4);
  FailingLifecycle subscriber;
  channel->addSubscriber(subscriber);
  ::testing::internal::CaptureStderr();
  channel->start();
  publishValue(*channel, 1);
  ASSERT_TRUE(subscriber.awaitCount(1));
  channel->shutdown();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Exception during onStart()"), std::string::npos);
  EXPECT_NE(errors.find("Exception during onShutdown()"), std::string::npos);
  EXPECT_EQ(subscriber.shutdowns(), 1);
}

TEST(ChannelTest, ShutdownDrainsEveryClaimedEventThenJoins) {
  auto channel = makeChannel(16, ProducerType::MULTI);
  Recorder slow;
  slow.hook = [](const Tick&, std::int64_t sequence) {
    if (sequence % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  channel->addSubscriber(slow);
  channel->start();
  for (int i = 0; i < 500; ++i) publishValue(*channel, i);
  channel->shutdown();
  // Joined: everything happened before shutdown returned.
  EXPECT_EQ(slow.received().size(), 500U);
  EXPECT_EQ(slow.shutdowns(), 1);
}

TEST(ChannelTest, ADrainThatCannotFinishIsCutOff) {
  auto channel =
      Channel<Tick>::Builder().ringSize(4).producerType(ProducerType::MULTI).drainLimit(std::chrono::milliseconds(100)).build();
  Recorder recorder;
  channel->addSubscriber(recorder);
  channel->start();
  publishValue(*channel, 0);
  ASSERT_TRUE(recorder.awaitCount(1));
  (void)channel->next();  // claimed, never published
  ::testing::internal::CaptureStderr();
  const auto began = std::chrono::steady_clock::now();
  channel->shutdown();
  const auto took = std::chrono::steady_clock::now() - began;
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(errors.find("did not drain within 100 ms"), std::string::npos) << errors;
  EXPECT_EQ(recorder.shutdowns(), 1);
}

TEST(ChannelTest, SubscribersHaltedBeforeTheirThreadBeganGetOnlyTheNotifications) {
  auto channel = makeChannel(4);
  Recorder recorder;
  channel->addSubscriber(recorder);
  publishValue(*channel, 1);
  channel->shutdown();  // nothing runs yet: nothing to drain
  // Once halted, the ring no longer waits for it.
  for (int i = 0; i < 16; ++i) publishValue(*channel, i);
  channel->start();
  ASSERT_TRUE(recorder.awaitShutdown());
  channel->halt();
  EXPECT_EQ(recorder.starts(), 1);
  EXPECT_EQ(recorder.received().size(), 0U);
}

TEST(ChannelTest, AHaltWakesASleepingSubscriber) {
  auto channel = makeChannel(4);
  Recorder recorder;
  channel->addSubscriber(recorder);
  channel->start();
  publishValue(*channel, 1);
  ASSERT_TRUE(recorder.awaitCount(1));
  const auto began = std::chrono::steady_clock::now();
  channel->shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  EXPECT_EQ(recorder.shutdowns(), 1);
}

// A recorder that takes its events on the publishing threads, noting the
// threads its onEvent ran on and whether two calls ever overlapped.
class OnPublishers final : public Recorder {
 public:
  bool runsOnPublisher() const override { return true; }
  void onEvent(Tick& event, std::int64_t sequence, bool endOfBatch) override {
    if (inside_.exchange(true)) overlapped = true;
    {
      std::lock_guard<std::mutex> lock(threadsMutex_);
      threads_.insert(std::this_thread::get_id());
    }
    Recorder::onEvent(event, sequence, endOfBatch);
    inside_.store(false);
  }
  bool ranOn(std::thread::id thread) {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    return threads_.count(thread) != 0;
  }
  std::atomic<bool> overlapped{false};

 private:
  std::atomic<bool> inside_{false};
  std::mutex threadsMutex_;
  std::set<std::thread::id> threads_;
};

// Every event once, in sequence order and per producer in its own order,
// one call at a time, beside a subscriber with a thread of its own; rings
// far smaller than the producers' runs make the publishers hand events over
// while others wait for slots.
class OnPublishersTest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(OnPublishersTest, ConcurrentPublishersHandOverEveryEventInOrderOneAtATime) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  auto channel = makeChannel(GetParam(), ProducerType::MULTI);
  OnPublishers direct;
  Recorder threaded;
  channel->addSubscriber(direct);
  channel->addSubscriber(threaded);
  channel->start();
  std::set<std::thread::id> producerIds;
  {
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPerProducer; ++i) publishValue(*channel, p * 1'000'000 + i);
      });
      producerIds.insert(producers.back().get_id());
    }
  }
  constexpr std::size_t kTotal = kProducers * kPerProducer;
  for (Recorder* recorder : {static_cast<Recorder*>(&direct), &threaded}) {
    ASSERT_TRUE(recorder->awaitCount(kTotal));
    const auto received = recorder->received();
    ASSERT_EQ(received.size(), kTotal);
    std::map<std::int64_t, std::int64_t> lastOfProducer;
    for (std::size_t i = 0; i < received.size(); ++i) {
      ASSERT_EQ(received[i].sequence, static_cast<std::int64_t>(i));
      auto [at, fresh] = lastOfProducer.try_emplace(received[i].value / 1'000'000, -1);
      ASSERT_EQ(received[i].value % 1'000'000, at->second + 1);
      at->second = received[i].value % 1'000'000;
    }
  }
  EXPECT_FALSE(direct.overlapped.load());
  bool onSomeProducer = false;
  for (const auto& id : producerIds) onSomeProducer = onSomeProducer || direct.ranOn(id);
  EXPECT_TRUE(onSomeProducer);
  channel->shutdown();
  EXPECT_EQ(direct.starts(), 1);
  EXPECT_EQ(direct.shutdowns(), 1);
}

INSTANTIATE_TEST_SUITE_P(RingSizes, OnPublishersTest, ::testing::Values(1, 2, 64));

TEST(ChannelTest, ASubscriberOnThePublishersHasEachEventBeforePublishReturns) {
  constexpr int kLater = 200;
  auto channel = makeChannel(8);
  OnPublishers direct;
  channel->addSubscriber(direct);
  // Published before the start: the consumer thread hands these over, after
  // onStart, before anything published later.
  publishValue(*channel, 0);
  publishValue(*channel, 1);
  channel->start();
  ASSERT_TRUE(direct.awaitCount(2));
  // The consumer thread may still hold the hand-over for a moment, and then
  // takes what comes meanwhile; once it has let go, the publisher delivers.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int atOnce = 0;
  for (int i = 2; i < 2 + kLater; ++i) {
    publishValue(*channel, i);
    if (direct.received().size() == static_cast<std::size_t>(i + 1)) ++atOnce;
    ASSERT_TRUE(direct.awaitCount(static_cast<std::size_t>(i + 1)));
  }
  EXPECT_GE(atOnce, kLater - 5);
  EXPECT_TRUE(direct.ranOn(std::this_thread::get_id()));
  channel->shutdown();
  const auto received = direct.received();
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].value, static_cast<std::int64_t>(i));
  EXPECT_EQ(direct.threadName(), "ticks-0");
}

TEST(ChannelTest, ASubscriberOnThePublishersThatFailsStopsAloneAndThePublisherGoesOn) {
  auto channel = makeChannel(4);
  OnPublishers failing;
  Recorder healthy;
  failing.hook = [](const Tick& tick, std::int64_t) {
    if (tick.value == 2) throw std::runtime_error("boom");
  };
  channel->addSubscriber(failing);
  channel->addSubscriber(healthy);
  channel->start();
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 100; ++i) EXPECT_NO_THROW(publishValue(*channel, i));
  ASSERT_TRUE(healthy.awaitCount(100));
  ASSERT_TRUE(failing.awaitShutdown());
  channel->shutdown();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Exception processing: 2 Tick(2)"), std::string::npos) << errors;
  EXPECT_EQ(failing.received().size(), 2U);
  EXPECT_EQ(failing.shutdowns(), 1);
  EXPECT_FALSE(channel->isGating(0));
  EXPECT_NE(channel->getFailure(0), nullptr);
}

TEST(ChannelTest, ASubscriberOnThePublishersMayPublishIntoItsOwnChannel) {
  auto channel = makeChannel(64, ProducerType::MULTI);
  OnPublishers echo;
  echo.hook = [&](const Tick& tick, std::int64_t) {
    if (tick.value < 50) publishValue(*channel, tick.value + 1);
  };
  channel->addSubscriber(echo);
  channel->start();
  publishValue(*channel, 0);
  ASSERT_TRUE(echo.awaitCount(51));
  channel->shutdown();
  const auto received = echo.received();
  ASSERT_EQ(received.size(), 51U);
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].value, static_cast<std::int64_t>(i));
  EXPECT_FALSE(echo.overlapped.load());
}

TEST(ChannelTest, AHaltWaitsForTheEventAPublisherIsHandingOver) {
  auto channel = makeChannel(4);
  OnPublishers slow;
  std::atomic<bool> inside{false}, finished{false};
  slow.hook = [&](const Tick&, std::int64_t) {
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
  };
  channel->addSubscriber(slow);
  channel->start();
  std::jthread publisher([&] { publishValue(*channel, 7); });
  while (!inside.load()) std::this_thread::yield();
  channel->halt();
  // onShutdown came after the event's onEvent, never beside it.
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(slow.received().size(), 1U);
  EXPECT_EQ(slow.shutdowns(), 1);
}

struct TickPublisher : AbstractPublisher<Tick> {
  void send(std::int64_t value) {
    loadNextEvent().value = value;
    publishNextEvent();
  }
};

TEST(AbstractPublisherTest, BindsOnceAndStampsWhatItPublishes) {
  auto first = makeChannel(4);
  auto second = makeChannel(4);
  Recorder recorder;
  first->addSubscriber(recorder);
  TickPublisher publisher;
  EXPECT_THROW(publisher.loadNextEvent(), util::IllegalStateError);
  EXPECT_THROW(publisher.publishNextEvent(), util::IllegalStateError);
  publisher.publishOn(*first);
  try {
    publisher.publishOn(*second);
    ADD_FAILURE() << "second binding accepted";
  } catch (const util::IllegalStateError& error) {
    EXPECT_STREQ(error.what(), "Output channel is already set.");
  }
  first->start();
  const std::int64_t before = Timestamp::now();
  publisher.send(5);
  // A slot is published once; a second publication is refused.
  EXPECT_THROW(publisher.publishNextEvent(), util::IllegalStateError);
  ASSERT_TRUE(recorder.awaitCount(1));
  EXPECT_EQ(recorder.received()[0].value, 5);
  EXPECT_GE(first->get(0).getTimestamp(), before);
  EXPECT_EQ(second->getCursor(), -1);
  first->shutdown();
}

}  // namespace
}  // namespace vaxo::core::ipc
