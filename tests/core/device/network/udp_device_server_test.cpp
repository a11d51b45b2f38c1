#include "core/device/network/udp_device_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "captured_reports.hpp"
#include "core/device/imitation_device_wrapper.hpp"
#include "loopback_peer.hpp"
#include "sub_header_frames.hpp"
#include "subprocess.hpp"
#include "util/errors.hpp"

namespace vaxo::core::device::network {
namespace {

using namespace std::chrono_literals;
using protocol::protos::core::RootMessage;
using vaxo::testing::decodeFrame;
using vaxo::testing::DecodedFrame;
using vaxo::testing::frameOf;
using vaxo::testing::LoopbackPeer;

const util::SocketAddress kIdentity{util::IpAddress::v4(0x7F000001), 16665};

std::optional<DecodedFrame> receiveReply(const LoopbackPeer& socket, int timeoutMillis = 2000) {
  auto datagram = socket.receive(timeoutMillis);
  if (!datagram) return std::nullopt;
  return decodeFrame(datagram->bytes);
}

// A simulator of n modules ("M0", "M1", ..., family "Peer") served on an
// ephemeral 127.0.0.1 port by a thread of the test.
class Simulator {
 public:
  explicit Simulator(std::size_t modules) : server_(util::IpAddress::v4(0x7F000001), 0, endpoint_) {
    ImitationDeviceWrapper::DeviceList devices;
    for (std::size_t i = 0; i < modules; ++i) {
      auto device = ImitationDevice::forSocketAddress(kIdentity);
      device->setFamily("Peer").setName("M" + std::to_string(i));
      devices.push_back(std::move(device));
    }
    endpoint_.setSenderIdBase(0x1234);
    endpoint_.setDevices(std::move(devices));
    thread_ = std::thread([this] { server_.run(); });
    for (int i = 0; i < 1000 && server_.getLocalPort() == 0; ++i) std::this_thread::sleep_for(1ms);
  }
  ~Simulator() {
    server_.close();
    thread_.join();
  }

  std::uint16_t port() const { return server_.getLocalPort(); }
  UdpDeviceServer& server() { return server_; }

 private:
  ImitationDeviceWrapper endpoint_;
  UdpDeviceServer server_;
  std::thread thread_;
};

RootMessage feedbackRequest() {
  RootMessage request;
  request.setRequestFeedback(true);
  return request;
}

TEST(UdpDeviceServerTest, GooglesProtobufClientReadsInfoAndFeedback) {
  Simulator simulator(3);
  ASSERT_NE(simulator.port(), 0);
  const auto result = vaxo::testing::runProcess(
      {"/usr/bin/python3", VAXO_SIMULATOR_PEER, VAXO_PYTHON_PROTOS, std::to_string(simulator.port()), "3"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "ok: 3 modules\n") << result.err;
}

TEST(UdpDeviceServerTest, OneModuleAnswersWithoutSubAddressAtZeroAndAtAllDevices) {
  Simulator simulator(1);
  LoopbackPeer client;
  for (const std::int32_t destination : {0, 16383}) {
    client.sendTo(simulator.port(), frameOf(feedbackRequest(), destination));
    const auto reply = receiveReply(client);
    ASSERT_TRUE(reply) << destination;
    EXPECT_FALSE(reply->header.hasSourceSubAddress());
    EXPECT_TRUE(reply->message.hasFeedback());
  }
  client.sendTo(simulator.port(), frameOf(feedbackRequest(), 1));
  EXPECT_FALSE(client.receive(200));
}

TEST(UdpDeviceServerTest, AllDevicesAnswerInModuleOrderToTheRequestersSubAddress) {
  Simulator simulator(3);
  LoopbackPeer client;
  client.sendTo(simulator.port(), frameOf(feedbackRequest(), 16383, 7));
  for (std::int32_t i = 0; i < 3; ++i) {
    const auto reply = receiveReply(client);
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->header.hasSourceSubAddress(), i != 0);
    EXPECT_EQ(reply->header.getSourceSubAddress(), i);
    EXPECT_EQ(reply->header.getDestSubAddress(), 7);
    EXPECT_EQ(reply->message.getSenderId(), 0x1234U | std::uint64_t(i) << 32);
  }
  EXPECT_FALSE(client.receive(100));
}

TEST(UdpDeviceServerTest, BadDatagramsAreReportedOnceAndLeaveNothingBehind) {
  Simulator simulator(2);
  LoopbackPeer client;
  RootMessage settings;
  settings.setRequestSettings(true).getMutableSettings().getMutableName().setName("bad");
  auto truncated = frameOf(settings, 0);
  truncated.resize(truncated.size() - 2);

  RootMessage offsetless = feedbackRequest();
  offsetless.getMutableCommand().getMutableActuatorCommand().getMutablePosition().setRevolutions(3);
  const std::vector<std::byte> badSubAddress = {std::byte{0}, std::byte{5}, std::byte{0x20}, std::byte{0xA0},
                                                std::byte{0x9C}, std::byte{0x01}, std::byte{0x00}};  // 20000

  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 3; ++round) {
    client.sendTo(simulator.port(), truncated);
    client.sendTo(simulator.port(), frameOf(offsetless, 1));
    client.sendTo(simulator.port(), badSubAddress);
  }
  RootMessage echo;
  echo.getMutableEcho().setSequenceNumber(9);
  client.sendTo(simulator.port(), frameOf(echo, 0));
  const auto reply = receiveReply(client);
  const std::string errors = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->message.getEcho().getSequenceNumber(), 9U);
  // Only the echo: nothing of the failed requests is left in the request or reply.
  EXPECT_FALSE(reply->message.hasSettings() || reply->message.hasFeedback());
  std::size_t lines = 0;
  for (const char c : errors) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 3U) << errors;
  for (const char* line : {"[0] While parsing a protocol message, the input ended unexpectedly in the middle of a field.",
                           "[0] missing offset in high res position\n", "[0] SubAddress out of range: 20000\n"}) {
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
  }

  // The truncated rename never reached the module.
  RootMessage ask;
  ask.setRequestSettings(true);
  client.sendTo(simulator.port(), frameOf(ask, 0));
  const auto name = receiveReply(client);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->message.getSettings().getName().getName().toString(), "M0");
}

TEST(UdpDeviceServerTest, ClosedBeforeRunningServesNothing) {
  ImitationDeviceWrapper endpoint;
  UdpDeviceServer server(util::IpAddress::v4(0x7F000001), 0, endpoint);
  server.close();
  ::testing::internal::CaptureStdout();
  server.run();
  // It never was reachable, so it announces nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(server.getLocalPort(), 0);
}

TEST(UdpDeviceServerTest, APortInUseIsReported) {
  LoopbackPeer holder;
  ImitationDeviceWrapper endpoint;
  UdpDeviceServer server(util::IpAddress::v4(0x7F000001), holder.port(), endpoint);
  ::testing::internal::CaptureStdout();
  try {
    server.run();
    ADD_FAILURE() << "bound a port in use";
  } catch (const std::runtime_error& e) {
    // The command line prints the message as it is.
    EXPECT_EQ(std::string(e.what()), "UDP port " + std::to_string(holder.port()) + " is not available (Address already in use)");
  }
  // The failure is all it reports: no start line for a server that never started.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A handler that counts the requests it is given and holds each answer
// until the test lets it go, so that the test knows what has arrived while
// an answer was still going out. Its reply carries the request's echo
// count as its sender id.
class GatedHandler final : public handlers::MessageHandler {
 public:
  bool handleMessage(const handlers::MessageSource& source, const RootMessage& request,
                     RootMessage& response) override {
    {
      std::unique_lock lock(mutex_);
      ++handled_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_ > 0; });
      --released_;
    }
    response.setSenderId(request.getEcho().getSequenceNumber());
    source.onResponse().sendResponse(0, response);
    return false;
  }
  bool waitHandled(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return handled_ >= count; });
  }
  int handled() {
    std::lock_guard lock(mutex_);
    return handled_;
  }
  void release(int answers = 1) {
    std::lock_guard lock(mutex_);
    released_ += answers;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int handled_ = 0;
  int released_ = 0;
};

RootMessage countedInfoRequest(std::uint64_t count, bool settings = true) {
  RootMessage request;
  request.setRequestSettings(settings).setRequestHardwareInfo(true);
  request.getMutableEcho().setSequenceNumber(count).setTxTime(1000 + count);
  return request;
}

// A lookup repeats its request faster than thousands of modules answer it:
// a repeat (its echo aside) that came before the answer to it ended is
// answered by that answer; another request, the same one from another
// sender, and a repeat after the answer are each served.
TEST(UdpDeviceServerTest, ARepeatArrivingWhileItsAnswerGoesOutIsAnsweredByIt) {
  GatedHandler handler;
  UdpDeviceServer server(util::IpAddress::v4(0x7F000001), 0, handler);
  std::thread serving([&] { server.run(); });
  for (int i = 0; i < 2000 && server.getLocalPort() == 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_NE(server.getLocalPort(), 0);
  LoopbackPeer lookup;
  LoopbackPeer other;
  const auto sentBy = [&](const LoopbackPeer& peer, const RootMessage& request) {
    peer.sendTo(server.getLocalPort(), frameOf(request, 16383));
  };
  const auto answerCount = [&](const LoopbackPeer& peer) -> std::int64_t {
    const auto reply = receiveReply(peer, 10000);
    return reply ? static_cast<std::int64_t>(reply->message.getSenderId()) : -1;
  };

  sentBy(lookup, countedInfoRequest(1));
  ASSERT_TRUE(handler.waitHandled(1));
  // Queued while the first answer is held: a loopback send is in the
  // server's queue, stamped, when it returns.
  sentBy(lookup, countedInfoRequest(2));
  sentBy(lookup, countedInfoRequest(3, false));
  sentBy(other, countedInfoRequest(4));
  handler.release();
  EXPECT_EQ(answerCount(lookup), 1);
  ASSERT_TRUE(handler.waitHandled(2));
  handler.release();
  EXPECT_EQ(answerCount(lookup), 3) << "another request is served";
  ASSERT_TRUE(handler.waitHandled(3));
  handler.release();
  EXPECT_EQ(answerCount(other), 4) << "another sender is served";
  sentBy(lookup, countedInfoRequest(5));
  ASSERT_TRUE(handler.waitHandled(4));
  handler.release();
  EXPECT_EQ(answerCount(lookup), 5) << "a repeat after the answer is served";
  EXPECT_EQ(handler.handled(), 4);

  handler.release(100);
  server.close();
  serving.join();
}

// A requester that asks again as soon as it has its reply asks after that
// reply went out, so it is answered every time, however fast it asks.
TEST(UdpDeviceServerTest, ARequestSentOnceTheReplyIsInIsAnsweredAgain) {
  Simulator simulator(1);
  LoopbackPeer client;
  for (std::uint64_t i = 0; i < 2000; ++i) {
    RootMessage request = feedbackRequest();
    request.getMutableEcho().setSequenceNumber(i).setTxTime(1000 + i);
    client.sendTo(simulator.port(), frameOf(request, 0));
    ASSERT_TRUE(receiveReply(client).has_value()) << "request " << i;
  }
}

// Nothing a module sends is answered, so no answer is answered again:
// neither the simulator's own answers sent back to it nor an echo that
// carries one field only modules fill (present, also when 0). Each sender
// is told once; a tool's echo, from that sender too, is still answered.
TEST(UdpDeviceServerTest, NothingAModuleSendsIsAnswered) {
  vaxo::testing::CapturedReports reports;
  Simulator simulator(2);
  LoopbackPeer client;
  RootMessage echo;
  echo.getMutableEcho().setTxTime(5).setSequenceNumber(1);
  client.sendTo(simulator.port(), frameOf(echo, 16383));
  std::vector<std::vector<std::byte>> moduleMessages;
  for (int i = 0; i < 2; ++i) {
    auto answer = client.receive();
    ASSERT_TRUE(answer) << i;
    moduleMessages.push_back(answer->bytes);
  }
  for (int field = 0; field < 5; ++field) {
    RootMessage message = echo;
    switch (field) {
      case 0: message.setSenderId(0); break;
      case 1: message.setRxTime(1); break;
      case 2: message.setTxTime(2); break;
      case 3: message.setNumErrors(3); break;
      default: message.setSenderId(7).setRequestFeedback(true); break;
    }
    moduleMessages.push_back(frameOf(message, 16383));
  }

  LoopbackPeer forger;
  LoopbackPeer other;
  for (const LoopbackPeer* peer : {&forger, &other}) {
    for (int round = 0; round < 2; ++round) {
      for (const auto& message : moduleMessages) peer->sendTo(simulator.port(), message);
    }
    // Served in order: the first datagram back answers this echo.
    RootMessage ask;
    ask.getMutableEcho().setSequenceNumber(42);
    peer->sendTo(simulator.port(), frameOf(ask, 0));
    const auto reply = receiveReply(*peer);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message.getEcho().getSequenceNumber(), 42U);
    EXPECT_FALSE(peer->receive(200));
  }
  const std::string errors = reports.err();
  for (const LoopbackPeer* peer : {&forger, &other}) {
    const std::string line = "Dropped a datagram from /127.0.0.1:" + std::to_string(peer->port()) +
                             " that carries what only a module sends (a sender id, a module time or an error "
                             "count): no module answers it\n";
    std::size_t times = 0;
    for (auto at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1)) ++times;
    EXPECT_EQ(times, 1U) << errors;
  }
}

TEST(UdpDeviceServerTest, SendResponseChecksTheSubAddressAndNeedsARequest) {
  ImitationDeviceWrapper endpoint;
  UdpDeviceServer server(util::IpAddress::v4(0x7F000001), 0, endpoint);
  try {
    server.sendResponse(16384, RootMessage());
    ADD_FAILURE();
  } catch (const util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "SubAddress out of range: 16384");
  }
  EXPECT_THROW(server.sendResponse(0, RootMessage()), util::IllegalStateError);
}

}  // namespace
}  // namespace vaxo::core::device::network
