// One request and its reply on 127.0.0.1: through the lookup's machinery (an
// info request on "output-bytes", the socket connection, the input channel,
// the info decoder and the info channel) against a bare sendto/recvfrom
// loop. A module thread echoes a prepared info reply to every request.

#include <poll.h>

#include <atomic>
#include <thread>

#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"
#include "core/ipc/network/socket_wrapper.hpp"
#include "core/ipc/network/transport/udp_socket.hpp"
#include "core/ipc/protobuf/feedback_poller.hpp"
#include "core/ipc/protobuf/info_decoder.hpp"
#include "core/ipc/events/standard_channels.hpp"
#include "protocol/proto_encoder.hpp"
#include "support/ratio_reporter.hpp"
#include "test_info.hpp"
#include "wirelet/proto_sink.hpp"

namespace {

using namespace vaxo::core;
using ipc::network::UdpSocket;
using RootMessage = vaxo::protocol::protos::core::RootMessage;

const util::IpAddress kLocal = util::IpAddress::v4(0x7F000001);

class EchoModule {
 public:
  EchoModule() {
    (void)socket_.openBound(util::SocketAddress(kLocal, 0), 0, 0, false);
    RootMessage reply;
    reply.setSenderId(42);
    reply.getMutableSettings().getMutableName().setFamily("Arm").setName("Base");
    reply.getMutableHardwareInfo().setSerialNumber("S42");
    reply_.resize(1500);
    vaxo::wirelet::ProtoSink sink(reply_);
    reply_.resize(static_cast<std::size_t>(
        vaxo::protocol::ProtoEncoder::writeDelimitedTo(vaxo::protocol::SubHeader(), reply, sink)));
    thread_ = std::thread([this] {
      std::array<std::byte, 1500> buffer{};
      while (!stop_.load()) {
        pollfd ready{socket_.fd(), POLLIN, 0};
        if (::poll(&ready, 1, 20) != 1) continue;
        util::SocketAddress from;
        bool hasFrom = false;
        if (socket_.receive(buffer, from, hasFrom) >= 0 && hasFrom) (void)socket_.send(reply_, from);
      }
    });
  }
  ~EchoModule() {
    stop_ = true;
    thread_.join();
  }
  util::SocketAddress address() const { return {kLocal, socket_.localPort()}; }

 private:
  UdpSocket socket_;
  std::vector<std::byte> reply_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class InfoCounter final : public ipc::EventSubscriber<ipc::events::InfoEvent<ipc::testing::TestInfo>> {
 public:
  void onEvent(ipc::events::InfoEvent<ipc::testing::TestInfo>& event, std::int64_t, bool) override {
    if (event.isComplete()) seen.fetch_add(1, std::memory_order_release);
  }
  std::atomic<std::int64_t> seen{0};
};

void requestReply_ours(benchmark::State& state) {
  EchoModule module;
  auto channels = ipc::Channels::newAggregator("bench");
  auto& output = ipc::events::StandardChannels::newOutputBytes(*channels);
  auto& input = ipc::events::StandardChannels::newInfoInputBytes(*channels);
  auto& info = ipc::events::StandardChannels::newInfo<ipc::testing::TestInfo>(*channels);
  ipc::network::SocketWrapper<ipc::events::OutputBytesEvent, ipc::events::InputBytesEvent> connection(
      std::make_unique<ipc::network::ReconnectingUdpUnboundNio>(
          ipc::network::ReconnectingUdpUnboundNio::Options{.bindAddress = kLocal}));
  ipc::protobuf::InfoDecoder<ipc::testing::TestView, ipc::testing::TestInfo> decoder;
  InfoCounter counter;
  auto poller = ipc::protobuf::FeedbackPoller::newInfoRequest();
  connection.publishOn(input);
  output.addSubscriber(connection);
  input.addSubscriber(decoder);
  decoder.publishOn(info);
  info.addSubscriber(counter);
  poller->publishOn(output);
  channels->startAll();
  const std::vector<ipc::network::DeviceAddress> target{ipc::network::DeviceAddress(module.address(), 0)};
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::int64_t expected = 0;
  for (auto _ : state) {
    poller->requestNow(target);
    ++expected;
    while (counter.seen.load(std::memory_order_acquire) < expected) {
    }
  }
  channels->shutdownAll();
}

void requestReply_peer(benchmark::State& state) {
  EchoModule module;
  UdpSocket socket;
  (void)socket.openBound(util::SocketAddress(kLocal, 0), 0, 0, false);
  RootMessage request;
  request.setRequestHardwareInfo(true).setRequestSettings(true);
  std::vector<std::byte> frame(1500);
  vaxo::wirelet::ProtoSink sink(frame);
  frame.resize(static_cast<std::size_t>(
      vaxo::protocol::ProtoEncoder::writeDelimitedTo(vaxo::protocol::SubHeader(), request, sink)));
  std::array<std::byte, 1500> buffer{};
  const util::SocketAddress target = module.address();
  for (auto _ : state) {
    (void)socket.send(frame, target);
    util::SocketAddress from;
    bool hasFrom = false;
    benchmark::DoNotOptimize(socket.receive(buffer, from, hasFrom));
  }
}

BENCHMARK(requestReply_ours)->Name("request_reply/ours")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(requestReply_peer)->Name("request_reply/peer")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
