// The blocking connection on 127.0.0.1 against a plain socket of the test's
// own: what it publishes, what it sends and from where, how it stops, and
// what it does when the port is taken or the socket fails.
#include "core/ipc/network/transport/udp_blocking_io.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "byte_builders.hpp"
#include "core/ipc/channels.hpp"
#include "core/ipc/events/standard_channels.hpp"
#include "core/ipc/network/connections.hpp"
#include "input_recorder.hpp"
#include "loopback_peer.hpp"
#include "util/errors.hpp"

// The build links the allocation counter outside ThreadSanitizer, whose
// runtime defines operator new itself.
#ifndef VAXO_COUNTS_ALLOCATIONS
#define VAXO_COUNTS_ALLOCATIONS 0
#endif
#if VAXO_COUNTS_ALLOCATIONS
#include "allocation_counter.hpp"
#endif

namespace vaxo::core::ipc::network {
namespace {

using events::InputBytesEvent;
using events::OutputBytesEvent;
using vaxo::testing::patternBytes;
using testing::InputRecorder;
using vaxo::testing::LoopbackPeer;
using testing::Received;
using namespace std::chrono_literals;

const util::IpAddress kLoopback = util::IpAddress::v4(vaxo::testing::kLoopback);

// A port that was free a moment ago.
std::uint16_t freeLoopbackPort() {
  // The probe holds the port only until this function returns, so a caller must cope with a later
  // bind that fails.
  const LoopbackPeer probe;
  return probe.port();
}

// The input side of a gateway: the channel the connection publishes on.
struct Gateway {
  // Declaration order matters here: input is made from *channels, so channels must be initialised
  // first.
  std::unique_ptr<Channels> channels = Channels::newAggregator("gateway");
  Channel<InputBytesEvent>& input = events::StandardChannels::newInfoInputBytes(*channels);
  std::unique_ptr<UdpBlockingIO> io;

  // Tries up to 20 ports and leaves io null if none could be bound. The tests therefore assert
  // that io is set before they use it, and port() relies on that too.
  explicit Gateway(EventSubscriber<InputBytesEvent>& subscriber, UdpBlockingIO::Options options = {kLoopback}) {
    input.addSubscriber(subscriber);
    channels->startAll();
    // Another process may take the port between the probe and the bind.
    for (int attempt = 0; attempt < 20 && !io; ++attempt) {
      // Each attempt needs a new object, since a connection whose start has failed refuses a
      // second onStart() with an IllegalStateError (see ATakenPortFailsTheStart).
      auto candidate = std::make_unique<UdpBlockingIO>(freeLoopbackPort(), options);
      candidate->publishOn(input);
      try {
        candidate->onStart();
        // Ownership moves only once onStart() has returned, so a non-null io means a connection
        // that did start.
        io = std::move(candidate);
      } catch (const util::IoError&) {
      }
    }
  }
  ~Gateway() {
    // The connection stops before its channel does, because its receive thread publishes on that
    // channel. Tests may already have stopped or reset io, so the null check and a repeated
    // onShutdown() both matter.
    if (io) io->onShutdown();
    channels->shutdownAll();
  }
  std::uint16_t port() const { return static_cast<std::uint16_t>(io->getLocalPort()); }
};

// An event of `size` known bytes whose content is [from, to).
std::unique_ptr<OutputBytesEvent> eventTo(std::optional<util::SocketAddress> destination, std::size_t size,
                                          std::size_t from, std::size_t to) {
  auto event = std::make_unique<OutputBytesEvent>();
  // The fixed seed 5 lets a test rebuild the same bytes and cut out the range it expects.
  event->setBytes(patternBytes(size, 5));
  event->setContent(from, to);
  if (destination) event->setDestination(*destination);
  return event;
}

// Six datagrams go out and three come through: 1500 bytes (the longest accepted), an empty one and
// 7 bytes. The two of 1600 and the one of 1501 are dropped whole, never published cut to 1500.
TEST(UdpBlockingIOTest, PublishesEveryDatagramWholeAndDropsLongerOnes) {
  InputRecorder recorder;
  Gateway gateway(recorder);
  ASSERT_NE(gateway.io, nullptr);
  LoopbackPeer client;
  const std::int64_t before = Timestamp::now();
  ::testing::internal::CaptureStderr();
  client.sendTo(gateway.port(), patternBytes(1500));
  client.sendTo(gateway.port(), {});
  client.sendTo(gateway.port(), patternBytes(1600));
  client.sendTo(gateway.port(), patternBytes(1600, 2));
  client.sendTo(gateway.port(), patternBytes(1501));
  client.sendTo(gateway.port(), patternBytes(7));
  // The 7-byte datagram is sent last, so once it is there as the third event the receive thread
  // has already passed the three long ones.
  const auto received = recorder.await(3);
  // The count comes as the receive thread ends.
  gateway.io->onShutdown();
  const std::string err = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(received.size(), 3U);
  EXPECT_EQ(received[0].bytes, patternBytes(1500));
  EXPECT_TRUE(received[1].bytes.empty());
  EXPECT_EQ(received[2].bytes, patternBytes(7));
  for (const Received& r : received) {
    EXPECT_EQ(r.source, client.address());
    EXPECT_GE(r.rxTimestamp, before);
    // An event is stamped as published no earlier than its datagram was received.
    EXPECT_GE(r.timestamp, r.rxTimestamp);
  }
  EXPECT_EQ(gateway.io->getDroppedOversize(), 3U);
  const std::string from = client.address().toString();
  // The first drop is told, the others only counted.
  EXPECT_EQ(err, "Dropped a UDP datagram of 1600 bytes from " + from + ": longer than 1500 bytes\n"
                 "Dropped 3 UDP datagrams longer than 1500 bytes in all\n");
}

TEST(UdpBlockingIOTest, SendsTheEventContentFromTheBoundPort) {
  InputRecorder recorder;
  Gateway gateway(recorder);
  ASSERT_NE(gateway.io, nullptr);
  LoopbackPeer client;
  const struct {
    std::size_t from, to;
  } ranges[] = {{10, 30}, {0, 40}, {40, 40}};
  for (const auto& range : ranges) {
    const auto event = eventTo(client.address(), 40, range.from, range.to);
    gateway.io->onEvent(*event, 0, true);
    const auto datagram = client.receive();
    ASSERT_TRUE(datagram.has_value());
    const auto all = patternBytes(40, 5);
    EXPECT_EQ(datagram->bytes, std::vector<std::byte>(all.begin() + static_cast<std::ptrdiff_t>(range.from),
                                                      all.begin() + static_cast<std::ptrdiff_t>(range.to)));
    EXPECT_EQ(datagram->fromPort, gateway.port());
    // Sending must leave the event's content range as it was.
    EXPECT_EQ(event->getOffset(), static_cast<std::int32_t>(range.from));
    EXPECT_EQ(event->getLength(), static_cast<std::int32_t>(range.to - range.from));
  }
  // While the connection runs, a missing destination is an error.
  // DropsEventsSilentlyWhileNotReceiving shows the same event being ignored when it does not run.
  const auto nowhere = eventTo(std::nullopt, 4, 0, 4);
  try {
    gateway.io->onEvent(*nowhere, 0, true);
    ADD_FAILURE() << "an event without destination was accepted";
  } catch (const util::NullArgumentError& e) {
    EXPECT_STREQ(e.what(), "Destination must not be null.");
  }
}

// A gateway's relay: every datagram is answered through the connection from
// the input channel's consumer thread while the receive thread goes on.
class Echo final : public EventSubscriber<InputBytesEvent> {
 public:
  void onEvent(InputBytesEvent& event, std::int64_t, bool) override {
    // One reply event is refilled for each datagram. That works because onEvent() runs on the
    // input channel's consumer thread only and the send is done with the event when the inner
    // onEvent() returns.
    reply_.setBytes(event.getContent());
    reply_.setDestination(*event.getSource());
    io.load()->onEvent(reply_, 0, true);
  }
  // Stored by the test thread and loaded by the consumer thread, hence atomic. It must be set
  // before the first datagram is sent, since onEvent() uses it without a null check.
  std::atomic<UdpBlockingIO*> io{nullptr};

 private:
  OutputBytesEvent reply_;
};

TEST(UdpBlockingIOTest, AnswersFromAnotherThreadWhileReceiving) {
  constexpr int kDatagrams = 300;
  Echo echo;
  Gateway gateway(echo);
  ASSERT_NE(gateway.io, nullptr);
  echo.io.store(gateway.io.get());
  LoopbackPeer client;
  int answered = 0;
  for (int i = 0; i < kDatagrams; ++i) {
    // Sizes run from 0 to 49 and start again: datagram 57 has 7 bytes. Empty datagrams must
    // therefore be answered as well.
    client.sendTo(gateway.port(), patternBytes(static_cast<std::size_t>(i % 50), static_cast<unsigned>(i)));
    // A few in flight at a time: the test's socket buffer stays small.
    if (i % 10 == 9) {
      // The batches close at i = 9, 19 and so on up to 299, which makes 30 batches of ten answers,
      // 300 in all.
      for (int k = 0; k < 10; ++k) {
        const auto datagram = client.receive();
        ASSERT_TRUE(datagram.has_value());
        EXPECT_EQ(datagram->fromPort, gateway.port());
        ++answered;
      }
    }
  }
  EXPECT_EQ(answered, kDatagrams);
}

TEST(UdpBlockingIOTest, DropsEventsSilentlyWhileNotReceiving) {
  InputRecorder recorder;
  auto channels = Channels::newAggregator("idle");
  auto& input = events::StandardChannels::newInfoInputBytes(*channels);
  input.addSubscriber(recorder);
  channels->startAll();
  LoopbackPeer client;
  UdpBlockingIO io(freeLoopbackPort(), {kLoopback});
  io.publishOn(input);
  const auto nowhere = eventTo(std::nullopt, 4, 0, 4);
  const auto somewhere = eventTo(client.address(), 4, 0, 4);

  // Before the start, and after the stop: not even the missing destination
  // is an error, since the running test comes first.
  EXPECT_NO_THROW(io.onEvent(*nowhere, 0, true));
  EXPECT_NO_THROW(io.onEvent(*somewhere, 0, true));
  try {
    io.onStart();
  } catch (const util::IoError&) {
    // The test skips instead of trying another port: the events before the start went to this very
    // object, and a failed start cannot be repeated on it.
    GTEST_SKIP() << "the probed port was taken meanwhile";
  }
  io.onShutdown();
  EXPECT_NO_THROW(io.onEvent(*nowhere, 0, true));
  EXPECT_NO_THROW(io.onEvent(*somewhere, 0, true));
  // One wait covers both sends to the client, the one before the start and the one after the stop.
  EXPECT_FALSE(client.receive(200).has_value());
  channels->shutdownAll();
}

TEST(UdpBlockingIOTest, ShutdownWakesTheReceiveJoinsAndFreesThePort) {
  InputRecorder recorder;
  Gateway gateway(recorder);
  ASSERT_NE(gateway.io, nullptr);
  const std::uint16_t port = gateway.port();
  LoopbackPeer client;
  client.sendTo(port, patternBytes(3));
  // The first event proves that the receive thread is up and publishing before the test lets it go
  // idle.
  ASSERT_EQ(recorder.await(1).size(), 1U);

  // Nothing arrives: the receive is blocked when the stop comes.
  std::this_thread::sleep_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  gateway.io->onShutdown();
  // An onShutdown() that did not wake the blocked receive would hang in its join, so the time
  // limit only catches a slow wake-up.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(gateway.io->isRunning());
  // The port must be free as soon as onShutdown() returns, with the connection object still alive.
  EXPECT_TRUE(Connections::isUdpPortAvailable(port, kLoopback));
  client.sendTo(port, patternBytes(4));
  // Waits 200 ms for a second event and gets back just the first: the datagram sent after the stop
  // is not published.
  EXPECT_EQ(recorder.await(2, 200ms).size(), 1U);
  // Again, and then the destructor: nothing left to do.
  gateway.io->onShutdown();
}

TEST(UdpBlockingIOTest, DestructionStopsAReceivingConnection) {
  std::uint16_t port = 0;
  {
    InputRecorder recorder;
    Gateway gateway(recorder);
    ASSERT_NE(gateway.io, nullptr);
    port = gateway.port();
    // No onShutdown() comes first, so the destructor itself has to stop the thread and close the
    // socket. Gateway's destructor then finds io null and skips it.
    gateway.io.reset();
  }
  EXPECT_TRUE(Connections::isUdpPortAvailable(port, kLoopback));
}

TEST(UdpBlockingIOTest, ATakenPortFailsTheStart) {
  // Keeps its socket open for the whole test, so the bind is certain to fail.
  const LoopbackPeer holder;
  UdpBlockingIO io(holder.port(), {kLoopback});
  try {
    io.onStart();
    ADD_FAILURE() << "started on a taken port";
  } catch (const util::IoError& e) {
    EXPECT_EQ(std::string(e.what()), "UDP port " + std::to_string(holder.port()) + " is not available (" +
                                         std::strerror(EADDRINUSE) + ")");
  }
  EXPECT_FALSE(io.isRunning());
  const auto somewhere = eventTo(holder.address(), 4, 0, 4);
  EXPECT_NO_THROW(io.onEvent(*somewhere, 0, true));
  EXPECT_FALSE(holder.receive(200).has_value());
  // A failed start is final: the second call is refused for the object's state and does not try
  // the bind again.
  EXPECT_THROW(io.onStart(), util::IllegalStateError);
}

TEST(UdpBlockingIOTest, OnlyPortsOneTo65535AreAccepted) {
  // 0 and 65536 lie just outside the range. Port 0 is refused here, while the server in
  // udp_server_test.cpp takes it and lets the system choose.
  for (const std::int32_t port : {-1, 0, 65536, 1 << 20}) {
    try {
      UdpBlockingIO io(port);
      ADD_FAILURE() << "port " << port << " accepted";
    } catch (const util::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "") << port;
    }
  }
  for (const std::int32_t port : {1, 65535}) {
    // Before a start getLocalPort() gives back the configured port. Nothing is bound, so port 1
    // needs no special rights.
    EXPECT_EQ(UdpBlockingIO(port).getLocalPort(), port);
  }
}

// The real calls, except that a receive fails once asked to.
class FailingReceive final : public DatagramSystem {
 public:
  ssize_t receive(int fd, std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource) override {
    // The real receive runs first, so blocking and waking stay as they are in use. The flag is
    // read afterwards, which means a receive already blocked when the flag is set fails too, and
    // its datagram is lost.
    const ssize_t received = DatagramSystem::receive(fd, buffer, source, hasSource);
    return failNext.load() ? -EIO : received;
  }
  void close(int fd) override {
    closes.fetch_add(1);
    DatagramSystem::close(fd);
  }
  std::atomic<bool> failNext{false};
  std::atomic<int> closes{0};
};

TEST(UdpBlockingIOTest, AReceiveErrorEndsTheThreadReportsAndClosesTheSocket) {
  InputRecorder recorder;
  FailingReceive system;
  ::testing::internal::CaptureStderr();
  std::uint16_t port = 0;
  {
    // The connection calls into system until it is destroyed, so system is declared outside this
    // block and outlives the gateway.
    Gateway gateway(recorder, {kLoopback, &system});
    ASSERT_NE(gateway.io, nullptr);
    port = gateway.port();
    LoopbackPeer client;
    client.sendTo(port, patternBytes(2));
    ASSERT_EQ(recorder.await(1).size(), 1U);
    system.failNext = true;
    // This datagram only wakes the blocked receive, which then reports -EIO. It must never reach
    // the recorder.
    client.sendTo(port, patternBytes(2));
    for (int i = 0; i < 500 && gateway.io->isRunning(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(gateway.io->isRunning());
    // Nobody has called onShutdown() yet: the failing receive thread has to close the socket on
    // its own.
    EXPECT_TRUE(Connections::isUdpPortAvailable(port, kLoopback));
    const auto reply = eventTo(client.address(), 4, 0, 4);
    EXPECT_NO_THROW(gateway.io->onEvent(*reply, 0, true));
    EXPECT_FALSE(client.receive(200).has_value());
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Exception in thread \"UdpBlockingIO\" Failed to receive on UDP port " + std::to_string(port) + " (" +
                     std::strerror(EIO) + ")\n");
  EXPECT_EQ(recorder.await(2, 100ms).size(), 1U);
  // Gateway's destructor has called onShutdown() by now, and a second close would be counted here.
  // Closing a descriptor number twice could hit a socket opened in between.
  EXPECT_EQ(system.closes.load(), 1);
}

class Counter final : public EventSubscriber<InputBytesEvent> {
 public:
  // The release pairs with the acquire load in the waiting loop below. Counting without storing
  // the bytes keeps the subscriber itself free of allocations.
  void onEvent(InputBytesEvent&, std::int64_t, bool) override { seen.fetch_add(1, std::memory_order_release); }
  std::atomic<std::int64_t> seen{0};
};

#if VAXO_COUNTS_ALLOCATIONS
TEST(UdpBlockingIOTest, SteadyDatagramsAllocateNothing) {
  Counter counter;
  Gateway gateway(counter);
  ASSERT_NE(gateway.io, nullptr);
  LoopbackPeer client;
  const auto datagram = patternBytes(200);
  auto sendAndWait = [&](int n) {
    for (int i = 0; i < n; ++i) {
      // One datagram is in flight at a time. If one is lost the loop goes on after 2 s, and the
      // loss shows in the final count of 550.
      const std::int64_t target = counter.seen.load() + 1;
      client.sendTo(gateway.port(), datagram);
      const auto limit = std::chrono::steady_clock::now() + 2s;
      while (counter.seen.load(std::memory_order_acquire) < target && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
      }
    }
  };
  // Whatever is set up on first use is allocated during these 50 datagrams, outside the counted
  // stretch.
  sendAndWait(50);
  const std::uint64_t allocations = ::vaxo::testing::allocationsDuring([&] { sendAndWait(500); });
  EXPECT_EQ(counter.seen.load(), 550);
  EXPECT_EQ(allocations, 0U);
}
#endif

}  // namespace
}  // namespace vaxo::core::ipc::network
