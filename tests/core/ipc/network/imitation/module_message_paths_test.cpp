// Both ways into a simulated module, the UDP simulator and the in-process
// connection, drop the same frames: every request our commands send, alone
// and with each subset of the four fields only a module fills, each present
// as 0 and as another value. Only the requests without any of them are
// answered, and each dropped one is reported once, in one text, naming the
// address it came from as the module saw it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "captured_reports.hpp"
#include "core/device/imitation_device_wrapper.hpp"
#include "core/device/network/udp_device_server.hpp"
#include "core/ipc/channels.hpp"
#include "core/ipc/events/standard_channels.hpp"
#include "core/ipc/network/imitation/imitation_connection.hpp"
#include "input_recorder.hpp"
#include "loopback_peer.hpp"
#include "protocol/module_message.hpp"
#include "sub_header_frames.hpp"

namespace vaxo::core::ipc::network {
namespace {

using namespace std::chrono_literals;
using protocol::protos::core::RootMessage;

constexpr std::uint64_t kMarker = 1'000'000;
// The marker comes from a sub-address of its own: the UDP simulator would
// take it for a repeat of a case that asks the same, and answer it by that
// case's reply alone.
constexpr std::int32_t kMarkerSubAddress = 1;

struct Case {
  std::string name;
  RootMessage request;
  bool modules;  // carries one of the fields only a module fills
};

// The requests of a lookup, a feedback poll, a settings read and an info
// read, each with an echo whose sequence number names the case.
std::vector<RootMessage> commandRequests() {
  std::vector<RootMessage> requests(4);
  requests[1].setRequestFeedback(true);
  requests[2].setRequestSettings(true).setRequestModuleState(true);
  requests[3].setRequestHardwareInfo(true).setRequestFirmwareInfo(true);
  return requests;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  const std::vector<RootMessage> requests = commandRequests();
  for (std::size_t r = 0; r < requests.size(); ++r) {
    // Each of the four fields absent, present as 0, or present as non-zero.
    for (int code = 0; code < 81; ++code) {
      Case c{"request " + std::to_string(r), requests[r], false};
      int rest = code;
      const char* names[] = {"sender_id", "rx_time", "tx_time", "num_errors"};
      for (int field = 0; field < 4; ++field, rest /= 3) {
        const int state = rest % 3;
        if (state == 0) continue;
        const std::uint64_t value = state == 1 ? 0 : 1000U + static_cast<std::uint64_t>(field);
        switch (field) {
          case 0: c.request.setSenderId(value); break;
          case 1: c.request.setRxTime(value); break;
          case 2: c.request.setTxTime(value); break;
          default: c.request.setNumErrors(static_cast<std::uint32_t>(value)); break;
        }
        c.modules = true;
        c.name += std::string(" ") + names[field] + "=" + std::to_string(value);
      }
      c.request.getMutableEcho().setSequenceNumber(all.size());
      all.push_back(std::move(c));
    }
  }
  return all;
}

RootMessage marker() {
  RootMessage ask;
  ask.getMutableEcho().setSequenceNumber(kMarker);
  return ask;
}

// What one path did with a case: whether it was answered, and the address
// the drop would be reported from.
struct Outcome {
  bool answered = false;
  util::SocketAddress sender;
};

// Sends every case from a socket of its own to a UDP simulator of one
// module, each followed by a marker: served in order, a case answered is
// answered before the marker is.
std::vector<Outcome> throughUdp(const std::vector<Case>& all) {
  device::ImitationDeviceWrapper endpoint;
  device::ImitationDeviceWrapper::DeviceList devices;
  devices.push_back(device::ImitationDevice::forSocketAddress({util::IpAddress::v4(0x7F000001), 16665}));
  endpoint.setDevices(std::move(devices));
  device::network::UdpDeviceServer server(util::IpAddress::v4(0x7F000001), 0, endpoint);
  std::thread serving([&] { server.run(); });
  for (int i = 0; i < 1000 && server.getLocalPort() == 0; ++i) std::this_thread::sleep_for(1ms);
  std::vector<Outcome> outcomes;
  // Each case's socket stays open to the end, so that no two share a port.
  std::vector<std::unique_ptr<vaxo::testing::LoopbackPeer>> peers;
  for (const Case& c : all) {
    vaxo::testing::LoopbackPeer& peer = *peers.emplace_back(std::make_unique<vaxo::testing::LoopbackPeer>());
    const std::vector<std::byte> frame = vaxo::testing::frameOf(c.request, 0);
    peer.sendTo(server.getLocalPort(), frame);
    if (c.modules) peer.sendTo(server.getLocalPort(), frame);  // told once all the same
    peer.sendTo(server.getLocalPort(), vaxo::testing::frameOf(marker(), 0, kMarkerSubAddress));
    Outcome outcome{false, peer.address()};
    for (;;) {
      const auto datagram = peer.receive(5000);
      if (!datagram) {
        ADD_FAILURE() << c.name << ": no answer to the marker";
        break;
      }
      const std::uint64_t sequence = vaxo::testing::decodeFrame(datagram->bytes).message.getEcho().getSequenceNumber();
      if (sequence == kMarker) break;
      outcome.answered = true;
    }
    outcomes.push_back(outcome);
  }
  server.close();
  serving.join();
  return outcomes;
}

// Hands every case to the in-process connection, each to an address of its
// own and followed by a marker to the same address.
std::vector<Outcome> inProcess(const std::vector<Case>& all) {
  std::unique_ptr<Channels> channels = Channels::newAggregator("imitation");
  Channel<events::OutputBytesEvent>& output = events::StandardChannels::newOutputBytes(*channels);
  Channel<events::InputBytesEvent>& input = events::StandardChannels::newInfoInputBytes(*channels);
  ImitationConnection connection;
  testing::InputRecorder replies;
  connection.publishOn(input);
  output.addSubscriber(connection);
  input.addSubscriber(replies);
  channels->startAll();
  const auto send = [&](const RootMessage& message, const util::SocketAddress& to, std::int32_t from = 0) {
    const std::vector<std::byte> frame = vaxo::testing::frameOf(message, 0, from);
    const std::int64_t s = output.next();
    output.get(s).setBytes(frame);
    output.get(s).setDestination(to);
    output.publish(s);
  };
  std::vector<Outcome> outcomes;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const util::SocketAddress to{util::IpAddress::v4(0x7F010000U + static_cast<std::uint32_t>(i)), 16665};
    send(all[i].request, to);
    if (all[i].modules) send(all[i].request, to);
    send(marker(), to, kMarkerSubAddress);
    Outcome outcome{false, to};
    for (;;) {
      const auto received = replies.await(seen + 1);
      if (received.size() <= seen) {
        ADD_FAILURE() << all[i].name << ": no answer to the marker";
        break;
      }
      const std::uint64_t sequence =
          vaxo::testing::decodeFrame(received[seen++].bytes).message.getEcho().getSequenceNumber();
      if (sequence == kMarker) break;
      outcome.answered = true;
    }
    outcomes.push_back(outcome);
  }
  channels.reset();
  return outcomes;
}

TEST(ModuleMessagePathsTest, BothPathsDropWhatOnlyAModuleSendsAndSayItAlike) {
  const std::vector<Case> all = cases();
  ASSERT_EQ(all.size(), 4U * 81U);
  for (const bool udp : {true, false}) {
    vaxo::testing::CapturedReports reports;
    const std::vector<Outcome> outcomes = udp ? throughUdp(all) : inProcess(all);
    ASSERT_EQ(outcomes.size(), all.size());
    std::string expected;
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(protocol::isModuleMessage(all[i].request), all[i].modules) << all[i].name;
      EXPECT_EQ(outcomes[i].answered, !all[i].modules) << (udp ? "UDP: " : "in process: ") << all[i].name;
      if (all[i].modules) expected += protocol::droppedModuleMessage(outcomes[i].sender);
    }
    EXPECT_EQ(reports.err(), expected) << (udp ? "UDP" : "in process");
  }
  // The text itself, as the simulator has always said it.
  EXPECT_EQ(protocol::droppedModuleMessage({util::IpAddress::v4(0x7F000001), 40000}),
            "Dropped a datagram from /127.0.0.1:40000 that carries what only a module sends (a sender id, a module "
            "time or an error count): no module answers it\n");
}

}  // namespace
}  // namespace vaxo::core::ipc::network
