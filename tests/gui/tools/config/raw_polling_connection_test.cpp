// The raw polling connection against a module stand-in on loopback: the
// periodic request, the reply dispatch, faults in datagrams and listeners,
// and the lifecycle.
#include "gui/tools/config/util/raw_polling_connection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ipc/network/transport/cli_comms.hpp"
#include "eventually.hpp"
#include "loopback_peer.hpp"
#include "sent_frame.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

using core::ipc::network::CliComms;
using core::ipc::network::DeviceAddress;
using vaxo::testing::LoopbackPeer;
using RootMessage = protocol::protos::core::RootMessage;
using NanoInfo = core::messages::nano::NanoInfo;
using namespace std::chrono_literals;

RawPollingConnection::Options onLoopback() {
  RawPollingConnection::Options options;
  options.socket.bindAddress = vaxo::util::IpAddress::v4(0x7F000001);
  return options;
}

using frames::decode;
using frames::Frame;

using ::vaxo::testing::eventually;

// Records the sender id of every reply and the message it was handed.
class Recorder final : public core::ipc::EventSubscriber<RootMessage> {
 public:
  void onEvent(RootMessage& message, std::int64_t, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.push_back(message.getSenderId());
    last = &message;
    if (failEvery) throw std::runtime_error("listener failed");
  }
  std::vector<std::uint64_t> ids() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_;
  }
  std::atomic<bool> failEvery{false};
  const RootMessage* last = nullptr;  // read once the dispatcher has been joined

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint64_t> ids_;
};

std::vector<std::byte> replyFrame(std::uint64_t senderId) {
  RootMessage reply;
  reply.setSenderId(senderId);
  return CliComms::encodeDelimitedMessage(reply, 0);
}

TEST(RawPollingConnectionTest, WithoutARateNothingIsSent) {
  LoopbackPeer module;
  RawPollingConnection connection(DeviceAddress(module.address(), 0), onLoopback());
  connection.start();
  EXPECT_FALSE(module.receive(200));
  connection.shutdown();
}

TEST(RawPollingConnectionTest, PollsAtTheRateWithCountingEchoes) {
  LoopbackPeer module;
  RawPollingConnection connection(DeviceAddress(module.address(), 0), onLoopback());
  connection.start().getPollTask().setFrequency(50);
  std::vector<Frame> frames;
  const auto start = std::chrono::steady_clock::now();
  while (frames.size() < 10) {
    const auto datagram = module.receive(1000);
    ASSERT_TRUE(datagram);
    frames.push_back(decode(datagram->bytes));
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  connection.shutdown();
  // Ten requests at 50 Hz: the first at once, then 20 ms apart.
  EXPECT_GE(elapsed, 150ms);
  EXPECT_LT(elapsed, 2000ms);
  std::uint64_t lastTx = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const RootMessage& m = frames[i].message;
    EXPECT_EQ(frames[i].destination, -1);
    EXPECT_EQ(m.getEcho().getSequenceNumber(), i);
    EXPECT_GT(m.getEcho().getTxTime(), lastTx);
    lastTx = m.getEcho().getTxTime();
    RootMessage expected;
    expected.setRequestFeedback(true);
    expected.getMutableEcho().setSequenceNumber(i).setTxTime(lastTx);
    EXPECT_TRUE(m.equals(expected)) << m.toString();
  }
}

TEST(RawPollingConnectionTest, SendsCarryTheSubAddressHeader) {
  LoopbackPeer module;
  RawPollingConnection connection(DeviceAddress(module.address(), 16383), onLoopback());
  connection.start();
  RootMessage message;
  message.setReset(true);
  connection.send(DeviceAddress(module.address(), 16383), message);
  connection.send(DeviceAddress(module.address(), 0), message);
  const auto all = module.receive();
  const auto plain = module.receive();
  ASSERT_TRUE(all && plain);
  EXPECT_EQ(decode(all->bytes).destination, 16383);
  EXPECT_EQ(decode(plain->bytes).destination, -1);
  connection.shutdown();
}

TEST(RawPollingConnectionTest, AFrameTooLargeNeverHoldsUpTheRing) {
  LoopbackPeer module;
  RawPollingConnection connection(DeviceAddress(module.address(), 0), onLoopback());
  connection.start();
  RootMessage huge;
  huge.getMutableHardwareInfo().setSerialNumber(std::string(2000, 'x'));
  RootMessage small;
  small.setReset(true);
  const DeviceAddress target(module.address(), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(connection.send(target, huge), vaxo::util::IllegalArgumentError);
  // A slot the caller claimed goes out empty when its frame fails.
  EXPECT_THROW(connection.publish(connection.getOutputChannel().next(), target, huge), vaxo::util::IllegalArgumentError);
  for (int i = 0; i < 3000; ++i) connection.send(target, small);
  int received = 0;
  while (module.receive(300)) ++received;
  ::testing::internal::GetCapturedStderr();
  EXPECT_GT(received, 0);
  connection.shutdown();
}

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : connection(DeviceAddress(module.address(), 0), onLoopback()) {
    connection.setMessageListener(recorder);
    connection.start().getPollTask().setFrequency(1000);
    const auto request = module.receive();
    connectionPort = request ? request->fromPort : 0;
    connection.getPollTask().setFrequency(0);
  }
  ~DispatchTest() override { connection.shutdown(); }

  LoopbackPeer module;
  Recorder recorder;
  RawPollingConnection connection;
  std::uint16_t connectionPort = 0;
};

TEST_F(DispatchTest, RepliesReachTheListenerInOrderAndTheViewIsEmptiedAfterEach) {
  ASSERT_NE(connectionPort, 0);
  for (std::uint64_t id = 1; id <= 5; ++id) module.sendTo(connectionPort, replyFrame(id));
  ASSERT_TRUE(eventually([&] { return recorder.ids().size() == 5; }));
  EXPECT_EQ(recorder.ids(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  // Shutting down joins the dispatcher: the message it handed over is empty again.
  connection.shutdown();
  ASSERT_NE(recorder.last, nullptr);
  EXPECT_EQ(recorder.last->getPresenceBits(), 0);
}

TEST_F(DispatchTest, MalformedDatagramsAreReportedOncePerCause) {
  ASSERT_NE(connectionPort, 0);
  ::testing::internal::CaptureStderr();
  const std::vector<std::byte> truncated = {std::byte{0}, std::byte{9}, std::byte{0x08}};
  const std::vector<std::byte> badTag = {std::byte{0}, std::byte{2}, std::byte{0x00}, std::byte{0x00}};
  module.sendTo(connectionPort, truncated);
  module.sendTo(connectionPort, truncated);
  module.sendTo(connectionPort, badTag);
  module.sendTo(connectionPort, replyFrame(7));
  const bool delivered = eventually([&] { return recorder.ids().size() == 1; });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(recorder.ids(), std::vector<std::uint64_t>{7});
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(err.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 2U) << err;
  EXPECT_NE(lines[0], lines[1]);
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with(NanoInfo::kParseFailure)) << line;
}

TEST_F(DispatchTest, AFailingListenerIsReportedEachTimeAndDispatchGoesOn) {
  ASSERT_NE(connectionPort, 0);
  recorder.failEvery = true;
  ::testing::internal::CaptureStderr();
  for (std::uint64_t id = 1; id <= 3; ++id) module.sendTo(connectionPort, replyFrame(id));
  const bool delivered = eventually([&] { return recorder.ids().size() == 3; });
  std::this_thread::sleep_for(50ms);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(err, "[0] listener failed\n[0] listener failed\n[0] listener failed\n");
}

TEST(RawPollingConnectionTest, StartsOnceAndShutsDownAnyNumberOfTimes) {
  LoopbackPeer module;
  RawPollingConnection connection(DeviceAddress(module.address(), 0), onLoopback());
  connection.shutdown();
  connection.start();
  try {
    connection.start();
    ADD_FAILURE() << "no error";
  } catch (const vaxo::util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Connection was already started");
  }
  connection.shutdown();
  connection.shutdown();
  EXPECT_THROW(connection.start(), std::exception);
}

// A module that answers every request once with `reply`, from its own socket.
std::thread answerOnce(const LoopbackPeer& peer, RootMessage reply, RootMessage* request = nullptr) {
  return std::thread([&peer, reply = std::move(reply), request]() mutable {
    const auto datagram = peer.receive();
    if (!datagram) return;
    if (request != nullptr) *request = decode(datagram->bytes).message;
    peer.sendTo(datagram->fromPort, CliComms::encodeDelimitedMessage(reply, 0));
  });
}

TEST(RawPollingConnectionTest, AGuaranteedSendReportsAFailedConfiguration) {
  LoopbackPeer module;
  const DeviceAddress target(module.address(), 0);
  RootMessage reply;
  auto& driver = reply.getMutableSettings().getMutableMotorDriver();
  driver.setConfigSuccess(false).getMutableConfigErrors().add("bad gain").add("no encoder");
  std::thread answer = answerOnce(module, reply);
  RootMessage message;
  message.setReset(true);
  try {
    RawPollingConnection::sendGuaranteed(target, message);
    ADD_FAILURE() << "no error";
  } catch (const vaxo::util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Failed to set the desired configuration\n* bad gain\n* no encoder");
  }
  answer.join();

  // Without config_success the reply is accepted whatever the errors say.
  reply.getMutableSettings().getMutableMotorDriver().clearConfigSuccess();
  answer = answerOnce(module, reply);
  const auto accepted = RawPollingConnection::sendGuaranteed(target, message);
  answer.join();
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(accepted->getSettings().getMotorDriver().getConfigErrors().length(), 2);
}

TEST(RawPollingConnectionTest, RequestInfoAsksForTheNineInfoPartsAndGivesAView) {
  LoopbackPeer module;
  RootMessage reply;
  reply.getMutableSettings().getMutableName().setFamily("Arm").setName("Base");
  RootMessage request;
  std::thread answer = answerOnce(module, reply, &request);
  const auto info = RawPollingConnection::requestInfo(DeviceAddress(module.address(), 0));
  answer.join();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getFamily(), "Arm");
  EXPECT_EQ(info->getName(), "Base");
  RootMessage expected;
  expected.setRequestHardwareInfo(true)
      .setRequestFirmwareInfo(true)
      .setRequestEthernetInfo(1)
      .setRequestSettings(true)
      .setRequestCommand(true)
      .setRequestFeedback(true)
      .setRequestModuleState(true)
      .setRequestMotorDriverSettings(true)
      .setRequestEncoderSettings(true);
  request.clearEcho();
  EXPECT_TRUE(request.equals(expected)) << request.toString();
}

}  // namespace
}  // namespace vaxo::gui::tools::config::util
