// The discovery path end to end on loopback: info requests go out through a
// socket connection, fake modules answer, the decoder turns the answers
// into info events and the registry collects them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/ipc/behavior/device_registry.hpp"
#include "core/ipc/events/standard_channels.hpp"
#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"
#include "core/ipc/network/reply_signal.hpp"
#include "core/ipc/network/socket_wrapper.hpp"
#include "core/ipc/network/transport/cli_comms.hpp"
#include "core/ipc/protobuf/feedback_poller.hpp"
#include "core/ipc/protobuf/info_decoder.hpp"
#include "eventually.hpp"
#include "loopback_peer.hpp"
#include "protocol/proto_decoder.hpp"
#include "test_info.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc {
namespace {

using network::DeviceAddress;
using vaxo::testing::LoopbackPeer;
using RootMessage = protocol::protos::core::RootMessage;
using ipc::testing::TestInfo;
using ipc::testing::TestView;
using Wrapper = network::SocketWrapper<events::OutputBytesEvent, events::InputBytesEvent>;
using namespace std::chrono_literals;

RootMessage infoReply(std::uint64_t id, std::string_view family, std::string_view name) {
  RootMessage reply;
  reply.setSenderId(id);
  reply.getMutableSettings().getMutableName().setFamily(family).setName(name);
  reply.getMutableHardwareInfo().setSerialNumber("S" + std::to_string(id));
  return reply;
}

// The lookup's machinery, on loopback, with an extra info subscriber when
// one is given.
struct Lookup {
  std::unique_ptr<Channels> channels = Channels::newAggregator("lookup");
  Channel<events::OutputBytesEvent>& output = events::StandardChannels::newOutputBytes(*channels);
  Channel<events::InputBytesEvent>& input = events::StandardChannels::newInfoInputBytes(*channels);
  Channel<events::InfoEvent<TestInfo>>& info = events::StandardChannels::newInfo<TestInfo>(*channels);
  std::unique_ptr<protobuf::FeedbackPoller> poller = protobuf::FeedbackPoller::newInfoRequest();
  protobuf::InfoDecoder<TestView, TestInfo> decoder;
  behavior::DeviceRegistry<TestInfo> registry;
  Wrapper connection{std::make_unique<network::ReconnectingUdpUnboundNio>(
      network::ReconnectingUdpUnboundNio::Options{.bindAddress = util::IpAddress::v4(vaxo::testing::kLoopback)})};

  explicit Lookup(EventSubscriber<events::InfoEvent<TestInfo>>* extra = nullptr) {
    connection.publishOn(input);
    output.addSubscriber(connection);
    input.addSubscriber(decoder);
    decoder.publishOn(info);
    info.addSubscriber(registry);
    if (extra != nullptr) info.addSubscriber(*extra);
    poller->publishOn(output);
    channels->startAll();
  }
  ~Lookup() { channels->shutdownAll(); }
};

// Answers every request with its reply frames, until told to stop.
struct Module {
  LoopbackPeer socket;
  std::vector<std::vector<std::byte>> replies;
  std::vector<std::vector<std::byte>> requests;
  std::atomic<bool> stop{false};
  std::thread thread;

  void start() {
    thread = std::thread([this] {
      while (!stop) {
        const auto request = socket.receive(50);
        if (!request) continue;
        requests.push_back(request->bytes);
        for (const auto& reply : replies) socket.sendTo(request->fromPort, reply);
      }
    });
  }
  ~Module() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

TEST(DiscoveryTest, ModulesThatAnswerAreFoundAndBadDatagramsAreDroppedOnce) {
  Module arm;
  arm.replies = {network::CliComms::encodeDelimitedMessage(infoReply(1, "Arm", "Base"), 0)};
  Module gateway;
  // A truncated frame twice, an oversized datagram, then two devices behind
  // one endpoint (source sub-addresses 3 and 4).
  RootMessage elbow = infoReply(2, "Arm", "Elbow");
  RootMessage wrist = infoReply(3, "Arm", "Wrist");
  auto withSource = [](const RootMessage& message, std::int32_t source) {
    std::vector<std::byte> frame(1500);
    protocol::SubHeader header;
    header.setSourceSubAddress(source);
    wirelet::ProtoSink sink(frame);
    frame.resize(static_cast<std::size_t>(protocol::ProtoEncoder::writeDelimitedTo(header, message, sink)));
    return frame;
  };
  gateway.replies = {{std::byte{0}, std::byte{40}, std::byte{8}}, {std::byte{0}, std::byte{40}, std::byte{8}},
                     std::vector<std::byte>(1600), withSource(elbow, 3), withSource(wrist, 4)};
  arm.start();
  gateway.start();

  ::testing::internal::CaptureStderr();
  {
    Lookup lookup;
    const std::vector<DeviceAddress> targets{DeviceAddress(arm.socket.address(), 0),
                                             DeviceAddress(gateway.socket.address(), DeviceAddress::kAllDevices)};
    lookup.poller->requestNow(targets);
    auto& base = lookup.registry.getModuleByName("arm", "base");
    EXPECT_EQ(base.getAddress(), DeviceAddress(arm.socket.address(), 0));
    auto& wristEntry = lookup.registry.getModuleBySerial("s3");
    EXPECT_EQ(wristEntry.getAddress(), DeviceAddress(gateway.socket.address(), 4));
    EXPECT_EQ(lookup.registry.getModuleByName("*", "Elbow").getAddress(), DeviceAddress(gateway.socket.address(), 3));
    EXPECT_EQ(lookup.registry.size(), 3U);
    EXPECT_EQ(lookup.decoder.getView().failures, 2);
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // The socket reports the oversized datagram; the view refuses the
  // truncated frames without a line of the decoder's own.
  EXPECT_EQ(errors.find("Dropped an incoming info message"), std::string::npos) << errors;

  for (Module* module : {&arm, &gateway}) {
    module->stop = true;
    module->thread.join();
  }
  ASSERT_EQ(arm.requests.size(), 1U);
  RootMessage request;
  protocol::ProtoDecoder().mergeDelimitedFrom(arm.requests[0], request);
  EXPECT_TRUE(request.getRequestHardwareInfo());
  EXPECT_TRUE(request.hasEcho());
  EXPECT_EQ(request.getEcho().getSequenceNumber(), 0U);
}

// A reply whose header holds a sub-address no frame may carry parses as a
// message (the message skips header fields) but names no module: it is
// dropped and reported, not registered as the plain module of its endpoint.
TEST(DiscoveryTest, AReplyWhoseHeaderCannotBeReadRegistersNoModule) {
  Module module;
  const std::vector<std::byte> body = network::CliComms::encodeDelimitedMessage(infoReply(9, "Arm", "Ghost"), 0);
  // 0x10 0x80 0x80 0x01: source sub-address 16384.
  std::vector<std::byte> frame{std::byte{0}, std::byte{0}, std::byte{0x10}, std::byte{0x80}, std::byte{0x80},
                               std::byte{0x01}};
  frame.insert(frame.end(), body.begin() + 2, body.end());
  frame[1] = static_cast<std::byte>(frame.size() - 2);
  module.replies = {frame, network::CliComms::encodeDelimitedMessage(infoReply(1, "Arm", "Base"), 0)};
  module.start();
  ::testing::internal::CaptureStderr();
  {
    Lookup lookup;
    const std::vector<DeviceAddress> targets{DeviceAddress(module.socket.address(), 0)};
    lookup.poller->requestNow(targets);
    EXPECT_EQ(lookup.registry.getModuleByName("arm", "base").getAddress(), DeviceAddress(module.socket.address(), 0));
    EXPECT_EQ(lookup.registry.size(), 1U);
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Dropped an incoming info message"), std::string::npos) << errors;
}

// A caller that waits for each reply of its own requests: told by an info
// subscriber that runs on the receive thread, through a reply signal.
class ReplyWaiter final : public EventSubscriber<events::InfoEvent<TestInfo>> {
 public:
  void onEvent(events::InfoEvent<TestInfo>& event, std::int64_t, bool) override {
    if (event.isComplete()) signal.notify();
  }
  bool runsOnPublisher() const override { return true; }
  network::ReplySignal signal;
};

TEST(DiscoveryTest, EachReplyReachesTheCallerThatWaitsForIt) {
  constexpr int kExchanges = 200;
  Module arm;
  arm.replies = {network::CliComms::encodeDelimitedMessage(infoReply(1, "Arm", "Base"), 0)};
  arm.start();
  Module silent;
  silent.start();
  ReplyWaiter waiter;
  {
    Lookup lookup(&waiter);
    const std::vector<DeviceAddress> answering{DeviceAddress(arm.socket.address(), 0)};
    for (int i = 0; i < kExchanges; ++i) {
      const std::uint32_t seen = waiter.signal.count();
      lookup.poller->requestNow(answering);
      ASSERT_TRUE(waiter.signal.waitBeyond(seen, 10s)) << "exchange " << i;
      EXPECT_EQ(waiter.signal.count(), seen + 1) << "exchange " << i;
    }
    // A module that does not answer: the wait ends at its limit.
    const std::vector<DeviceAddress> unanswered{DeviceAddress(silent.socket.address(), 0)};
    const std::uint32_t seen = waiter.signal.count();
    lookup.poller->requestNow(unanswered);
    EXPECT_FALSE(waiter.signal.waitBeyond(seen, 50ms));
    EXPECT_EQ(waiter.signal.count(), seen);
  }
  for (Module* module : {&arm, &silent}) {
    module->stop = true;
    module->thread.join();
  }
  EXPECT_EQ(arm.requests.size(), static_cast<std::size_t>(kExchanges));
  EXPECT_EQ(silent.requests.size(), 1U);
}

TEST(FeedbackPollerTest, RequestsToMoreDestinationsThanSlotsAreSplit) {
  auto channels = Channels::newAggregator("split");
  auto& output = channels->newChannel<events::OutputBytesEvent>("output-bytes", 4, ProducerType::MULTI,
                                                                 &events::OutputBytesEvent::newSlot);
  struct Collector : EventSubscriber<events::OutputBytesEvent> {
    std::mutex mutex;
    std::vector<std::pair<std::uint16_t, std::vector<std::byte>>> frames;
    void onEvent(events::OutputBytesEvent& event, std::int64_t, bool) override {
      std::lock_guard<std::mutex> lock(mutex);
      const auto content = event.getContent();
      frames.emplace_back(event.getDestination()->port(), std::vector<std::byte>(content.begin(), content.end()));
    }
  } collector;
  output.addSubscriber(collector);
  auto poller = protobuf::FeedbackPoller::newInfoRequest();
  poller->publishOn(output);
  channels->startAll();

  std::vector<DeviceAddress> targets;
  const std::int32_t subs[] = {0, 16383, 16383, 0, 5, 5, 5, 0, 0, 7};
  for (std::uint16_t i = 0; i < 10; ++i) targets.emplace_back(vaxo::testing::loopback(static_cast<std::uint16_t>(1000 + i)), subs[i]);
  poller->requestNow(targets);
  poller->requestNow(std::span<const DeviceAddress>());  // uses no sequence number
  poller->requestNow(std::span(targets).first(1));
  channels->shutdownAll();

  ASSERT_EQ(collector.frames.size(), 11U);
  // Within each piece of four the first destination goes out last.
  const std::uint16_t order[] = {1003, 1002, 1001, 1000, 1007, 1006, 1005, 1004, 1009, 1008, 1000};
  protocol::ProtoDecoder decoder;
  for (std::size_t i = 0; i < 11; ++i) {
    const auto& [port, frame] = collector.frames[i];
    EXPECT_EQ(port, order[i]);
    protocol::SubHeader header;
    decoder.mergeDelimitedHeaderFrom(frame, 0, static_cast<std::int64_t>(frame.size()), header);
    EXPECT_EQ(header.getDestSubAddress(), subs[port - 1000]);
    RootMessage request;
    decoder.mergeDelimitedFrom(frame, request);
    EXPECT_EQ(request.getEcho().getSequenceNumber(), i < 10 ? 0U : 1U);
  }
  // Equal sub-addresses, byte-identical frames.
  EXPECT_EQ(collector.frames[1].second, collector.frames[2].second);  // 1002 and 1001: 16383
  EXPECT_EQ(poller->getSequenceCounter(), 2);
}

// Before the start nothing frees a slot: a call that needs more than are
// free is refused whole (nothing claimed, no sequence number used) instead
// of waiting for ever; what fits is queued and leaves at the start.
TEST(FeedbackPollerTest, BeforeTheStartACallBeyondTheFreeSlotsIsRefusedWhole) {
  auto channels = Channels::newAggregator("early");
  auto& output = channels->newChannel<events::OutputBytesEvent>("output-bytes", 4, ProducerType::MULTI,
                                                                 &events::OutputBytesEvent::newSlot);
  struct Counter : EventSubscriber<events::OutputBytesEvent> {
    std::atomic<int> frames{0};
    void onEvent(events::OutputBytesEvent&, std::int64_t, bool) override { ++frames; }
  } counter;
  output.addSubscriber(counter);
  auto poller = protobuf::FeedbackPoller::newInfoRequest();
  poller->publishOn(output);
  std::vector<DeviceAddress> targets;
  for (std::uint16_t i = 0; i < 10; ++i) targets.emplace_back(vaxo::testing::loopback(static_cast<std::uint16_t>(2000 + i)), 0);

  struct Case {
    std::size_t destinations;
    bool refused;
  };
  const Case cases[] = {{3, false}, {2, true}, {5, true}, {1, false}, {1, true}, {10, true}};
  std::int64_t sequences = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destinations);
    bool refused = false;
    try {
      poller->requestNow(std::span(targets).first(c.destinations));
    } catch (const util::IllegalStateError& error) {
      refused = true;
      EXPECT_NE(std::string(error.what()).find("Channel early-output-bytes has not started"), std::string::npos)
          << error.what();
    }
    EXPECT_EQ(refused, c.refused);
    sequences += c.refused ? 0 : 1;
    EXPECT_EQ(poller->getSequenceCounter(), sequences);
  }
  EXPECT_EQ(output.getCursor(), 3);  // four slots claimed, all published
  channels->startAll();
  poller->requestNow(targets);  // started: split over the ring as it frees
  EXPECT_TRUE(vaxo::testing::eventually([&] { return counter.frames == 14; }));
  channels->shutdownAll();
  EXPECT_EQ(counter.frames, 14);
}

// A channel that nobody holds back never waits, started or not.
TEST(FeedbackPollerTest, BeforeTheStartAChannelWithoutSubscribersTakesEveryCall) {
  auto channels = Channels::newAggregator("open");
  auto& output = channels->newChannel<events::OutputBytesEvent>("output-bytes", 4, ProducerType::MULTI,
                                                                 &events::OutputBytesEvent::newSlot);
  auto poller = protobuf::FeedbackPoller::newInfoRequest();
  poller->publishOn(output);
  const std::vector<DeviceAddress> targets(3, DeviceAddress(vaxo::testing::loopback(2000), 0));
  for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(poller->requestNow(targets));
  EXPECT_EQ(poller->getSequenceCounter(), 5);
}

}  // namespace
}  // namespace vaxo::core::ipc
