// Request and reply rate of a simulated module on 127.0.0.1: the UDP device
// server with its endpoint and module (decode, handlers, encode) against a
// bare recvfrom/sendto loop that echoes each request. The client side is
// the same blocking socket in both cases, so the difference is what the
// simulator adds per request. The device server raises its thread as root;
// every thread of either side is set to nice 0 before the exchanges
// (printed).

#include <poll.h>

#include <array>
#include <atomic>
#include <thread>

#include "core/device/imitation_device_wrapper.hpp"
#include "core/ipc/network/transport/udp_socket.hpp"
#include "protocol/proto_encoder.hpp"
#include "support/loopback_simulator.hpp"
#include "support/priority.hpp"
#include "support/ratio_reporter.hpp"
#include "wirelet/proto_sink.hpp"

namespace {

using namespace vaxo::core;
namespace util = vaxo::util;
using ipc::network::UdpSocket;
using RootMessage = vaxo::protocol::protos::core::RootMessage;

const util::IpAddress kLocal = util::IpAddress::v4(0x7F000001);

std::vector<std::byte> frameOf(const RootMessage& message) {
  std::vector<std::byte> frame(1500);
  vaxo::wirelet::ProtoSink sink(frame);
  frame.resize(static_cast<std::size_t>(
      vaxo::protocol::ProtoEncoder::writeDelimitedTo(vaxo::protocol::SubHeader(), message, sink)));
  return frame;
}

std::vector<std::byte> requestFor(const std::string& kind) {
  RootMessage request;
  if (kind == "info") {
    request.setRequestFirmwareInfo(true).setRequestHardwareInfo(true).setRequestSettings(true).setRequestEthernetInfo(1);
  } else {
    request.setRequestFeedback(true).getMutableCommand().getMutableActuatorCommand().setVelocity(1.5F);
  }
  request.getMutableEcho().setSequenceNumber(1).setTxTime(123456789);
  return frameOf(request);
}

// The simulator: one module behind a device server.
vaxo::bench::LoopbackSimulator oneModule() {
  device::ImitationDeviceWrapper::DeviceList devices;
  devices.push_back(device::ImitationDevice::forSocketAddress(util::SocketAddress(kLocal, 16665)));
  return vaxo::bench::LoopbackSimulator(std::move(devices));
}

// The peer: every datagram goes straight back to its sender.
class EchoLoop {
 public:
  EchoLoop() {
    (void)socket_.openBound(util::SocketAddress(kLocal, 0), 0, 0, false);
    thread_ = std::thread([this] {
      std::array<std::byte, 1500> buffer{};
      while (!stop_.load()) {
        pollfd ready{socket_.fd(), POLLIN, 0};
        if (::poll(&ready, 1, 20) != 1) continue;
        util::SocketAddress from;
        bool hasFrom = false;
        const ssize_t n = socket_.receive(buffer, from, hasFrom);
        if (n >= 0 && hasFrom) (void)socket_.send(std::span(buffer.data(), static_cast<std::size_t>(n)), from);
      }
    });
  }
  ~EchoLoop() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return socket_.localPort(); }

 private:
  UdpSocket socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void exchange(benchmark::State& state, std::uint16_t port, const std::vector<std::byte>& request) {
  UdpSocket client;
  (void)client.openBound(util::SocketAddress(kLocal, 0), 0, 0, false);
  (void)client.setReceiveTimeout(1000);
  const util::SocketAddress target(kLocal, port);
  std::array<std::byte, 1500> reply{};
  util::SocketAddress from;
  bool hasFrom = false;
  vaxo::bench::setAllThreadsNice(0);
  for (auto _ : state) {
    (void)client.send(request, target);
    if (client.receive(reply, from, hasFrom) <= 0) {
      state.SkipWithError("no reply");
      break;
    }
  }
  vaxo::bench::reportNice(state);
  state.SetItemsProcessed(state.iterations());
}

void BM_Simulator(benchmark::State& state, const std::string& kind) {
  static vaxo::bench::LoopbackSimulator simulator = oneModule();
  exchange(state, simulator.port(), requestFor(kind));
}

void BM_Echo(benchmark::State& state, const std::string& kind) {
  static EchoLoop echo;
  exchange(state, echo.port(), requestFor(kind));
}

BENCHMARK_CAPTURE(BM_Simulator, info, std::string("info"))->Name("info/ours")->UseRealTime();
BENCHMARK_CAPTURE(BM_Echo, info, std::string("info"))->Name("info/peer")->UseRealTime();
BENCHMARK_CAPTURE(BM_Simulator, feedback, std::string("feedback"))->Name("feedback/ours")->UseRealTime();
BENCHMARK_CAPTURE(BM_Echo, feedback, std::string("feedback"))->Name("feedback/peer")->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
