/*
 * Checks that whatever a request makes a simulated module store, its full reply still fits one
 * lookup datagram. The size is split in two: an identity part that grows with names and hardware
 * info and is capped, and a bounded remainder that a fixed reserve must cover. One test proves the
 * reserve against the widest state, and the others push the identity to its cap through
 * handleMessage. An oversized request must throw and leave the stored values alone. After each
 * such attempt a full reply is encoded, so a module that took too much, or stopped answering, is
 * caught.
 */
#include "core/device/reply_limits.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/device/imitation_device.hpp"
#include "device_test_support.hpp"
#include "protocol/io_pins.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/sub_header.hpp"
#include "util/errors.hpp"

namespace vaxo::core::device {
namespace {

using testing::kLoopbackModule;
using testing::RootMessage;
using testing::sourceFor;

// Everything a module can answer at once, echo aside.
RootMessage everythingRequest() {
  // No flag asks for debug values, yet the reserve test expects them in the reply: they come along
  // unasked once a command has set them.
  RootMessage request;
  request.setRequestFeedback(true).setRequestCommand(true).setRequestSettings(true);
  request.setRequestFirmwareInfo(true).setRequestHardwareInfo(true).setRequestEthernetInfo(1);
  return request;
}

// Drives every bounded part of a reply to its widest encoding: integer pins
// at the longest varint, a position of many turns, all nine debug values.
void widenState(ImitationDevice& device) {
  RootMessage command;
  auto& io = command.getMutableCommand().getMutableIoCommand();
  for (int b = 0; b < protocol::kPinBankCount; ++b) {
    for (int p = 0; p < protocol::kPinsPerBank; ++p) {
      // The lowest 64-bit integer needs ten varint bytes, plain or zigzag, and no value needs
      // more.
      protocol::getMutablePin(protocol::getMutableBank(io, b), p).setIntValue(std::numeric_limits<std::int64_t>::min());
    }
  }
  auto& actuator = command.getMutableCommand().getMutableActuatorCommand();
  actuator.getMutablePosition().setRevolutions(std::numeric_limits<std::int64_t>::min() / 2).setOffset(-3.0F);
  actuator.setVelocity(-1.5e38F).setEffort(1.5e38F);
  command.getMutableCommand().setLifetimeMs(5000);
  auto& debug = command.getMutableDebug();
  debug.setDebug1(1).setDebug2(2).setDebug3(3).setDebug4(4).setDebug5(5).setDebug6(6).setDebug7(7).setDebug8(8).setDebug9(9);
  RootMessage ignored;
  device.handleMessage(sourceFor(0), command, ignored);
}

// The reply to everythingRequest as the server sends it, with both
// sub-address fields at their widest, within the datagram a lookup reads.
void encodeFullReply(ImitationDevice& device) {
  RootMessage reply;
  // True means there is a reply to send. The accepted rename below, which asks for nothing, gives
  // false.
  ASSERT_TRUE(device.handleMessage(sourceFor(0), everythingRequest(), reply));
  protocol::SubHeader header;
  header.setSourceSubAddress(16381).setDestSubAddress(16383);
  // 131072 bytes hold even a reply carrying two names of 32700 bytes, so an oversized reply fails
  // on the size check below and not for want of buffer space.
  std::vector<std::byte> buffer(1 << 17);
  wirelet::ProtoSink sink{std::span<std::byte>(buffer)};
  EXPECT_NO_THROW(protocol::ProtoEncoder::writeDelimitedTo(header, reply, sink)) << reply.getSerializedSize();
  // Counts the bytes really written, header and delimiters included, which the serialized size of
  // the reply alone would leave out.
  EXPECT_LE(sink.bytesWritten(), ReplyLimits::kMaxDatagram);
}

TEST(ReplyLimitsTest, TheBoundedPartsOfAReplyFitTheReserve) {
  auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  device->getDatabase().getMessage().setSenderId(std::numeric_limits<std::uint64_t>::max());
  widenState(*device);
  RootMessage reply;
  ASSERT_TRUE(device->handleMessage(sourceFor(0), everythingRequest(), reply));
  // A part missing from the reply would make it smaller and let the size check pass without
  // proving anything.
  ASSERT_TRUE(reply.hasFeedback() && reply.hasCommand() && reply.hasDebug() && reply.hasSettings());
  EXPECT_LE(reply.getSerializedSize() - device->getIdentitySize(), ReplyLimits::kReserve);
}

// A length of 0 leaves that field out of the request, so the one-byte name or family set at the
// start stays and counts as 1 in the expected values. The case 70000 and 0 must report a name of
// 70000 bytes and a family of 1.
struct RenameCase {
  std::size_t nameLength;
  std::size_t familyLength;
  bool accepted;
};

class RenameTest : public ::testing::TestWithParam<RenameCase> {};

// A rename through a request is taken only when every reply still fits the
// datagram a lookup reads; a refused one changes nothing and the module
// keeps answering.
TEST_P(RenameTest, IsTakenOnlyWhenTheRepliesStillFitALookupDatagram) {
  const RenameCase c = GetParam();
  auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  device->setFamily("X").setName("A");
  device->getDatabase().getMessage().setSenderId(std::numeric_limits<std::uint64_t>::max());
  widenState(*device);
  RootMessage rename;
  auto& name = rename.getMutableSettings().getMutableName();
  if (c.nameLength > 0) name.setName(std::string(c.nameLength, 'n'));
  if (c.familyLength > 0) name.setFamily(std::string(c.familyLength, 'f'));
  RootMessage ignored;
  if (c.accepted) {
    EXPECT_FALSE(device->handleMessage(sourceFor(0), rename, ignored));
    EXPECT_EQ(device->getDatabase().getMessage().getSettings().getName().getName().size(),
              c.nameLength > 0 ? c.nameLength : 1);
  } else {
    try {
      device->handleMessage(sourceFor(0), rename, ignored);
      ADD_FAILURE() << "took a rename too large for a lookup reply";
    } catch (const util::IllegalArgumentError& e) {
      const std::string text = e.what();
      // Start and end of the message are pinned while the computed reply size between them is left
      // open, so a change in the encoding of other fields does not break the test.
      EXPECT_TRUE(text.starts_with("Name and family too long for a lookup reply: a rename to a name of " +
                                   std::to_string(c.nameLength > 0 ? c.nameLength : 1) + " bytes and a family of " +
                                   std::to_string(c.familyLength > 0 ? c.familyLength : 1) + " bytes would make "))
          << text;
      EXPECT_TRUE(text.ends_with(", longer than the 1500 bytes a lookup reads; not applied")) << text;
    }
    // Both fields are checked because a rename must not be half applied. With 300 and 300, a name
    // of 300 would fit by itself, so setting it before judging the family would leave it behind.
    EXPECT_EQ(device->getDatabase().getMessage().getSettings().getName().getName().toString(), "A");
    EXPECT_EQ(device->getDatabase().getMessage().getSettings().getName().getFamily().toString(), "X");
  }
  EXPECT_LE(device->getIdentitySize(), ReplyLimits::kMaxIdentitySize);
  encodeFullReply(*device);
}

// The limit applies to name and family together: 400 bytes pass as 200 and 200 or in one field,
// while 300 and 300 make 600 and are refused.
INSTANTIATE_TEST_SUITE_P(Lengths, RenameTest,
                         ::testing::Values(RenameCase{32'700, 32'700, false}, RenameCase{70'000, 0, false},
                                           RenameCase{1'400, 0, false}, RenameCase{0, 1'400, false},
                                           RenameCase{300, 300, false}, RenameCase{200, 200, true},
                                           RenameCase{400, 0, true}, RenameCase{0, 400, true},
                                           RenameCase{5, 5, true}));

// Growing the name step by step reaches the limit and stops there: every
// accepted step still leaves a full reply that fits a frame.
TEST(ReplyLimitsTest, GrowingANameStopsAtTheLimit) {
  auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
  std::size_t accepted = 0;
  // Lengths run 1, 8, 15 and so on, up to 1996 if nothing is refused, in which case the identity
  // check after the loop fails.
  for (std::size_t length = 1; length < 2'000; length += 7) {
    RootMessage rename;
    rename.getMutableSettings().getMutableName().setName(std::string(length, 'n'));
    RootMessage ignored;
    try {
      device->handleMessage(sourceFor(0), rename, ignored);
      accepted = length;
    } catch (const util::IllegalArgumentError&) {
      break;
    }
  }
  EXPECT_GT(accepted, 300U);
  EXPECT_LE(device->getIdentitySize(), ReplyLimits::kMaxIdentitySize);
  // A step adds seven name bytes plus any growth of the length prefixes, so the last accepted size
  // must lie within about one step of the limit. A margin of 16 allows for that and still catches
  // a limit applied too early.
  EXPECT_GT(device->getIdentitySize(), ReplyLimits::kMaxIdentitySize - 16) << "the limit, not far below it";
  // The state is widened only after the name has grown, so the renames had to be judged against
  // the reserve and not against the smaller reply the module would have given then.
  widenState(*device);
  encodeFullReply(*device);
}

// A module in bootloader mode takes hardware info from requests, within the
// same bound as a rename: the simulator fuzz target's minimised input was
// one request whose serial number alone outgrew a lookup reply.
TEST(ReplyLimitsTest, BootloaderHardwareInfoStaysWithinAReply) {
  struct Case {
    std::size_t serial;
    std::size_t mechanical;
    bool taken;
  };
  static constexpr Case kCases[] = {{62'000, 0, false}, {1'100, 0, false}, {300, 300, false}, {100, 100, true},
                                    {400, 0, true}};
  for (const Case& c : kCases) {
    // The sums 62000, 1100, 600, 200 and 400 all differ, so the sum is enough to tell which case
    // failed.
    SCOPED_TRACE(c.serial + c.mechanical);
    // Each case needs its own module, since hardware info taken in one would count towards the
    // identity size in the next.
    const auto device = ImitationDevice::forSocketAddress(kLoopbackModule);
    device->getDatabase().getMessage().getMutableFirmwareInfo().setMode(
        protocol::protos::core::FirmwareInfo::FirmwareMode::BOOTLOADER);
    // Held as a value and not a reference, so it keeps the earlier contents for the comparison
    // after the refusal.
    const auto before = device->getDatabase().getMessage().getHardwareInfo();
    RootMessage request;
    request.getMutableHardwareInfo().setSerialNumber(std::string(c.serial, 'S'));
    if (c.mechanical > 0) request.getMutableHardwareInfo().setMechanicalType(std::string(c.mechanical, 'M'));
    RootMessage ignored;
    if (c.taken) {
      device->handleMessage(sourceFor(0), request, ignored);
      EXPECT_EQ(device->getDatabase().getMessage().getHardwareInfo().getSerialNumber().toString().size(), c.serial);
    } else {
      try {
        device->handleMessage(sourceFor(0), request, ignored);
        ADD_FAILURE() << "took hardware info too large for a lookup reply";
      } catch (const util::IllegalArgumentError& e) {
        EXPECT_STREQ(e.what(), "Hardware info too long for a lookup reply");
      }
      // Compares the whole message, so a mechanical type stored before the refusal would show up
      // as well as a serial number.
      EXPECT_TRUE(device->getDatabase().getMessage().getHardwareInfo().equals(before));
    }
    EXPECT_LE(device->getIdentitySize(), ReplyLimits::kMaxIdentitySize);
    encodeFullReply(*device);
  }
}

}  // namespace
}  // namespace vaxo::core::device
