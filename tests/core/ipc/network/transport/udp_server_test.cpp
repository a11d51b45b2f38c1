/*
 * Runs a UDP server on loopback and checks what it serves, sends, prints and throws. TestServer
 * records each request on the server's thread and hands it to an action supplied by the test,
 * which fills the response sink and sends it. Serving calls run() on a thread of its own, captures
 * standard output and keeps the exception that ended run(). Its stop() closes the server and joins
 * that thread, so the printed text, the failure and the unlocked fields of TestServer are read
 * only afterwards. Tests whose run() should return or throw at once call it directly.
 */
#include "core/ipc/network/transport/udp_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <mutex>
#include <thread>

#include "byte_builders.hpp"
#include "core/ipc/current_thread.hpp"
#include "core/ipc/timestamp.hpp"
#include "loopback_peer.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_errors.hpp"

namespace vaxo::core::ipc::network {
namespace {

using namespace std::chrono_literals;
using vaxo::testing::patternBytes;
using vaxo::testing::LoopbackPeer;
using wirelet::ProtoSink;
using wirelet::ProtoSource;

const util::IpAddress kLocal = util::IpAddress::v4(vaxo::testing::kLoopback);

// What the server saw of one request.
struct Seen {
  std::int64_t rxTime;
  std::uint16_t senderPort;
  // Bytes left in the request as it is handed over, before the action reads any.
  std::int64_t size;
  std::int32_t priority;
};

// A server whose requests are answered by the test's action.
class TestServer final : public ProtoUdpServer {
 public:
  using Action = std::function<void(TestServer&, ProtoSource&, ProtoSink&, const util::SocketAddress&)>;

  // Port 0 lets the system pick a free port, which getLocalPort() reports once the socket is
  // bound.
  explicit TestServer(Action action, std::size_t receiveBufferSize = kReceiveBufferSize, std::int32_t port = 0)
      : ProtoUdpServer(kLocal, port, receiveBufferSize), action_(std::move(action)) {}

  // Sends what the response sink holds to one peer. The sink is not emptied, so a second call
  // repeats the earlier bytes.
  void reply(const util::SocketAddress& to) { sendSinkContents(to); }

  std::vector<Seen> seen() {
    // The server thread may still be appending, so the caller gets a copy made under the lock.
    const std::lock_guard lock(mutex_);
    return seen_;
  }
  int extraOptionCalls = 0;
  // Starts as true so that a hook that is never called fails the check. These three fields have no
  // lock: the server thread writes them and tests read them after the join.
  bool boundBeforeOptions = true;
  int broadcast = 0;

 protected:
  void onRequest(std::int64_t rxTime, const util::SocketAddress& sender, ProtoSource& request,
                 ProtoSink& response) override {
    {
      // The lock covers the record only. The action runs outside it, so a slow or throwing action
      // never keeps seen() waiting.
      const std::lock_guard lock(mutex_);
      seen_.push_back({rxTime, sender.port(), request.getBytesUntilLimit(), CurrentThread::priority()});
    }
    action_(*this, request, response, sender);
  }
  void initExtraOptions(UdpSocket& socket) override {
    ++extraOptionCalls;
    // Local port 0 means not bound yet: the options have to be set before the bind.
    boundBeforeOptions = socket.localPort() != 0;
    ProtoUdpServer::initExtraOptions(socket);
    // Read back from the socket after the base class has run, so the test sees what the system
    // holds, not what was asked for.
    socklen_t length = sizeof broadcast;
    (void)::getsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &broadcast, &length);
  }

 private:
  Action action_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// Answers with the request's size (4 bytes, little-endian) and 96 filler bytes.
void replyWithSize(TestServer& server, ProtoSource& request, ProtoSink& response, const util::SocketAddress& to) {
  // The size must be taken before anything reads the request. Each reply has 4 + 96 = 100 bytes,
  // whatever came in.
  response.writeRawLittleEndian32(static_cast<std::uint32_t>(request.getBytesUntilLimit()));
  response.writeRawBytes(patternBytes(96));
  server.reply(to);
}

// run() on a thread of its own, with what it printed and how it ended.
class Serving {
 public:
  explicit Serving(TestServer& server) : server_(server) {
    ::testing::internal::CaptureStdout();
    // An exception that left the thread function would end the whole process, so it is kept for
    // the test to look at.
    thread_ = std::thread([this] {
      try {
        server_.run();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
    // A non-zero port tells that the socket is bound and a peer may send. After about 5 s the wait
    // gives up, which is why some tests check the port first.
    for (int i = 0; i < 5000 && server_.getLocalPort() == 0; ++i) std::this_thread::sleep_for(1ms);
  }
  // A failed ASSERT returns from the test early. Without this stop the std::thread would be
  // destroyed while joinable, which terminates the process.
  ~Serving() { stop(); }

  std::uint16_t port() const { return server_.getLocalPort(); }
  // Closes the server and waits for run() to return; how long that took.
  std::chrono::steady_clock::duration stop() {
    const auto start = std::chrono::steady_clock::now();
    // A second stop() finds nothing to join and keeps the text of the first. The capture ends
    // after the join because run() prints its last line on the way out.
    if (thread_.joinable()) {
      server_.close();
      thread_.join();
      out_ = ::testing::internal::GetCapturedStdout();
    }
    return std::chrono::steady_clock::now() - start;
  }
  const std::string& out() const { return out_; }
  std::exception_ptr failure() const { return failure_; }
  std::thread::native_handle_type thread() { return thread_.native_handle(); }

 private:
  TestServer& server_;
  std::thread thread_;
  std::exception_ptr failure_;
  std::string out_;
};

std::uint32_t sizeIn(const LoopbackPeer::Datagram& reply) {
  std::uint32_t size = 0;
  // Goes from the highest byte down. For 65507 the bytes are E3 FF 00 00, so size becomes 0, 0,
  // 0xFF and then 0xFFE3. The reply must have at least 4 bytes.
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<std::uint32_t>(reply.bytes[static_cast<std::size_t>(i)]);
  return size;
}

TEST(UdpServerTest, ServesEachDatagramWholeAndRepliesFromTheStartOfTheSendBuffer) {
  TestServer server(replyWithSize);
  Serving serving(server);
  ASSERT_NE(serving.port(), 0);
  LoopbackPeer peer;
  // Empty, small, and the largest datagram IPv4 carries.
  const std::int64_t before = Timestamp::now();
  // 65507 is the 65535 bytes of an IPv4 packet less 20 for the IP header and 8 for the UDP header.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{65507}}) {
    peer.sendTo(serving.port(), patternBytes(size));
    const auto reply = peer.receive();
    ASSERT_TRUE(reply) << size;
    EXPECT_EQ(reply->bytes.size(), 100U);
    EXPECT_EQ(reply->fromPort, serving.port());
    EXPECT_EQ(sizeIn(*reply), size);
    EXPECT_EQ(std::vector<std::byte>(reply->bytes.begin() + 4, reply->bytes.end()), patternBytes(96));
  }
  const std::int64_t after = Timestamp::now();
  EXPECT_FALSE(peer.receive(100)) << "one datagram per reply";
  serving.stop();

  // The printed port is the configured one, 0, not the one the system picked.
  EXPECT_EQ(serving.out(), "Starting UDP server on port: 0\nShutting down UDP server.\n");
  EXPECT_EQ(serving.failure(), nullptr);
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 4U);
  for (const Seen& s : seen) {
    EXPECT_GE(s.rxTime, before);
    EXPECT_LE(s.rxTime, after);
    EXPECT_EQ(s.senderPort, peer.port());
    // The test never raises the priority of the serving thread, so run() has to do it.
    EXPECT_EQ(s.priority, CurrentThread::kMaxPriority);
  }
  EXPECT_EQ(server.extraOptionCalls, 1);
  EXPECT_FALSE(server.boundBeforeOptions);
  EXPECT_NE(server.broadcast, 0);
}

TEST(UdpServerTest, ASecondSendWithoutEmptyingTheSinkRepeatsTheFirst) {
  TestServer server([](TestServer& s, ProtoSource&, ProtoSink& response, const util::SocketAddress& to) {
    response.writeRawBytes(patternBytes(2, 1));
    s.reply(to);
    // The sink still holds the first 2 bytes, so the second datagram carries 2 + 3 = 5.
    response.writeRawBytes(patternBytes(3, 2));
    s.reply(to);
  });
  Serving serving(server);
  LoopbackPeer peer;
  for (int round = 0; round < 2; ++round) {  // the sink starts empty again for the next request
    peer.sendTo(serving.port(), patternBytes(1));
    const auto first = peer.receive();
    const auto second = peer.receive();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes, patternBytes(2, 1));
    std::vector<std::byte> both = patternBytes(2, 1);
    const auto more = patternBytes(3, 2);
    both.insert(both.end(), more.begin(), more.end());
    EXPECT_EQ(second->bytes, both);
  }
}

TEST(UdpServerTest, AMalformedRequestIsReportedOnceAndTheNextIsServed) {
  // Reads one varint, then answers; eleven 0xFF bytes make a malformed varint.
  TestServer server([](TestServer& s, ProtoSource& request, ProtoSink& response, const util::SocketAddress& to) {
    response.writeUInt64NoTag(static_cast<std::uint64_t>(request.readRawVarint64()));
    s.reply(to);
  });
  Serving serving(server);
  LoopbackPeer peer;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) peer.sendTo(serving.port(), std::vector<std::byte>(11, std::byte{0xFF}));
  peer.sendTo(serving.port(), {std::byte{0x2A}});
  // The reply to the fourth datagram shows that the three bad ones before it have been handled, so
  // the captured errors are complete.
  const auto reply = peer.receive();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reply);
  // 0x2A is below 0x80 and so a whole varint in one byte, which comes back unchanged.
  EXPECT_EQ(reply->bytes, std::vector<std::byte>{std::byte{0x2A}});
  EXPECT_EQ(errors, std::string("[0] ") + wirelet::InvalidProtocolBufferException::malformedVarint().what() + "\n");
  serving.stop();
  EXPECT_EQ(serving.failure(), nullptr);
}

TEST(UdpServerTest, DistinctFailureTextsAreBoundedSoAFloodCannotGrowThem) {
  // Every datagram but "ok" fails with a text of its own.
  TestServer server([](TestServer& s, ProtoSource& request, ProtoSink& response, const util::SocketAddress& to) {
    const auto size = static_cast<std::size_t>(request.getBytesUntilLimit());
    std::string text(size, ' ');
    request.readRawBytes(std::as_writable_bytes(std::span(text)));
    // An IoError from a request is reported and serving goes on, unlike the logic_error in
    // AnErrorOtherThanIoEndsRunUnchanged.
    if (text != "ok") throw util::IoError("failure " + text);
    response.writeRawByte(1);
    s.reply(to);
  });
  Serving serving(server);
  LoopbackPeer peer;
  const auto bytes = [](const std::string& text) {
    const auto view = std::as_bytes(std::span(text));
    return std::vector<std::byte>(view.begin(), view.end());
  };
  ::testing::internal::CaptureStderr();
  // The last 100 texts find the limit reached: their datagrams are served but print nothing.
  const std::size_t distinct = UdpServer::kMaxDistinctReports + 100;
  for (std::size_t i = 0; i < distinct; ++i) {
    peer.sendTo(serving.port(), bytes(std::to_string(i)));
    if (i % 200 == 0) std::this_thread::sleep_for(5ms);  // no reliance on socket buffer sizes
  }
  // This text was reported at the start and must not be printed again.
  peer.sendTo(serving.port(), bytes("0"));
  peer.sendTo(serving.port(), bytes("ok"));
  const auto reply = peer.receive();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reply);
  std::size_t lines = 0;
  for (const char c : errors) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, UdpServer::kMaxDistinctReports);
  EXPECT_EQ(errors.rfind("[0] failure 0\n", 0), 0U) << "the first text is printed, once";
  // The two extra are the repeated "0" and the final "ok".
  EXPECT_EQ(server.seen().size(), distinct + 2) << "every datagram was served";
}

TEST(UdpServerTest, ADatagramLongerThanTheBufferIsDroppedWholeAndReported) {
  TestServer server(replyWithSize, 64);
  Serving serving(server);
  LoopbackPeer peer;
  ::testing::internal::CaptureStderr();
  // 65 is one byte over the buffer and 64 below fills it exactly. Three drops give a single line
  // of output.
  for (const std::size_t size : {65U, 200U, 65U}) peer.sendTo(serving.port(), patternBytes(size));
  peer.sendTo(serving.port(), patternBytes(64));
  const auto reply = peer.receive();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reply);
  EXPECT_EQ(sizeIn(*reply), 64U) << "only the datagram that fits is served";
  EXPECT_FALSE(peer.receive(100));
  EXPECT_EQ(errors, "Dropped a datagram longer than the receive buffer of 64 bytes\n");
}

TEST(UdpServerTest, CloseWakesAWaitingRunAndReleasesThePort) {
  TestServer server(replyWithSize);
  Serving serving(server);
  // Noted now, because getLocalPort() returns 0 once the server is closed.
  const std::uint16_t port = serving.port();
  ASSERT_NE(port, 0);
  std::this_thread::sleep_for(50ms);  // well inside the receive
  EXPECT_LT(serving.stop(), 1s);
  server.close();  // a second close does nothing
  EXPECT_EQ(serving.out(), "Starting UDP server on port: 0\nShutting down UDP server.\n");
  EXPECT_EQ(serving.failure(), nullptr);
  EXPECT_EQ(server.getLocalPort(), 0);
  // The descriptor is gone: the same port binds again.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(vaxo::testing::kLoopback);
  // The new socket does not ask for address reuse, so this bind would fail if the server's
  // descriptor were still open.
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
  ::close(fd);
}

// Does nothing, yet has to exist: the default action of SIGUSR1 ends the process, and an ignored
// signal would not interrupt the receive.
void noteSignal(int) {}

TEST(UdpServerTest, ASignalThatInterruptsTheReceiveIsNotAFailure) {
  // Without SA_RESTART the blocked receive returns early with EINTR.
  struct sigaction quiet {};
  struct sigaction before {};
  quiet.sa_handler = noteSignal;
  sigemptyset(&quiet.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &before), 0);
  TestServer server(replyWithSize);
  {
    Serving serving(server);
    ASSERT_NE(serving.port(), 0);
    for (int i = 0; i < 3; ++i) {
      // Gives the server time to be back in its receive before the next signal.
      std::this_thread::sleep_for(20ms);
      ASSERT_EQ(pthread_kill(serving.thread(), SIGUSR1), 0);
    }
    LoopbackPeer peer;
    peer.sendTo(serving.port(), patternBytes(5));
    const auto reply = peer.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(sizeIn(*reply), 5U);
    serving.stop();
    EXPECT_EQ(serving.failure(), nullptr);
  }
  // Restored only after the block above has joined the server thread.
  sigaction(SIGUSR1, &before, nullptr);
}

TEST(UdpServerTest, CloseBeforeRunEndsRunAtOnce) {
  TestServer server(replyWithSize);
  server.close();
  ::testing::internal::CaptureStdout();
  // Runs on the test's own thread, so a run() that missed the earlier close would hang here.
  server.run();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Starting UDP server on port: 0\nShutting down UDP server.\n");
  EXPECT_EQ(server.extraOptionCalls, 0) << "no socket was opened";
}

TEST(UdpServerTest, APortInUseFailsRunWithTheBindErrorAsCause) {
  LoopbackPeer holder;
  TestServer server(replyWithSize, UdpServer::kReceiveBufferSize, holder.port());
  ::testing::internal::CaptureStdout();
  const std::string expected = "UDP port " + std::to_string(holder.port()) + " is not available (Address already in use)";
  try {
    // Called directly, as Serving would wait its full 5 s for a port that never appears.
    server.run();
    ADD_FAILURE() << "bound a port in use";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), expected);
    try {
      // Throws the cause if e carries one and otherwise just returns, which leads to the failure
      // below. Outer error and cause have the same text, but only the cause must be an IoError.
      std::rethrow_if_nested(e);
      ADD_FAILURE() << "no cause";
    } catch (const util::IoError& cause) {
      EXPECT_EQ(cause.what(), expected);
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Starting UDP server on port: " + std::to_string(holder.port()) +
                                                          "\nShutting down UDP server.\n");
  server.close();
}

TEST(UdpServerTest, AnErrorOtherThanIoEndsRunUnchanged) {
  TestServer server([](TestServer&, ProtoSource&, ProtoSink&, const util::SocketAddress&) {
    throw std::logic_error("broken subclass");
  });
  Serving serving(server);
  LoopbackPeer peer;
  peer.sendTo(serving.port(), patternBytes(3));
  // The port falls back to 0 when run() ends. Waiting for that first shows that the exception
  // ended it, not the close in stop().
  for (int i = 0; i < 5000 && server.getLocalPort() != 0; ++i) std::this_thread::sleep_for(1ms);
  serving.stop();
  EXPECT_EQ(serving.out(), "Starting UDP server on port: 0\nShutting down UDP server.\n");
  ASSERT_NE(serving.failure(), nullptr);
  try {
    std::rethrow_exception(serving.failure());
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "broken subclass");
  }
}

TEST(UdpServerTest, PortsOutsideTheRangeAreRejected) {
  for (const std::int32_t port : {-1, 65536, 70000, INT_MIN, INT_MAX}) {
    try {
      // The constructor checks the port, so run() is never needed here.
      TestServer server(replyWithSize, 16, port);
      ADD_FAILURE() << port;
    } catch (const util::IllegalArgumentError& e) {
      EXPECT_EQ(e.what(), "port out of range:" + std::to_string(port));
    }
  }
  EXPECT_NO_THROW(TestServer(replyWithSize, 16, 65535));
}

}  // namespace
}  // namespace vaxo::core::ipc::network
