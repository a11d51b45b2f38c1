// The sending options against a module stand-in on loopback.
#include "gui/tools/config/mixin/command_mixin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "core/ipc/network/transport/cli_comms.hpp"
#include "loopback_peer.hpp"
#include "protocol/proto_decoder.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

using core::ipc::network::CliComms;
using core::ipc::network::DeviceAddress;
using vaxo::testing::LoopbackPeer;
using vaxo::testing::loopback;
using RootMessage = protocol::protos::core::RootMessage;

// Both streams of one action, kept apart because the tests expect progress on standard output and
// errors on standard error.
struct Output {
  std::string out;
  std::string err;
};

template <class F>
Output captured(F&& action) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  action();
  // The elements of a braced list are evaluated from left to right, so the first text is standard
  // output. Fetching each text also ends that stream's capture.
  return {::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
}

// Sends real datagrams to a peer on loopback. The peer doesn't answer by itself: a test that wants
// a reply starts answerOnce() first.
class CommandMixinTest : public ::testing::Test {
 protected:
  CommandMixinTest() {
    // With verbose on, the line "Received response from" is part of the expected output.
    levels.verbose = true;
    sending.setLogger(levels);
  }
  // The address of the peer's socket with a chosen sub-address, so one peer can stand for several
  // modules.
  DeviceAddress module(std::int32_t subAddress = 0) const { return DeviceAddress(peer.address(), subAddress); }
  std::string text(std::int32_t subAddress = 0) const { return module(subAddress).toString(); }

  // Declared before the mixin that is given it, and therefore destroyed after it.
  LoggerMixin levels;
  CommandMixin sending;
  LoopbackPeer peer;
};

// The callback leaves the message untouched. Nothing may happen in either mode, so even a dry run
// prints no heading.
TEST_F(CommandMixinTest, AnEmptyMessageIsNeitherPrintedNorSent) {
  for (const bool dryRun : {false, true}) {
    sending.setDryRun(dryRun);
    const Output o = captured([&] { sending.send(module(), [](RootMessage&) {}); });
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
  }
  // One check after the loop covers both rounds. It waits briefly, because a datagram could still
  // be on its way.
  EXPECT_FALSE(peer.receive(100));
}

TEST_F(CommandMixinTest, DryRunPrintsTheMessageWithoutAnEcho) {
  sending.setDryRun(true);
  RootMessage message;
  message.setRequestSettings(true);
  // Passes a finished message instead of a callback that fills one. The checks on echo show that
  // the printed text has no echo field and that the caller's object wasn't given one.
  const Output o = captured([&] { sending.send(module(), message); });
  EXPECT_EQ(o.out, "Sending message to " + text() + "\n" + message.toString() + "\n");
  EXPECT_EQ(o.out.find("echo"), std::string::npos);
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(message.hasEcho());
  EXPECT_FALSE(peer.receive(100));
}

// Answers the first datagram with the given reply, from the peer's socket.
std::thread answerOnce(const LoopbackPeer& peer, RootMessage reply) {
  // The reply is moved into the thread, but the peer is only referenced, so the caller has to join
  // before the peer goes away.
  return std::thread([&peer, reply = std::move(reply)]() mutable {
    // If no request arrives, the thread ends without replying, and the caller's join() still
    // returns.
    const auto request = peer.receive();
    if (request) peer.sendTo(request->fromPort, CliComms::encodeDelimitedMessage(reply, 0));
  });
}

TEST_F(CommandMixinTest, AnAnswerWithConfigurationErrorsIsReported) {
  RootMessage reply;
  auto& driver = reply.getMutableSettings().getMutableMotorDriver();
  driver.getMutableConfigErrors().add("bad gain").add("no encoder");
  // Started before send(), which waits for the answer on the test's own thread. The local name
  // hides the fixture's method, hence this->module() below.
  std::thread module = answerOnce(peer, reply);
  const Output o = captured([&] { sending.send(this->module(), [](RootMessage& m) { m.setReset(true); }); });
  // Joined before the checks, as destroying a joinable std::thread would terminate the program.
  module.join();
  EXPECT_EQ(o.out, "Sending message to " + text() + "\nReceived response from " + text() + ".\n");
  EXPECT_EQ(o.err, "Received errors from " + text() + ":\n    bad gain\n    no encoder\n");
  EXPECT_TRUE(sending.lastAnswerHadErrors());
  // The next send starts clean, whatever becomes of it.
  (void)captured([&] { sending.send(this->module(), [](RootMessage&) {}); });
  // The second send had an empty message and so reached no module, yet the errors of the first one
  // no longer count.
  EXPECT_FALSE(sending.lastAnswerHadErrors());
}

// The verdict of config_success beside the reasons: present and false is a
// refusal even without a reason; true or absent leaves the reasons to judge.
TEST_F(CommandMixinTest, ARefusalCountsWithOrWithoutReasons) {
  // The second case also has a reason with an escape character and a line break. Both are expected
  // as visible text, \e and \n, so one reason stays on one line.
  const struct {
    const char* name;
    std::optional<bool> success;
    std::vector<std::string> reasons;
    std::string err;  // after "Received errors from <address>:"
    bool errors;
  } cases[] = {
      {"refused, no reason", false, {}, " Failed to set the desired configuration\n", true},
      {"refused, reasons", false, {"bad gain", "a\x1b[2J\nb"},
       " Failed to set the desired configuration\n    bad gain\n    a\\e[2J\\nb\n", true},
      {"accepted", true, {}, "", false},
      {"accepted, reasons", true, {"bad gain"}, "\n    bad gain\n", true},
      {"no verdict", std::nullopt, {}, "", false},
  };
  // The cases share one mixin, so "accepted" following two refusals also shows that an old verdict
  // isn't carried over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootMessage reply;
    auto& driver = reply.getMutableSettings().getMutableMotorDriver();
    // Left unset for the case without a verdict, since absent and false have different meanings
    // here.
    if (c.success) driver.setConfigSuccess(*c.success);
    for (const std::string& reason : c.reasons) driver.getMutableConfigErrors().add(reason);
    std::thread module = answerOnce(peer, reply);
    const Output o = captured([&] { sending.send(this->module(), [](RootMessage& m) { m.setReset(true); }); });
    module.join();
    EXPECT_EQ(o.err, c.err.empty() ? "" : "Received errors from " + text() + ":" + c.err);
    EXPECT_EQ(sending.lastAnswerHadErrors(), c.errors);
  }
}

TEST_F(CommandMixinTest, AnAnswerWithoutErrorsPrintsOnlyTheVerboseLine) {
  RootMessage reply;
  // Any field without a configuration error would do; it keeps the reply from being empty.
  reply.setSenderId(1);
  std::thread module = answerOnce(peer, reply);
  const Output o = captured([&] { sending.send(this->module(), [](RootMessage& m) { m.setReset(true); }); });
  module.join();
  EXPECT_EQ(o.out, "Sending message to " + text() + "\nReceived response from " + text() + ".\n");
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(sending.lastAnswerHadErrors());
}

// The peer's socket receives the requests but no thread replies. Ten numbered retry lines have to
// come before the final failure, all of them on standard error.
TEST_F(CommandMixinTest, NoAnswerAfterTenWaits) {
  const Output o = captured([&] { sending.send(module(), [](RootMessage& m) { m.setReset(true); }); });
  std::string retries;
  for (int i = 1; i <= 10; ++i) retries += "No ack received. Retry " + std::to_string(i) + "\n";
  EXPECT_EQ(o.err, retries + "Failed tor receive response from " + text() + ".\n");
}

TEST_F(CommandMixinTest, ResetsAreFramedForTheirSubAddressAndNotAwaited) {
  const DeviceAddress targets[] = {module(0), module(5)};
  const Output o = captured([&] { sending.sendReset(targets); });
  EXPECT_EQ(o.out, "Sending reset command to " + text(0) + ". Not waiting for ack.\nSending reset command to " +
                       text(5) + ". Not waiting for ack.\n");
  // Field 80 (varint) true: tag bytes 0x80 0x05, then 0x01; sub-address 5
  // adds the destination header 0x20 0x05.
  const auto plain = peer.receive();
  const auto addressed = peer.receive();
  ASSERT_TRUE(plain && addressed);
  // The first two bytes hold the length of the rest: 3 here, and 5 once the two header bytes are
  // added. The tag is 80 * 8 = 640, which is 5 * 128 + 0, so as a varint it is 0x80 followed by
  // 0x05.
  EXPECT_EQ(plain->bytes, (std::vector<std::byte>{std::byte{0}, std::byte{3}, std::byte{0x80}, std::byte{0x05},
                                                  std::byte{0x01}}));
  EXPECT_EQ(addressed->bytes, (std::vector<std::byte>{std::byte{0}, std::byte{5}, std::byte{0x20}, std::byte{0x05},
                                                      std::byte{0x80}, std::byte{0x05}, std::byte{0x01}}));
}

TEST_F(CommandMixinTest, DryRunResetsPrintOnlyTheResetFlag) {
  sending.setDryRun(true);
  const DeviceAddress targets[] = {module(0), module(2)};
  // Built only to get the expected text: the printed message must hold the reset flag and nothing
  // more.
  RootMessage reset;
  reset.setReset(true);
  const Output o = captured([&] { sending.sendReset(targets); });
  EXPECT_EQ(o.out, "Sending reset command to " + text(0) + ". Not waiting for ack.\n" + reset.toString() +
                       "\nSending reset command to " + text(2) + ". Not waiting for ack.\n" + reset.toString() + "\n");
  EXPECT_FALSE(peer.receive(100));
}

// Uses no fixture, because the fixture would already have set the output levels.
TEST(CommandMixinStateTest, WithoutOutputLevelsNothingIsSent) {
  CommandMixin sending;
  LoopbackPeer peer;
  const DeviceAddress target(peer.address(), 0);
  // Shows how far send() gets: the callback has run by the time the missing levels are noticed,
  // but nothing has gone out.
  bool filled = false;
  EXPECT_THROW(sending.send(target, [&](RootMessage& m) { filled = m.setReset(true).hasReset(); }),
               vaxo::util::IllegalStateError);
  EXPECT_TRUE(filled);
  // A span over one object, as sendReset() takes a list of targets.
  EXPECT_THROW(sending.sendReset(std::span<const DeviceAddress>(&target, 1)), vaxo::util::IllegalStateError);
  EXPECT_FALSE(peer.receive(100));
}

}  // namespace
}  // namespace vaxo::gui::tools::config::mixin
