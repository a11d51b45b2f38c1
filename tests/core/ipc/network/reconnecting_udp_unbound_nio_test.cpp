/*
 * Runs ReconnectingUdpUnboundNio on real loopback sockets, with a LoopbackPeer at the other end
 * and an Inbox that collects what the receive thread hands over. Faults come from a FaultySystem,
 * which sits between the socket and the system calls and passes on what it is not told to fail.
 * The tests take the socket through start, exchange, reopening, giving up and close, and compare
 * the reports it prints along the way.
 */
#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "byte_builders.hpp"
#include "captured_reports.hpp"
#include "core/ipc/current_thread.hpp"
#include "core/ipc/timestamp.hpp"
#include "loopback_peer.hpp"

namespace vaxo::core::ipc::network {
namespace {

using namespace std::chrono_literals;
using vaxo::testing::patternBytes;
using vaxo::testing::LoopbackPeer;

// Declared before the socket, it outlives the socket's receive thread.
using Reports = vaxo::testing::CapturedReports;

// Records what the socket hands over, on the receive thread.
class Inbox : public NetworkSocket::ReceiveHandler {
 public:
  // Runs on the receive thread ahead of the recording, so a datagram whose hook throws is not
  // recorded. The hook is set before the socket starts, as nothing guards it.
  std::function<void(std::span<const std::byte>)> hook;

  void onReceive(std::int64_t rxTimestamp, const util::SocketAddress& source,
                 std::span<const std::byte> data) override {
    if (hook) hook(data);
    std::lock_guard<std::mutex> lock(mutex_);
    // Thread name and priority are taken with the first datagram and then kept.
    if (received_.empty()) {
      threadName_ = CurrentThread::name();
      threadPriority_ = CurrentThread::priority();
    }
    // The bytes are copied because a span owns nothing, and the test reads them after this call
    // has returned.
    received_.push_back({std::vector<std::byte>(data.begin(), data.end()), source, rxTimestamp});
    changed_.notify_all();
  }

  struct Datagram {
    std::vector<std::byte> bytes;
    util::SocketAddress source;
    std::int64_t rxTimestamp;
  };

  // Gives false after ten seconds. The predicate also counts datagrams that came in before the
  // call, so a notification sent earlier is not missed.
  bool awaitCount(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return received_.size() >= n; });
  }
  // Returns a copy, so the caller can look at it while the receive thread goes on adding.
  std::vector<Datagram> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  std::string threadName() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadName_;
  }
  std::int32_t threadPriority() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadPriority_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Datagram> received_;
  std::string threadName_;
  std::int32_t threadPriority_ = 0;
};

// The pause between reopen attempts is cut to 1 ms, so that a test with ten failed attempts ends
// quickly.
ReconnectingUdpUnboundNio::Options onLoopback(DatagramSystem* system = &DatagramSystem::posix()) {
  ReconnectingUdpUnboundNio::Options options;
  options.bindAddress = util::IpAddress::v4(vaxo::testing::kLoopback);
  options.system = system;
  options.reconnectPause = 1ms;
  return options;
}

// The address ::1, all bytes zero but the last, for a destination the IPv4 socket has to refuse.
util::SocketAddress ipv6Loopback() {
  std::array<std::byte, 16> bytes{};
  bytes[15] = std::byte{1};
  return {util::IpAddress::v6(bytes), 16665};
}

// Polls about once a millisecond, up to 10000 times, so it gives up after ten seconds or a little
// more.
template <typename Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 10000; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(ReconnectingUdpUnboundNioTest, ReceivesAndSendsOnLoopback) {
  ReconnectingUdpUnboundNio socket(onLoopback());
  Inbox inbox;
  socket.setReceiveHandler(&inbox);
  // start() changes the priority of the thread that calls it, so it gets a thread of its own and
  // the test's thread stays as it was.
  std::thread([&] {
    socket.start();
    // The thread that starts the socket sends, at the fast-path priority.
    EXPECT_EQ(CurrentThread::priority(), 9);
  }).join();
  ASSERT_TRUE(socket.isRunning());
  ASSERT_NE(socket.getLocalPort(), 0);

  LoopbackPeer module;
  const auto frame = patternBytes(20);
  const std::int64_t before = Timestamp::now();
  module.sendTo(socket.getLocalPort(), frame);
  // An empty datagram is valid UDP and has to reach the handler as an empty span, not be taken for
  // an error or an end.
  module.sendTo(socket.getLocalPort(), {});
  ASSERT_TRUE(inbox.awaitCount(2));
  const auto received = inbox.received();
  EXPECT_EQ(received[0].bytes, frame);
  EXPECT_EQ(received[0].source, module.address());
  EXPECT_GE(received[0].rxTimestamp, before);
  EXPECT_TRUE(received[1].bytes.empty());
  EXPECT_EQ(inbox.threadName(), "ReconnectingUdpUnboundNio");
  EXPECT_EQ(inbox.threadPriority(), 9);

  // Sent right after start: nothing is lost to a socket still opening.
  socket.send(frame, module.address());
  const auto reply = module.receive();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, frame);
  // The answer leaves from the port the socket receives on, so a module can reply to the sender it
  // sees.
  EXPECT_EQ(reply->fromPort, socket.getLocalPort());
  socket.close();
  EXPECT_FALSE(socket.isRunning());
}

TEST(ReconnectingUdpUnboundNioTest, ADatagramLongerThanASlotIsDroppedAndReportedNotCut) {
  Reports reports;
  ReconnectingUdpUnboundNio socket(onLoopback());
  Inbox inbox;
  socket.setReceiveHandler(&inbox);
  socket.start();
  LoopbackPeer module;
  module.sendTo(socket.getLocalPort(), patternBytes(2000));
  module.sendTo(socket.getLocalPort(), patternBytes(2000));
  // Exactly 1500 bytes still fit. As this one was sent last, its arrival means the two longer ones
  // have been handled.
  module.sendTo(socket.getLocalPort(), patternBytes(1500, 7));
  ASSERT_TRUE(inbox.awaitCount(1));
  socket.close();
  EXPECT_EQ(socket.getDroppedOversize(), 2U);
  EXPECT_EQ(inbox.received().size(), 1U);
  EXPECT_EQ(inbox.received()[0].bytes, patternBytes(1500, 7));
  // The first drop is told with its size and sender, the second is just counted, and the total
  // follows on a line of its own. The text is read after close, when the receive thread has ended.
  EXPECT_EQ(reports.err(), "Dropped a UDP datagram of 2000 bytes from 127.0.0.1:" + std::to_string(module.port()) +
                               ": longer than 1500 bytes\nDropped 2 UDP datagrams longer than 1500 bytes in all\n");
  EXPECT_EQ(reports.out(), "");
}

TEST(ReconnectingUdpUnboundNioTest, AFailingHandlerIsReportedOnceAndTheSocketGoesOn) {
  Reports reports;
  ReconnectingUdpUnboundNio socket(onLoopback());
  Inbox inbox;
  inbox.hook = [](std::span<const std::byte> data) {
    if (data.size() == 3) throw std::runtime_error("bad frame");
  };
  socket.setReceiveHandler(&inbox);
  socket.start();
  LoopbackPeer module;
  // Five datagrams make the hook throw and leave no record, so the one the inbox waits for is the
  // 4-byte datagram behind them.
  for (int i = 0; i < 5; ++i) module.sendTo(socket.getLocalPort(), patternBytes(3));
  module.sendTo(socket.getLocalPort(), patternBytes(4));
  ASSERT_TRUE(inbox.awaitCount(1));
  socket.close();
  // Five equal failures give a single line.
  EXPECT_EQ(reports.err(), "Unable to receive udp message: bad frame\n");
  EXPECT_EQ(reports.out(), "");
  EXPECT_EQ(inbox.received()[0].bytes.size(), 4U);
}

TEST(ReconnectingUdpUnboundNioTest, CloseWakesABlockedReceiveAndJoins) {
  ReconnectingUdpUnboundNio socket(onLoopback());
  Inbox inbox;
  socket.setReceiveHandler(&inbox);
  socket.start();
  std::this_thread::sleep_for(10ms);  // let the receive thread block
  const auto began = std::chrono::steady_clock::now();
  socket.close();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  EXPECT_FALSE(socket.isRunning());
  // After close, sends are dropped silently.
  Reports reports;
  LoopbackPeer module;
  socket.send(patternBytes(4), module.address());
  EXPECT_EQ(reports.err(), "");
  EXPECT_EQ(reports.out(), "");
  // Nothing is expected here, so a short limit of 50 ms replaces the default of five seconds.
  EXPECT_FALSE(module.receive(50).has_value());
}

// The operating system as it is, except for the faults a test plans.
class FaultySystem : public DatagramSystem {
 public:
  std::atomic<int> failReceives{0};   // receives that report a closed descriptor
  // Opens are counted from 0: a value of 1 lets the first through and fails the rest, 0 fails them
  // all, and -1 turns the fault off.
  std::atomic<int> failOpensAfter{-1};  // opens that succeed before every later one fails
  std::atomic<bool> refuseOldPort{false};
  // Each send takes one from the front; once the queue is empty, sends go to the real socket.
  // Guarded by the mutex, like options.
  std::deque<int> sendErrors;          // errno of the next sends
  std::vector<std::pair<int, int>> options;
  std::atomic<int> opens{0};
  std::atomic<int> portsRead{0};  // sockets fully bound
  std::atomic<int> firstPort{-1};  // the port of the first of them
  std::mutex mutex;

  // The exchange succeeds only while firstPort is still -1, so a later socket cannot overwrite it.
  // It comes before the count goes up, so a test that sees portsRead at 2 finds the first port
  // set.
  int localPort(int fd) override {
    const int port = DatagramSystem::localPort(fd);
    int none = -1;
    firstPort.compare_exchange_strong(none, port);
    ++portsRead;
    return port;
  }

  // Failed opens are counted as well. Errors are returned as negative errno values, as in the
  // other overrides.
  int open() override {
    const int n = opens++;
    if (failOpensAfter >= 0 && n >= failOpensAfter) return -EMFILE;
    return DatagramSystem::open();
  }
  int setOption(int fd, int level, int name, int value) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      options.emplace_back(name, value);
    }
    return DatagramSystem::setOption(fd, level, name, value);
  }
  // Port 0 still passes, so the first bind and a fallback to a new port succeed, while binding to
  // a given port fails.
  int bind(int fd, const util::SocketAddress& local) override {
    if (refuseOldPort && local.port() != 0) return -EADDRINUSE;
    return DatagramSystem::bind(fd, local);
  }
  ssize_t receive(int fd, std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource) override {
    // Fails without touching the real socket, so the receive thread sees a closed descriptor at
    // once in place of blocking.
    if (failReceives > 0) {
      --failReceives;
      return -EBADF;
    }
    return DatagramSystem::receive(fd, buffer, source, hasSource);
  }
  ssize_t send(int fd, std::span<const std::byte> data, const util::SocketAddress& destination) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!sendErrors.empty()) {
        const int error = sendErrors.front();
        sendErrors.pop_front();
        return -error;
      }
    }
    return DatagramSystem::send(fd, data, destination);
  }
};

TEST(ReconnectingUdpUnboundNioTest, EverySocketGetsItsOptions) {
  FaultySystem system;
  ReconnectingUdpUnboundNio socket(onLoopback(&system));
  socket.start();
  socket.close();
  // Pairs of option name and value, without the level. The vectors are compared in order, so a
  // changed order of the calls fails too.
  const std::vector<std::pair<int, int>> expected = {
      {SO_RCVBUF, 192000}, {SO_SNDBUF, 192000}, {SO_BROADCAST, 1}, {IP_TOS, 0}};
  EXPECT_EQ(system.options, expected);
}

// The first receive fails, and the socket has to open a second one on the port it had.
TEST(ReconnectingUdpUnboundNioTest, AFailedSocketIsReopenedOnTheSamePort) {
  FaultySystem system;
  system.failReceives = 1;
  Reports reports;
  ReconnectingUdpUnboundNio socket(onLoopback(&system));
  Inbox inbox;
  socket.setReceiveHandler(&inbox);
  socket.start();
  const std::uint16_t port = socket.getLocalPort();
  // The second port read means the new socket is bound; a datagram sent earlier could go to the
  // old one and be lost.
  ASSERT_TRUE(eventually([&] { return system.portsRead.load() == 2; }));
  LoopbackPeer module;
  // A module that answers to the old port is still heard.
  module.sendTo(port, patternBytes(8));
  ASSERT_TRUE(inbox.awaitCount(1));
  EXPECT_EQ(socket.getLocalPort(), port);
  socket.close();
  EXPECT_EQ(reports.out(), "Reconnecting UDP socket\n");
}

// Binding to the old port is refused, so the socket has to fall back to one the system picks.
TEST(ReconnectingUdpUnboundNioTest, WhenTheOldPortIsTakenANewOneIsUsed) {
  FaultySystem system;
  system.failReceives = 1;
  system.refuseOldPort = true;
  Reports reports;
  ReconnectingUdpUnboundNio socket(onLoopback(&system));
  Inbox inbox;
  socket.setReceiveHandler(&inbox);
  socket.start();
  // The receive thread may have replaced the socket before this thread
  // looks, so the first port comes from the system calls.
  ASSERT_TRUE(eventually([&] {
    // The count goes up inside the system call, before the socket can store the port it returns,
    // so the stored port is checked as well.
    return system.portsRead.load() == 2 && socket.getLocalPort() != system.firstPort.load();
  }));
  LoopbackPeer module;
  module.sendTo(socket.getLocalPort(), patternBytes(8));
  ASSERT_TRUE(inbox.awaitCount(1));
  socket.close();
  EXPECT_NE(reports.err().find("Failed to rebind UDP port"), std::string::npos);
}

TEST(ReconnectingUdpUnboundNioTest, GivesUpAfterTenFailedReopens) {
  FaultySystem system;
  system.failReceives = 1;
  system.failOpensAfter = 1;
  Reports reports;
  ReconnectingUdpUnboundNio socket(onLoopback(&system));
  socket.start();
  ASSERT_TRUE(eventually([&] { return !socket.isRunning(); }));
  socket.close();
  std::string expectedOut, expectedErrors;
  // An attempt prints one line to each stream.
  for (int i = 0; i < 10; ++i) {
    expectedOut += "Reconnecting UDP socket\n";
    expectedErrors += "Failed to open channel: Too many open files\n";
  }
  // The last line names the error that began the reconnecting, the closed descriptor of the failed
  // receive, and not that of the failed opens.
  expectedErrors += "Failed to open new UDP channel after error: Bad file descriptor\n";
  EXPECT_EQ(reports.out(), expectedOut);
  EXPECT_EQ(reports.err(), expectedErrors);
  // One open that succeeded and ten that failed.
  EXPECT_EQ(system.opens.load(), 11);
}

TEST(ReconnectingUdpUnboundNioTest, CloseEndsTheReconnectPauses) {
  FaultySystem system;
  system.failReceives = 1;
  system.failOpensAfter = 1;
  auto options = onLoopback(&system);
  options.reconnectPause = 30s;
  Reports reports;
  ReconnectingUdpUnboundNio socket(options);
  socket.start();
  // The second open is the first failed attempt, after which the thread goes into its pause of 30
  // s. Closing within 5 s is possible only if that pause is cut short.
  ASSERT_TRUE(eventually([&] { return system.opens.load() == 2; }));
  const auto began = std::chrono::steady_clock::now();
  socket.close();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  // A single line: no further attempt was made after close.
  EXPECT_EQ(reports.out(), "Reconnecting UDP socket\n");
  EXPECT_NE(reports.err().find("Failed to open new UDP channel after error: "), std::string::npos);
}

// Even the first open fails. start() returns all the same, and the send and close that follow add
// nothing to the one report.
TEST(ReconnectingUdpUnboundNioTest, AFirstOpenThatFailsLeavesTheSocketEnded) {
  FaultySystem system;
  system.failOpensAfter = 0;
  Reports reports;
  ReconnectingUdpUnboundNio socket(onLoopback(&system));
  socket.start();
  LoopbackPeer module;
  socket.send(patternBytes(4), module.address());
  socket.close();
  EXPECT_EQ(reports.err(), "Failed to open channel: Too many open files\n");
  EXPECT_FALSE(socket.isRunning());
}

TEST(ReconnectingUdpUnboundNioTest, SendErrorsAreReportedOnceUntilAnotherOneOccurs) {
  FaultySystem system;
  Reports reports;
  ReconnectingUdpUnboundNio socket(onLoopback(&system));
  socket.start();
  LoopbackPeer module;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    // A repeated EMSGSIZE is silent, but is told again once EACCES has come between. The three
    // errors for an unreachable host or network print nothing, and EBADF is reported both times.
    // The nine sends below use up the queue.
    system.sendErrors = {EMSGSIZE, EMSGSIZE, EACCES, EMSGSIZE, EHOSTUNREACH, ENETUNREACH, EHOSTDOWN, EBADF, EBADF};
  }
  for (int i = 0; i < 9; ++i) socket.send(patternBytes(4), module.address());
  // Refused for its address family; the send after it shows that the socket still works.
  socket.send(patternBytes(4), ipv6Loopback());
  socket.send(patternBytes(5), module.address());
  EXPECT_EQ(reports.err(),
            "IoError: Message too long\n"
            "IoError: Permission denied\n"
            "IoError: Message too long\n"
            "Socket has been closed unexpectedly. Dropping UDP packet\n"
            "Socket has been closed unexpectedly. Dropping UDP packet\n"
            "UnsupportedAddressTypeError: [::1]:16665 is not an IPv4 address\n");
  const auto delivered = module.receive();
  ASSERT_TRUE(delivered.has_value());
  // The first datagram to arrive has five bytes, so none of the 4-byte sends got through.
  EXPECT_EQ(delivered->bytes.size(), 5U);
  socket.close();
}

}  // namespace
}  // namespace vaxo::core::ipc::network
