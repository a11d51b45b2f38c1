/*
 * Checks CliComms in two halves: turning messages into length-prefixed frames and back, and
 * sending a frame over UDP and waiting for its answer. The framing tests compare exact bytes and
 * error texts, and hold CliComms to the same size limit as the two ProtoEncoder writers. The
 * exchange tests run against a fake module whose own thread counts requests on a loopback socket
 * and answers a chosen one. Captured output shows how many waits ran out, and the module's count
 * shows how often a frame was sent.
 */
#include "core/ipc/network/transport/cli_comms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "byte_builders.hpp"
#include "captured_reports.hpp"
#include "loopback_peer.hpp"
#include "protocol/frame_format.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_sink.hpp"

namespace vaxo::core::ipc::network {
namespace {

using vaxo::testing::bytes;
using vaxo::testing::LoopbackPeer;
using RootMessage = protocol::protos::core::RootMessage;

using Reports = vaxo::testing::CapturedReports;

// A frame is a two-byte length, high byte first, then the header and the message. The length
// leaves out its own two bytes. Address 0 writes no header; others write tag 0x20 and a varint, so
// 127 takes one byte (7F) and 128 takes two (80 01), which raises the length from 2 to 3.
TEST(CliCommsTest, FramesCarryOnlyADestinationHeader) {
  const RootMessage empty;
  struct Case {
    std::int32_t subAddress;
    std::vector<std::byte> frame;
  };
  const Case cases[] = {
      {0, bytes({0x00, 0x00})},
      {127, bytes({0x00, 0x02, 0x20, 0x7F})},
      {128, bytes({0x00, 0x03, 0x20, 0x80, 0x01})},
      {16383, bytes({0x00, 0x03, 0x20, 0xFF, 0x7F})},
  };
  for (const Case& c : cases) EXPECT_EQ(CliComms::encodeDelimitedMessage(empty, c.subAddress), c.frame);
  // The first values outside 0..16383 on either side; 16383 is the largest number that two varint
  // bytes hold.
  for (const std::int32_t bad : {16384, -1}) {
    try {
      (void)CliComms::encodeDelimitedMessage(empty, bad);
      // Reached only if the call accepted the bad address.
      ADD_FAILURE();
    } catch (const util::IllegalArgumentError& error) {
      EXPECT_EQ(std::string(error.what()), "SubAddress out of range: " + std::to_string(bad));
    }
  }
}

// The largest frame states L = 65535 (header plus message, without the two
// length bytes): CliComms and both frame writers take exactly it, write the
// same bytes, and refuse one byte more with the same count.
TEST(CliCommsTest, FrameSizeLimitIsTheFrameWritersOne) {
  struct Case {
    std::int32_t subAddress;
    // Bytes the header takes: none for address 0, otherwise the tag plus a varint of one or two
    // bytes.
    std::int32_t headerSize;
  };
  static constexpr Case kCases[] = {{0, 0}, {127, 2}, {128, 3}, {16383, 3}};
  // Root: echo tag, 3-byte length, echo; echo: payload tag (2 bytes), 3-byte length, payload.
  constexpr std::int32_t kEnvelope = 9;
  // Larger than the biggest frame (65537 bytes with its length), so a refusal comes from the frame
  // limit and not from the end of the buffer.
  std::vector<std::byte> buffer(70000);
  protocol::ProtoEncoder encoder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.subAddress);
    // Here payload is the length the frame states, header and message together, not the size of
    // the echo's payload.
    for (const std::int32_t payload : {protocol::FrameFormat::kMaxPayload, protocol::FrameFormat::kMaxPayload + 1}) {
      SCOPED_TRACE(payload);
      RootMessage message;
      // Sizes the echo so that the total comes out exactly: for address 128 and 65535 it holds
      // 65535 - 9 - 3 = 65523 bytes. Both inner lengths then need three varint bytes, as kEnvelope
      // assumes.
      message.getMutableEcho().setPayload(
          std::vector<std::byte>(static_cast<std::size_t>(payload - kEnvelope - c.headerSize), std::byte{0x5A}));
      protocol::SubHeader header;
      header.setDestSubAddress(c.subAddress);
      wirelet::ProtoSink sink(buffer);
      if (payload > protocol::FrameFormat::kMaxPayload) {
        const std::string expected = "Message too large for a frame: " + std::to_string(payload) + " bytes";
        // Turns either outcome into text, so a writer that wrongly accepts the message shows up as
        // a mismatch. Other exception types pass through and fail the test.
        const auto textOf = [](auto&& write) {
          try {
            write();
          } catch (const util::IllegalArgumentError& error) {
            return std::string(error.what());
          }
          return std::string("accepted");
        };
        EXPECT_EQ(textOf([&] { (void)CliComms::encodeDelimitedMessage(message, c.subAddress); }), expected);
        EXPECT_EQ(textOf([&] { (void)encoder.writeDelimitedTo(buffer, 70000, c.subAddress, message); }), expected);
        EXPECT_EQ(textOf([&] { (void)protocol::ProtoEncoder::writeDelimitedTo(header, message, sink); }), expected);
        continue;
      }
      const std::vector<std::byte> frame = CliComms::encodeDelimitedMessage(message, c.subAddress);
      ASSERT_EQ(frame.size(), std::size_t{2} + static_cast<std::size_t>(payload));
      EXPECT_EQ(frame[0], std::byte{0xFF});
      EXPECT_EQ(frame[1], std::byte{0xFF});
      // The returned count includes the two length bytes, unlike the length stated in the frame.
      ASSERT_EQ(encoder.writeDelimitedTo(buffer, 70000, c.subAddress, message), 2 + payload);
      EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
      ASSERT_EQ(protocol::ProtoEncoder::writeDelimitedTo(header, message, sink), 2 + payload);
      EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
      EXPECT_TRUE(CliComms::decodeDelimitedMessage(frame, 0, static_cast<std::int64_t>(frame.size()))->equals(message));
    }
  }
}

TEST(CliCommsTest, DecodingAnEncodedFrameGivesAnEqualMessage) {
  RootMessage message;
  CliComms::fillInfoRequest(message);
  message.setSenderId(77);
  // These addresses give headers of 0, 2 and 3 bytes, which the decoder has to step over to reach
  // the same message.
  for (const std::int32_t subAddress : {0, 1, 127, 128, 16383}) {
    const std::vector<std::byte> frame = CliComms::encodeDelimitedMessage(message, subAddress);
    auto decoded = CliComms::decodeDelimitedMessage(frame, 0, static_cast<std::int64_t>(frame.size()));
    EXPECT_TRUE(decoded->equals(message)) << subAddress;
  }
  const std::vector<std::byte> frame = CliComms::encodeDelimitedMessage(message, 0);
  // The full size counted from offset 1 would end one byte past the frame.
  EXPECT_THROW((void)CliComms::decodeDelimitedMessage(frame, 1, static_cast<std::int64_t>(frame.size())),
               util::IndexOutOfBoundsError);
  EXPECT_ANY_THROW((void)CliComms::decodeDelimitedMessage(frame, 0, 4));  // truncated
}

// A module on loopback that answers the n-th request it receives, after
// letting others speak first.
struct FakeModule {
  LoopbackPeer socket;
  // Atomic because the module's thread counts while a test may read.
  std::atomic<int> requests{0};
  std::thread thread;

  DeviceAddress address() const { return DeviceAddress(socket.address(), 0); }

  // Answers request `answerOn` (1-based) with `reply`, `delay` after it
  // came; before that, lets `before` run with the requester's port.
  void serve(int answerOn, std::vector<std::byte> reply, std::function<void(std::uint16_t)> before = {},
             std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    // The closure owns reply and before, since the parameters are gone once serve returns. It also
    // holds this, so the module must stay in place while the thread runs. Call serve once per
    // module: assigning over a joinable std::thread terminates the program.
    thread = std::thread([this, answerOn, delay, reply = std::move(reply), before = std::move(before)] {
      for (;;) {
        // Three seconds without a datagram end the thread, which bounds how long a join can take.
        const auto request = socket.receive(3000);
        if (!request) return;
        // Incremented before the comparison, so the first request counts as 1.
        if (++requests == answerOn) {
          if (before) before(request->fromPort);
          std::this_thread::sleep_for(delay);
          socket.sendTo(request->fromPort, reply);
          // Later datagrams stay unread in the socket, where a test can look for them after
          // joining.
          return;
        }
      }
    });
  }
  // Destroying a joinable std::thread terminates the program. Tests that have already joined it
  // are covered by the check, and the socket outlives the thread.
  ~FakeModule() {
    if (thread.joinable()) thread.join();
  }
};

// The frame goes out once; the waits that follow are for its answer alone.
TEST(CliCommsTest, ALateAnswerComesAfterRetryLinesWithoutASecondSend) {
  FakeModule module;
  RootMessage answer;
  answer.setSenderId(5);
  // With waits of 200 ms, an answer after 500 ms falls into the third wait, between 400 and 600
  // ms.
  module.serve(1, CliComms::encodeDelimitedMessage(answer, 0), {}, std::chrono::milliseconds(500));
  RootMessage request;
  Reports reports;
  auto reply = CliComms::sendMessageGuaranteedUdp(module.address(), request, 10, 200);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->getSenderId(), 5U);
  // Two waits of 200 ms pass before the answer; a slow machine may see a third.
  EXPECT_TRUE(reports.err().starts_with("No ack received. Retry 1\nNo ack received. Retry 2\n")) << reports.err();
  EXPECT_EQ(reports.out(), "");
  // A second send would wait in the module's socket, which it left after
  // its answer.
  module.thread.join();
  EXPECT_FALSE(module.socket.receive(200).has_value());
  EXPECT_EQ(module.requests.load(), 1);
  // The call changes the request it is given: it was empty and now carries an echo with sequence
  // number 0.
  EXPECT_TRUE(request.hasEcho());
  EXPECT_EQ(request.getEcho().getSequenceNumber(), 0U);
}

TEST(CliCommsTest, StrangersAndOversizedDatagramsAreNotAnswers) {
  LoopbackPeer stranger;  // outlives the module's thread, which sends from it
  FakeModule module;
  const std::vector<std::byte> answer = bytes({0x00, 0x02, 0x08, 0x09});
  module.serve(1, answer, [&](std::uint16_t port) {
    // Well formed and first to be sent, so only its sender tells it from the answer.
    stranger.sendTo(port, bytes({0x00, 0x02, 0x08, 0x01}));
    // Comes from the right sender, so only its size rules it out.
    module.socket.sendTo(port, std::vector<std::byte>(2000, std::byte{0}));
  });
  Reports reports;
  const auto reply = CliComms::sendGuaranteedUdp(module.address(), bytes({0x00, 0x00}), 3, 2000);
  // Neither datagram may use up a wait or be reported.
  EXPECT_EQ(reports.err(), "");
  EXPECT_EQ(reports.out(), "");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, answer);
  EXPECT_EQ(reply->sender, module.socket.address());
}

TEST(CliCommsTest, WithoutAnAnswerEveryWaitIsAnnouncedAndNothingReturns) {
  FakeModule module;
  // The count never gets to 99, so the module reads requests without answering.
  module.serve(99, {});
  Reports reports;
  const auto reply = CliComms::sendGuaranteedUdp(module.address(), bytes({0x00, 0x00}), 3, 50);
  // The last wait is announced as a retry too, although none follows it.
  EXPECT_EQ(reports.err(), "No ack received. Retry 1\nNo ack received. Retry 2\nNo ack received. Retry 3\n");
  EXPECT_EQ(reports.out(), "");
  EXPECT_FALSE(reply.has_value());
  module.socket.sendTo(module.socket.port(), bytes({0x00}));  // ends the module's wait
  // Joined before the count is read, so that the extra datagram is included.
  module.thread.join();
  // The one request, then the datagram that ended the wait.
  EXPECT_EQ(module.requests.load(), 2);
}

TEST(CliCommsTest, ATruncatedAnswerIsAParseError) {
  FakeModule module;
  // The length states 9 bytes but one follows. The error must reach the caller, not pass for a
  // missing answer.
  module.serve(1, bytes({0x00, 0x09, 0x08}));
  RootMessage request;
  EXPECT_ANY_THROW((void)CliComms::sendMessageGuaranteedUdp(module.address(), request, 2, 1000));
}

TEST(CliCommsTest, BadCountsAreRefused) {
  const DeviceAddress address(vaxo::testing::loopback(9), 0);
  // Each call breaks one rule only: first no waits at all, then waits of 0 ms.
  EXPECT_THROW((void)CliComms::sendGuaranteedUdp(address, {}, 0, 10), util::IllegalArgumentError);
  EXPECT_THROW((void)CliComms::sendGuaranteedUdp(address, {}, 1, 0), util::IllegalArgumentError);
}

}  // namespace
}  // namespace vaxo::core::ipc::network
