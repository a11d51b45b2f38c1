/*
 * Runs a SocketWrapper between two event channels and a real UDP socket on loopback. A test
 * claims, fills and publishes an output slot; the wrapper, subscribed to that channel, sends the
 * slot's content to its destination. Datagrams that a LoopbackPeer sends back are published on the
 * input channel, where a recorder copies them under a mutex for the test thread to await. Wiring
 * is finished before the channels start, and shutting the channels down also stops the socket.
 */
#include "core/ipc/network/socket_wrapper.hpp"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "byte_builders.hpp"
#include "core/ipc/channels.hpp"
#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"
#include "loopback_peer.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::network {
namespace {

using namespace std::chrono_literals;
using vaxo::testing::patternBytes;
using vaxo::testing::LoopbackPeer;

constexpr std::size_t kCapacity = 1500;

// Slot records shaped like the datagram events of the device backbone.
struct OutFrame : TimestampedEvent {
  std::array<std::byte, kCapacity> bytes{};
  std::size_t position = 0;
  std::size_t limit = 0;
  std::optional<util::SocketAddress> destination;

  std::optional<util::SocketAddress> getDestination() const { return destination; }
  // The window runs from position up to but not including limit: 3 and 10 give the 7 bytes at
  // 3..9.
  std::span<const std::byte> getContent() const { return std::span(bytes).subspan(position, limit - position); }
  // The caller keeps at plus the frame size within kCapacity, because std::copy checks no bounds.
  void fill(const std::vector<std::byte>& frame, std::size_t at = 0) {
    std::copy(frame.begin(), frame.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    position = at;
    limit = at + frame.size();
  }
};

struct InFrame : TimestampedEvent {
  std::array<std::byte, kCapacity> bytes{};
  std::size_t length = 0;
  std::int64_t rxTimestamp = 0;
  std::optional<util::SocketAddress> source;

  void setBytes(std::span<const std::byte> data) {
    // Checked before the copy, so an oversized datagram leaves the slot as it was.
    if (data.size() > bytes.size()) throw util::IndexOutOfBoundsError("overflow");
    std::copy(data.begin(), data.end(), bytes.begin());
    length = data.size();
  }
  void setRxTimestamp(std::int64_t time) { rxTimestamp = time; }
  void setSource(const util::SocketAddress& address) { source = address; }
};

static_assert(OutgoingDatagram<OutFrame>);
static_assert(IncomingDatagram<InFrame>);

// Owned values, so a test can read them after onEvent has returned.
struct Copy {
  std::vector<std::byte> bytes;
  util::SocketAddress source;
  std::int64_t rxTimestamp;
  std::int64_t timestamp;
};

class InputRecorder : public EventSubscriber<InFrame> {
 public:
  void onEvent(InFrame& event, std::int64_t, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first length bytes belong to this datagram; setBytes does not clear what lies
    // behind them.
    copies_.push_back({std::vector<std::byte>(event.bytes.begin(), event.bytes.begin() + static_cast<std::ptrdiff_t>(event.length)),
                       event.source.value_or(util::SocketAddress()), event.rxTimestamp, event.getTimestamp()});
    changed_.notify_all();
  }
  // Returns at once if n copies are already there, and false if they have not come within 10 s.
  bool awaitCount(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return copies_.size() >= n; });
  }
  std::vector<Copy> copies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return copies_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Copy> copies_;
};

using Wrapper = SocketWrapper<OutFrame, InFrame>;

// The machinery of a device lookup, on loopback.
struct Backbone {
  // Must stay declared ahead of output and input, whose initialisers call it.
  std::unique_ptr<Channels> channels = Channels::newAggregator("lookup");
  Channel<OutFrame>& output = channels->newChannel<OutFrame>("output-bytes", 1024, ProducerType::MULTI,
                                                              [] { return std::make_unique<OutFrame>(); });
  Channel<InFrame>& input = channels->newChannel<InFrame>("input-bytes-info", 4096, ProducerType::SINGLE,
                                                           [] { return std::make_unique<InFrame>(); });
  // Not owned: the wrapper holds the socket, so this pointer is good only while the wrapper lives.
  ReconnectingUdpUnboundNio* socket;
  std::unique_ptr<Wrapper> wrapper;
  InputRecorder inputs;

  Backbone() {
    ReconnectingUdpUnboundNio::Options options;
    options.bindAddress = util::IpAddress::v4(vaxo::testing::kLoopback);
    auto owned = std::make_unique<ReconnectingUdpUnboundNio>(options);
    // Taken before the move, which leaves owned empty.
    socket = owned.get();
    wrapper = std::make_unique<Wrapper>(std::move(owned));
    wrapper->publishOn(input);
    output.addSubscriber(*wrapper);
    input.addSubscriber(inputs);
    channels->startAll();
  }

  void send(const std::vector<std::byte>& frame, std::optional<util::SocketAddress> to, std::size_t at = 0) {
    const std::int64_t s = output.next();
    OutFrame& slot = output.get(s);
    slot.fill(frame, at);
    // Set on every send, nullopt included, so a reused slot cannot keep an earlier destination.
    slot.destination = to;
    output.publish(s);
  }

  // Polls up to 10000 times, 1 ms apart, until the socket reports a port; a result of 0 means it
  // did not.
  std::uint16_t awaitPort() {
    for (int i = 0; i < 10000 && socket->getLocalPort() == 0; ++i) std::this_thread::sleep_for(1ms);
    return socket->getLocalPort();
  }
};

TEST(SocketWrapperTest, SendsEachFrameToItsDestinationAndPublishesWhatComesBack) {
  Backbone backbone;
  LoopbackPeer module;
  // An event whose content lies at 3..9 of its array sends exactly those bytes.
  const auto frame = patternBytes(7, 3);
  backbone.send(frame, module.address(), 3);
  const auto request = module.receive();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->bytes, frame);
  // Sending leaves the event's window untouched: still 3 and 3 + 7 = 10.
  EXPECT_EQ(backbone.output.get(0).position, 3U);
  EXPECT_EQ(backbone.output.get(0).limit, 10U);

  // Position and limit are both 0 here. UDP carries empty datagrams, so the peer must receive one,
  // not time out.
  backbone.send({}, module.address());
  const auto empty = module.receive();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->bytes.empty());

  const std::uint16_t port = backbone.awaitPort();
  ASSERT_EQ(port, request->fromPort);
  // Read before the peer sends, so it is a lower bound for both receive times.
  const std::int64_t before = Timestamp::now();
  module.sendTo(port, patternBytes(20));
  module.sendTo(port, patternBytes(8));
  // Asserted, because the indexing below needs two copies.
  ASSERT_TRUE(backbone.inputs.awaitCount(2));
  const auto copies = backbone.inputs.copies();
  EXPECT_EQ(copies[0].bytes, patternBytes(20));
  EXPECT_EQ(copies[1].bytes, patternBytes(8));
  EXPECT_EQ(copies[0].source, module.address());
  EXPECT_EQ(copies[1].source, copies[0].source);
  EXPECT_GE(copies[0].rxTimestamp, before);
  EXPECT_GE(copies[0].timestamp, copies[0].rxTimestamp);

  backbone.channels->shutdownAll();
  EXPECT_FALSE(backbone.socket->isRunning());
}

TEST(SocketWrapperTest, AFrameWithoutDestinationIsReportedOnceAndDropped) {
  Backbone backbone;
  LoopbackPeer module;
  ::testing::internal::CaptureStderr();
  backbone.send(patternBytes(4), std::nullopt);
  backbone.send(patternBytes(4), std::nullopt);
  backbone.send(patternBytes(6), module.address());
  const auto delivered = module.receive();
  backbone.channels->shutdownAll();
  // The exact text proves that two dropped frames give one line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Destination must not be null.\n");
  ASSERT_TRUE(delivered.has_value());
  // Six bytes tell this frame from the two dropped ones of four.
  EXPECT_EQ(delivered->bytes.size(), 6U);
  // The drop is not recorded as a failure of the channel.
  EXPECT_EQ(backbone.output.getFailure(0), nullptr);
}

}  // namespace
}  // namespace vaxo::core::ipc::network
