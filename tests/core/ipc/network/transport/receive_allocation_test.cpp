// Counts every operator new of the process while datagrams flow through the
// receive path of the discovery machinery (socket, input channel, info
// decoder, info channel, registry with an existing entry): after a warm-up,
// none may allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/ipc/behavior/device_registry.hpp"
#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"
#include "core/ipc/network/socket_wrapper.hpp"
#include "core/ipc/protobuf/info_decoder.hpp"
#include "core/ipc/events/standard_channels.hpp"
#include "loopback_peer.hpp"
#include "protocol/proto_encoder.hpp"
#include "test_info.hpp"
#include "wirelet/proto_sink.hpp"
#include "allocation_counter.hpp"

namespace vaxo::core::ipc {
namespace {

using testing::TestInfo;
using testing::TestView;
using namespace std::chrono_literals;

class Counter final : public EventSubscriber<events::InfoEvent<TestInfo>> {
 public:
  void onEvent(events::InfoEvent<TestInfo>&, std::int64_t, bool) override { seen.fetch_add(1); }
  std::atomic<std::int64_t> seen{0};
};

TEST(ReceiveAllocationTest, SteadyDatagramsAllocateNothing) {
  auto channels = Channels::newAggregator("alloc");
  auto& output = events::StandardChannels::newOutputBytes(*channels);
  auto& input = events::StandardChannels::newInfoInputBytes(*channels);
  auto& info = events::StandardChannels::newInfo<TestInfo>(*channels);
  network::SocketWrapper<events::OutputBytesEvent, events::InputBytesEvent> connection(
      std::make_unique<network::ReconnectingUdpUnboundNio>(
          network::ReconnectingUdpUnboundNio::Options{.bindAddress = util::IpAddress::v4(vaxo::testing::kLoopback)}));
  protobuf::InfoDecoder<TestView, TestInfo> decoder;
  behavior::DeviceRegistry<TestInfo> registry;
  Counter counter;
  connection.publishOn(input);
  output.addSubscriber(connection);
  input.addSubscriber(decoder);
  decoder.publishOn(info);
  info.addSubscriber(registry);
  info.addSubscriber(counter);
  channels->startAll();

  auto& socket = static_cast<network::ReconnectingUdpUnboundNio&>(connection.getSocket());
  for (int i = 0; i < 200 && socket.getLocalPort() == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_NE(socket.getLocalPort(), 0);

  protocol::protos::core::RootMessage reply;
  reply.setSenderId(9);
  reply.getMutableSettings().getMutableName().setFamily("Arm").setName("Base");
  std::vector<std::byte> frame(1500);
  wirelet::ProtoSink sink(frame);
  frame.resize(static_cast<std::size_t>(protocol::ProtoEncoder::writeDelimitedTo(protocol::SubHeader(), reply, sink)));
  vaxo::testing::LoopbackPeer module;

  // In runs of 50, which the socket's receive buffer always holds.
  auto sendAndAwait = [&](std::int64_t n) {
    for (std::int64_t sent = 0; sent < n; sent += 50) {
      const std::int64_t target = counter.seen.load() + 50;
      for (int i = 0; i < 50; ++i) module.sendTo(socket.getLocalPort(), frame);
      for (int i = 0; i < 5000 && counter.seen.load() < target; ++i) std::this_thread::sleep_for(1ms);
      if (counter.seen.load() < target) return false;
    }
    return true;
  };
  // Warm-up: the entry, caches and buffers exist now. Each subscriber runs on
  // its own thread, so the registry may still be behind the counter: wait
  // for its entry, then warm its update road too.
  ASSERT_TRUE(sendAndAwait(100));
  for (int i = 0; i < 5000 && registry.size() == 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(registry.size(), 1U);
  ASSERT_TRUE(sendAndAwait(100));
  ::vaxo::testing::startCountingAllocations();
  const bool arrived = sendAndAwait(1000);
  ::vaxo::testing::stopCountingAllocations();
  EXPECT_TRUE(arrived);
  EXPECT_EQ(::vaxo::testing::countedAllocations(), 0U);
  EXPECT_EQ(registry.size(), 1U);
  channels->shutdownAll();
}

}  // namespace
}  // namespace vaxo::core::ipc
