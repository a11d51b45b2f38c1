// One request and its reply on 127.0.0.1: through the lookup's machinery (an
// info request on "output-bytes", the socket connection, the input channel,
// the info decoder and the info channel) against a bare sendto/recvfrom
// loop. A module thread echoes a prepared info reply to every request.
//
// Both sides send the same frame (the lookup's info request, its echo
// stamped and encoded afresh for every exchange) and wait until the reply is
// there: the peer blocks in poll before recvfrom, as a bare loop does; ours
// waits on the reply signal its info subscriber notifies, which looks for a
// while that follows its recent waits (at most 250 us, pause hints only;
// none for a while after a reply came from the caller's own processor) and
// then parks on a futex. Both give an exchange up after kTimeout,
// counted as "lost", so a dropped datagram costs one time-out instead of
// hanging the run. Our connection raises its threads as root; once
// everything runs, every thread of either side is set to nice 0 (printed),
// the peer's as well as ours.

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/ipc/events/standard_channels.hpp"
#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"
#include "core/ipc/network/reply_signal.hpp"
#include "core/ipc/network/socket_wrapper.hpp"
#include "core/ipc/network/transport/udp_socket.hpp"
#include "core/ipc/protobuf/feedback_poller.hpp"
#include "core/ipc/protobuf/info_decoder.hpp"
#include "core/ipc/timestamp.hpp"
#include "protocol/proto_encoder.hpp"
#include "support/priority.hpp"
#include "support/ratio_reporter.hpp"
#include "test_info.hpp"
#include "wirelet/proto_sink.hpp"

namespace {

using namespace vaxo::core;
namespace util = vaxo::util;
using ipc::network::UdpSocket;
using RootMessage = vaxo::protocol::protos::core::RootMessage;

const util::IpAddress kLocal = util::IpAddress::v4(0x7F000001);
constexpr std::chrono::milliseconds kTimeout{100};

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
        const ssize_t got = socket_.receive(buffer, from, hasFrom);
        if (got >= 0 && hasFrom) {
          lastRequestSize_.store(got, std::memory_order_relaxed);
          (void)socket_.send(reply_, from);
        }
      }
    });
  }
  ~EchoModule() {
    stop_ = true;
    thread_.join();
  }
  util::SocketAddress address() const { return {kLocal, socket_.localPort()}; }
  // The size of the last request seen, so each side can show what it sent.
  double lastRequestSize() const { return static_cast<double>(lastRequestSize_.load(std::memory_order_relaxed)); }

 private:
  UdpSocket socket_;
  std::vector<std::byte> reply_;
  std::atomic<bool> stop_{false};
  std::atomic<ssize_t> lastRequestSize_{0};
  std::thread thread_;
};

class InfoCounter final : public ipc::EventSubscriber<ipc::events::InfoEvent<ipc::testing::TestInfo>> {
 public:
  void onEvent(ipc::events::InfoEvent<ipc::testing::TestInfo>& event, std::int64_t, bool) override {
    if (event.isComplete()) arrived_.notify();
  }
  // The caller is told on the thread that decoded the reply, as a waiting
  // caller should be: no hop to a thread of its own.
  bool runsOnPublisher() const override { return true; }
  std::uint32_t seen() const { return arrived_.count(); }
  // Waits until a reply beyond `before` has come, or kTimeout passed.
  bool waitBeyond(std::uint32_t before) { return arrived_.waitBeyond(before, kTimeout); }

 private:
  ipc::network::ReplySignal arrived_;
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
  vaxo::bench::setAllThreadsNice(0);
  std::int64_t lost = 0;
  for (auto _ : state) {
    const std::uint32_t before = counter.seen();
    poller->requestNow(target);
    if (!counter.waitBeyond(before)) ++lost;
  }
  state.counters["lost"] = static_cast<double>(lost);
  if (2 * lost > static_cast<std::int64_t>(state.iterations())) state.SkipWithError("most replies were lost");
  state.counters["request_bytes"] = module.lastRequestSize();
  vaxo::bench::reportNice(state);
  channels->shutdownAll();
}

void requestReply_peer(benchmark::State& state) {
  EchoModule module;
  UdpSocket socket;
  (void)socket.openBound(util::SocketAddress(kLocal, 0), 0, 0, false);
  // The very request our poller sends, echo included.
  RootMessage request = ipc::protobuf::FeedbackPoller::newInfoRequest()->getRequest();
  vaxo::protocol::ProtoEncoder encoder;
  std::array<std::byte, ipc::events::BytesEvent::kDatagramCapacity> frame{};
  std::array<std::byte, 1500> buffer{};
  const util::SocketAddress target = module.address();
  std::uint64_t sequence = 0;
  std::int64_t lost = 0;
  vaxo::bench::setAllThreadsNice(0);
  for (auto _ : state) {
    request.getMutableEcho()
        .setTxTime(static_cast<std::uint64_t>(ipc::Timestamp::now()))
        .setSequenceNumber(sequence++);
    const std::int32_t written = encoder.writeDelimitedTo(frame, static_cast<std::int32_t>(frame.size()), 0, request);
    (void)socket.send(std::span<const std::byte>(frame.data(), static_cast<std::size_t>(written)), target);
    pollfd ready{socket.fd(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(kTimeout.count())) != 1) {
      ++lost;
      continue;
    }
    util::SocketAddress from;
    bool hasFrom = false;
    benchmark::DoNotOptimize(socket.receive(buffer, from, hasFrom));
  }
  state.counters["lost"] = static_cast<double>(lost);
  if (2 * lost > static_cast<std::int64_t>(state.iterations())) state.SkipWithError("most replies were lost");
  state.counters["request_bytes"] = module.lastRequestSize();
  vaxo::bench::reportNice(state);
}

BENCHMARK(requestReply_ours)->Name("request_reply/ours")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(requestReply_peer)->Name("request_reply/peer")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
