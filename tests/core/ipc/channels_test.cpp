/*
 * Exercises the aggregator that starts and stops a group of event rings: naming, the single
 * permitted start and shutdown, drain order, late registration and teardown by destructor. A
 * typical test adds rings through newTicks, attaches Recorder subscribers, calls startAll,
 * publishes with publishValue and then inspects the recorders. Subscribers run on consumer
 * threads, so their results are read only after shutdownAll, after a bounded awaitCount or after
 * the aggregator is destroyed.
 */
#include "core/ipc/channels.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "channel_test_support.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc {
namespace {

using testing::Recorder;
using testing::Tick;

// Rings made here are SINGLE producer, so a test must not publish to the same ring from two
// threads at once.
Channel<Tick>& newTicks(Channels& channels, std::string_view suffix, std::int32_t ringSize = 16) {
  return channels.newChannel<Tick>(suffix, ringSize, ProducerType::SINGLE, [] { return std::make_unique<Tick>(); });
}

// Claims a sequence, fills the slot that belongs to it and only then publishes. The value has to
// be written before publish, since from that point a consumer may read the slot.
void publishValue(Channel<Tick>& channel, std::int64_t value) {
  const std::int64_t s = channel.next();
  channel.get(s).value = value;
  channel.publish(s);
}

// Checks the exact text as well as the type. An exception of another type is not caught here and
// fails the calling test.
void expectArgumentError(const std::function<void()>& call, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected: " << text;
  } catch (const util::IllegalArgumentError& error) {
    EXPECT_STREQ(error.what(), text);
  }
}

TEST(ChannelsTest, StartsOnceAndShutsDownOnceAfterStarting) {
  auto channels = Channels::newAggregator("lookup");
  EXPECT_EQ(channels->getNamePrefix(), "lookup-");
  // A refused shutdown must leave the aggregator startable, which the startAll below confirms.
  expectArgumentError([&] { channels->shutdownAll(); }, "Channels have not been started yet.");
  channels->startAll();
  expectArgumentError([&] { channels->startAll(); }, "Channels can not be started more than once.");
  channels->shutdownAll();
  expectArgumentError([&] { channels->shutdownAll(); }, "Channels have already been shutdown.");
  expectArgumentError([&] { channels->startAll(); }, "Channels can not be started more than once.");
}

TEST(ChannelsTest, ConcurrentStartsAcceptExactlyOne) {
  auto channels = Channels::newAggregator("race");
  std::atomic<int> accepted{0}, refused{0};
  {
    // The enclosing block matters: destroying the jthreads joins them, so both counters are final
    // when they are read below.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 8; ++i) {
      callers.emplace_back([&] {
        try {
          channels->startAll();
          ++accepted;
        } catch (const util::IllegalArgumentError&) {
          ++refused;
        }
      });
    }
  }
  EXPECT_EQ(accepted.load(), 1);
  EXPECT_EQ(refused.load(), 7);
  channels->shutdownAll();
}

// Thread names are the channel name plus the subscriber's position in that channel, so numbering
// restarts at 0 for the second "info" ring. A channel registered from outside keeps its own name
// without the "lookup-" prefix.
TEST(ChannelsTest, NamesItsChannelsAndTheirThreads) {
  auto channels = Channels::newAggregator("lookup");
  Channel<Tick>& info = newTicks(*channels, "info");
  Channel<Tick>& again = newTicks(*channels, "info");
  EXPECT_EQ(info.getName(), "lookup-info");
  EXPECT_EQ(again.getName(), "lookup-info");
  Recorder first, second, other;
  info.addSubscriber(first);
  info.addSubscriber(second);
  again.addSubscriber(other);
  auto responses = Channel<Tick>::Builder().name("Responses").ringSize(4).build();
  Recorder response;
  responses->addSubscriber(response);
  channels->registerChannel(*responses);
  ASSERT_EQ(channels->getChannels().size(), 3U);
  EXPECT_EQ(channels->getChannels()[2], responses.get());

  channels->startAll();
  publishValue(info, 1);
  publishValue(again, 1);
  publishValue(*responses, 1);
  // Waiting for one event also guarantees that onStart has already stored the thread name compared
  // below.
  for (Recorder* r : {&first, &second, &other, &response}) ASSERT_TRUE(r->awaitCount(1));
  EXPECT_EQ(first.threadName(), "lookup-info-0");
  EXPECT_EQ(second.threadName(), "lookup-info-1");
  EXPECT_EQ(other.threadName(), "lookup-info-0");
  EXPECT_EQ(response.threadName(), "Responses-0");
  channels->shutdownAll();
}

// No event is published, so the start and shutdown notifications cannot depend on a consumer
// having had work to do.
TEST(ChannelsTest, ShutdownRightAfterStartStillNotifiesEverySubscriber) {
  auto channels = Channels::newAggregator("idle");
  Recorder a, b;
  Channel<Tick>& ticks = newTicks(*channels, "ticks");
  ticks.addSubscriber(a);
  ticks.addSubscriber(b);
  channels->startAll();
  channels->shutdownAll();
  for (Recorder* r : {&a, &b}) {
    EXPECT_EQ(r->starts(), 1);
    EXPECT_EQ(r->shutdowns(), 1);
  }
}

// Shutdown must finish the first ring before it stops the second. With 200 events, 8 slots and a
// slow forwarder, upstream still has a backlog when shutdownAll is called, and draining it keeps
// adding events downstream.
TEST(ChannelsTest, DrainsOneRingAfterTheOther) {
  auto channels = Channels::newAggregator("flow");
  Channel<Tick>& upstream = newTicks(*channels, "upstream", 8);
  Channel<Tick>& downstream = newTicks(*channels, "downstream", 8);
  // The upstream subscriber forwards into the downstream ring, slowly.
  Recorder forwarder;
  forwarder.hook = [&](const Tick& tick, std::int64_t) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    publishValue(downstream, tick.value);
  };
  // Written on the sink's consumer thread without a lock, so it may be read only after shutdownAll
  // has returned.
  std::size_t upstreamSeenAtSinkShutdown = 0;
  class Sink : public Recorder {
   public:
    std::function<void()> atShutdown;
    void onShutdown() override {
      atShutdown();
      Recorder::onShutdown();
    }
  } lateSink;
  // Must be set before startAll, because onShutdown calls it unconditionally and an empty
  // std::function would throw. Recorder appends an event after its hook returns, so a count of 200
  // means that 200 forwards have completed.
  lateSink.atShutdown = [&] { upstreamSeenAtSinkShutdown = forwarder.received().size(); };
  upstream.addSubscriber(forwarder);
  downstream.addSubscriber(lateSink);
  channels->startAll();
  for (int i = 0; i < 200; ++i) publishValue(upstream, i);
  channels->shutdownAll();
  EXPECT_EQ(forwarder.received().size(), 200U);
  EXPECT_EQ(upstreamSeenAtSinkShutdown, 200U);
  // Everything forwarded before the downstream drain reached the sink.
  EXPECT_EQ(lateSink.received().size(), 200U);
}

TEST(ChannelsTest, AChannelRegisteredAfterStartIsNeverStartedAndDoesNotDelayShutdown) {
  auto channels = Channels::newAggregator("late");
  channels->startAll();
  Channel<Tick>& late = newTicks(*channels, "late", 4);
  Recorder recorder;
  late.addSubscriber(recorder);
  // Nobody will consume this event, so a shutdown that waited for this ring to drain would never
  // return.
  publishValue(late, 1);
  channels->shutdownAll();
  EXPECT_FALSE(late.isStarted());
  EXPECT_EQ(recorder.starts(), 0);
  // Halted without a thread: publishers are not held back by it.
  for (int i = 0; i < 16; ++i) publishValue(late, i);
}

TEST(ChannelsTest, AChannelStartedElsewhereStopsTheStartAll) {
  auto channels = Channels::newAggregator("mixed");
  Channel<Tick>& first = newTicks(*channels, "first");
  auto foreign = Channel<Tick>::Builder().name("foreign").ringSize(4).build();
  channels->registerChannel(*foreign);
  Channel<Tick>& last = newTicks(*channels, "last");
  Recorder a, c;
  first.addSubscriber(a);
  last.addSubscriber(c);
  foreign->start();
  // Starting follows registration order and stops at the failing channel, so "first" runs and
  // "last" does not. The attempt still counts as the one permitted start, and shutdownAll remains
  // usable afterwards.
  EXPECT_THROW(channels->startAll(), util::IllegalStateError);
  EXPECT_TRUE(first.isStarted());
  EXPECT_FALSE(last.isStarted());
  expectArgumentError([&] { channels->startAll(); }, "Channels can not be started more than once.");
  channels->shutdownAll();
}

TEST(ChannelsTest, DestroyingAStartedAggregatorJoinsItsConsumers) {
  // Declared outside the block so that it outlives the consumer thread that calls it. The shutdown
  // count is read without waiting, which works only if the destructor joins that thread.
  Recorder recorder;
  {
    auto channels = Channels::newAggregator("dropped");
    Channel<Tick>& ticks = newTicks(*channels, "ticks");
    ticks.addSubscriber(recorder);
    channels->startAll();
    publishValue(ticks, 1);
    ASSERT_TRUE(recorder.awaitCount(1));
  }
  EXPECT_EQ(recorder.shutdowns(), 1);
}

}  // namespace
}  // namespace vaxo::core::ipc
