// Counts every operator new of the process while a simulator of three
// modules answers a steady stream of info, feedback-with-command, echo and
// all-modules requests on 127.0.0.1: after a warm-up, none may allocate.
// The client side uses fixed buffers only, so whatever is counted is the
// server's.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "core/device/imitation_device_wrapper.hpp"
#include "core/device/network/udp_device_server.hpp"
#include "core/ipc/network/transport/udp_socket.hpp"
#include "protocol/proto_encoder.hpp"
#include "wirelet/proto_sink.hpp"
#include "allocation_counter.hpp"

namespace vaxo::core::device::network {
namespace {

using namespace std::chrono_literals;
using protocol::protos::core::RootMessage;
const util::IpAddress kLocal = util::IpAddress::v4(0x7F000001);

struct Request {
  std::vector<std::byte> frame;
  int replies;
};

Request requestOf(const RootMessage& message, std::int32_t destination, int replies) {
  protocol::SubHeader header;
  if (destination != 0) header.setDestSubAddress(destination);
  header.setSourceSubAddress(3);
  std::vector<std::byte> frame(1500);
  wirelet::ProtoSink sink(frame);
  frame.resize(static_cast<std::size_t>(protocol::ProtoEncoder::writeDelimitedTo(header, message, sink)));
  return {std::move(frame), replies};
}

TEST(UdpDeviceServerAllocationTest, SteadyRequestsAllocateNothing) {
  ImitationDeviceWrapper endpoint;
  ImitationDeviceWrapper::DeviceList devices;
  for (int i = 0; i < 3; ++i) {
    auto device = ImitationDevice::forSocketAddress(util::SocketAddress(kLocal, 16665));
    device->setFamily("Peer").setName("M" + std::to_string(i));
    devices.push_back(std::move(device));
  }
  endpoint.setDevices(std::move(devices));
  UdpDeviceServer server(kLocal, 0, endpoint);
  std::thread serving([&] { server.run(); });
  for (int i = 0; i < 2000 && server.getLocalPort() == 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_NE(server.getLocalPort(), 0);

  RootMessage info;
  info.setRequestFirmwareInfo(true).setRequestHardwareInfo(true).setRequestSettings(true).setRequestEthernetInfo(1);
  RootMessage feedback;
  feedback.setRequestFeedback(true).getMutableCommand().getMutableActuatorCommand().setVelocity(1.5F);
  RootMessage echo;
  echo.getMutableEcho().setSequenceNumber(7).setTxTime(123456789);
  const std::array requests{requestOf(info, 1, 1), requestOf(feedback, 2, 1), requestOf(echo, 0, 1),
                            requestOf(feedback, 16383, 3)};

  ipc::network::UdpSocket client;
  ASSERT_EQ(client.openBound(util::SocketAddress(kLocal, 0), 0, 0, false), 0);
  ASSERT_EQ(client.setReceiveTimeout(2000), 0);
  const util::SocketAddress target(kLocal, server.getLocalPort());
  std::array<std::byte, 1500> reply{};
  util::SocketAddress from;
  int missing = 0;
  auto exchange = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (const Request& request : requests) {
        (void)client.send(request.frame, target);
        for (int i = 0; i < request.replies; ++i) {
          bool hasFrom = false;
          if (client.receive(reply, from, hasFrom) <= 0) ++missing;
        }
      }
    }
  };
  exchange(200);
  ::vaxo::testing::startCountingAllocations();
  exchange(1000);
  ::vaxo::testing::stopCountingAllocations();
  const std::uint64_t counted = ::vaxo::testing::countedAllocations();

  server.close();
  serving.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(counted, 0U);
}

}  // namespace
}  // namespace vaxo::core::device::network
