/*
 * Checks how packets from several modules are gathered into one group reading. Each packet goes
 * through trySynchronizeReceived, which returns true when it completes the group, and the result
 * is then copied into a caller's event by copyGroupFeedback or copyGroupInfo. A member's position
 * in the address map is its index in counters, views and event records alike. The tests cover
 * overwrites, rejected packets, partial copies, sync times, size checks and the memory cost of a
 * very wide map.
 */
#include "core/ipc/group/feedback_synchronizer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "peak_memory.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "sanitized.hpp"
#include "sub_header_frames.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::group {
namespace {

using network::AddressMap;
using network::DeviceAddress;
using protocol::protos::core::RootMessage;
using GroupFeedbackEvent = FeedbackSynchronizer::GroupFeedbackEvent;
using GroupInfoEvent = FeedbackSynchronizer::GroupInfoEvent;

const DeviceAddress kA = DeviceAddress::forString("10.0.0.1");
const DeviceAddress kB = DeviceAddress::forString("10.0.0.2");
const DeviceAddress kC = DeviceAddress(kA.getSocketAddress(), 7);  // same socket, another sub-address
const DeviceAddress kStranger = DeviceAddress::forString("10.0.0.9");

// A frame from a module; with echo it answers a feedback poll. The voltage
// tells packets apart.
std::vector<std::byte> packet(float voltage, bool echo = true, bool txTime = true) {
  // Echo and transmit time can be left out separately because the default synchroniser requires
  // both, and each omission has to be refused on its own.
  RootMessage root;
  root.getMutableFeedback().setVoltage(voltage);
  if (echo) {
    root.getMutableEcho().setSequenceNumber(3);
    if (txTime) root.getMutableEcho().setTxTime(11);
  }
  return testing::frameOf(root, 0);
}

// Passes the sender in its packed 64-bit form. The result is true only for the packet that
// completes the group, so false can mean either accepted but still waiting, or rejected.
bool feed(FeedbackSynchronizer& sync, const DeviceAddress& from, std::int64_t time, const std::vector<std::byte>& bytes) {
  return sync.trySynchronizeReceived(from.toLong(), time, bytes);
}

struct FeedbackSynchronizerGroupTest : ::testing::Test {
  // Declared before sync because members are initialised in declaration order and sync is built
  // from it. The order of the list gives kA index 0, kB index 1 and kC index 2.
  const AddressMap map = AddressMap::newMapping({kA, kB, kC});
  FeedbackSynchronizer sync{map};
  // The size must equal the number of members in the map, otherwise copies into it are refused.
  GroupFeedbackEvent event{3};
  testing::CapturedReports reports;
};

TEST_F(FeedbackSynchronizerGroupTest, CompletesWhenEveryMemberHasAnsweredAndCountsOverwrites) {
  EXPECT_FALSE(feed(sync, kA, 5, packet(1)));
  EXPECT_FALSE(feed(sync, kB, 9, packet(2)));
  // A second packet from kA while kB has answered and kC has not: it replaces the first one and
  // raises the overwrite count of index 0.
  EXPECT_FALSE(feed(sync, kA, 6, packet(3)));
  EXPECT_TRUE(feed(sync, kC, 7, packet(4)));
  EXPECT_EQ(sync.getOverwriteCount(0), 1);
  EXPECT_EQ(sync.getOverwriteCount(1), 0);
  EXPECT_EQ(sync.getOverwriteCount(2), 0);

  sync.copyGroupFeedback(event);
  const auto& records = event.getFeedbacks();
  EXPECT_FLOAT_EQ(static_cast<float>(records[0].getActuator().getVoltage()), 3.0f);  // the latest A packet
  // Sequence numbers count a member's accepted packets from 0, overwritten ones included, so kA's
  // second packet is number 1.
  EXPECT_EQ(records[0].getReceiveSequenceNumber(), 1);
  EXPECT_EQ(records[1].getReceiveSequenceNumber(), 0);
  EXPECT_EQ(records[2].getReceiveSequenceNumber(), 0);
  EXPECT_EQ(records[0].getReceiveTime(), 6);
  // The sync time is the latest receive time among the packets kept: the maximum of 6, 9 and 7.
  EXPECT_EQ(event.getSyncTime(), 9);

  // The next accepted packet opens a new group.
  EXPECT_FALSE(feed(sync, kB, 10, packet(5)));
  // The group opened by kB is incomplete, so nothing can be copied. The inner handler checks the
  // message and rethrows, so that the outer macro can check the type.
  EXPECT_THROW(
      {
        try {
          sync.copyGroupFeedback(event);
        } catch (const util::IllegalStateError& e) {
          EXPECT_STREQ(e.what(), "No group feedback available");
          throw;
        }
      },
      util::IllegalStateError);
  EXPECT_FLOAT_EQ(static_cast<float>(event.getFeedbacks()[0].getActuator().getVoltage()), 3.0f);  // a refused copy writes nothing
  EXPECT_EQ(reports.err(), "");
}

TEST_F(FeedbackSynchronizerGroupTest, ACopyOfSomePartsKeepsTheOthersOfEachRecord) {
  using messages::simple::SimpleFeedback;
  // The first group carries voltages 1, 2, 3 and the second 4, 5, 6, so a record's voltage tells
  // which group its actuator part came from.
  feed(sync, kA, 1, packet(1));
  feed(sync, kB, 2, packet(2));
  ASSERT_TRUE(feed(sync, kC, 3, packet(3)));
  sync.copyGroupFeedback(event);
  feed(sync, kA, 4, packet(4));
  feed(sync, kB, 8, packet(5));
  ASSERT_TRUE(feed(sync, kC, 6, packet(6)));

  // The voltage lives in the actuator part; times and sequence numbers are no part.
  sync.copyGroupFeedback(event, SimpleFeedback::kAllParts & ~SimpleFeedback::kActuatorPart);
  EXPECT_EQ(event.getSyncTime(), 8);
  for (std::size_t i = 0; i < 3; ++i) {
    const SimpleFeedback& record = event.getFeedbacks()[i];
    EXPECT_FLOAT_EQ(static_cast<float>(record.getActuator().getVoltage()), static_cast<float>(i + 1)) << i;
    EXPECT_EQ(record.getReceiveSequenceNumber(), 1) << i;
  }
  EXPECT_EQ(event.getFeedbacks()[1].getReceiveTime(), 8);

  // The same group can be copied again with another selection. Now only the voltages change, from
  // i + 1 to i + 4.
  sync.copyGroupFeedback(event, SimpleFeedback::kActuatorPart);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(static_cast<float>(event.getFeedbacks()[i].getActuator().getVoltage()), static_cast<float>(i + 4));
  }
  // The size check applies to partial copies as well.
  GroupFeedbackEvent tooFew{2};
  EXPECT_THROW(sync.copyGroupFeedback(tooFew, SimpleFeedback::kActuatorPart), util::IllegalArgumentError);
}

// An accepted packet after completion would open a new group and make copying fail, so a rejected
// one must leave the completed group untouched.
TEST_F(FeedbackSynchronizerGroupTest, RejectedPacketsLeaveACompleteGroupComplete) {
  feed(sync, kA, 1, packet(1));
  feed(sync, kB, 2, packet(2));
  ASSERT_TRUE(feed(sync, kC, 3, packet(3)));
  std::vector<std::byte> truncated = packet(4);
  truncated.resize(truncated.size() - 2);  // the length field promises more
  struct Case {
    const char* what;
    DeviceAddress from;
    std::vector<std::byte> bytes;
  };
  const Case cases[] = {
      {"not a member", kStranger, packet(9)},
      {"no echo", kA, packet(9, false)},
      {"echo without transmit time", kB, packet(9, true, false)},
      {"truncated frame", kA, truncated},
      {"empty payload", kC, {}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(feed(sync, c.from, 50, c.bytes)) << c.what;
    // Copying twice shows that a copy does not use up the group. The sync time stays 3, the
    // maximum of 1, 2 and 3, and never becomes the rejected packet's 50.
    sync.copyGroupFeedback(event);
    sync.copyGroupFeedback(event);
    EXPECT_EQ(event.getSyncTime(), 3) << c.what;
    EXPECT_FLOAT_EQ(static_cast<float>(event.getFeedbacks()[0].getActuator().getVoltage()), 1.0f) << c.what;
  }
  // Only accepted packets are counted, so each member stays at the one from the setup.
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(sync.getReceiveCount(i), 1);
  const std::string err = reports.err();
  EXPECT_NE(err.find("Failed to parse at least one incoming message ("), std::string::npos) << err;
}

TEST(FeedbackSynchronizerTest, UnfilteredAcceptsWhatThePollFilterRefuses) {
  const AddressMap map = AddressMap::newMapping({kA});
  FeedbackSynchronizer filtered(map);
  FeedbackSynchronizer::Unfiltered unfiltered(map);
  // The filter refuses both a missing echo and an echo without a transmit time. Had either been
  // accepted, this group of one would be complete and the copyGroupInfo call at the end would not
  // throw.
  EXPECT_FALSE(feed(filtered, kA, 1, packet(1, false)));
  EXPECT_FALSE(feed(filtered, kA, 1, packet(1, true, false)));
  EXPECT_TRUE(feed(unfiltered, kA, 1, packet(1, false)));
  GroupInfoEvent info(1);
  unfiltered.copyGroupInfo(info);
  EXPECT_EQ(info.getSyncTime(), 1);
  EXPECT_THROW(filtered.copyGroupInfo(info), util::IllegalStateError);
}

// Each packet both opens and completes a group, so none is ever overwritten, while the sequence
// number runs on from 0 to 3 instead of restarting with each group.
TEST(FeedbackSynchronizerTest, AGroupOfOneCompletesWithEveryPacketAndCountsOnAcrossGroups) {
  const AddressMap map = AddressMap::newMapping({kB});
  FeedbackSynchronizer sync(map);
  GroupFeedbackEvent event(1);
  for (std::int64_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(feed(sync, kB, -5 - i, packet(1)));
    sync.copyGroupFeedback(event);
    EXPECT_EQ(event.getFeedbacks()[0].getReceiveSequenceNumber(), i);
    // The sync time does not go below 0: receive times from -5 down to -8 still give 0.
    EXPECT_EQ(event.getSyncTime(), 0);  // all receive times negative
  }
  EXPECT_EQ(sync.getOverwriteCount(0), 0);
}

TEST(FeedbackSynchronizerTest, MembershipIsTheSourceAloneAndBits62And63AreIgnored) {
  const AddressMap map = AddressMap::newMapping({kA, kB});
  FeedbackSynchronizer sync(map);
  RootMessage root;
  root.getMutableEcho().setSequenceNumber(1).setTxTime(1);
  root.setSenderId(0x123456);  // some other module's sender id
  // Shifting 3 by 62 sets the top two bits of the packed address, and the packet must still be
  // credited to kA. The group completes with kB below only if this one was accepted.
  EXPECT_FALSE(sync.trySynchronizeReceived(kA.toLong() | (std::uint64_t{3} << 62), 1, testing::frameOf(root, 0)));
  // The overload with separate socket address and sub-address reads a range of the array, here
  // from offset 0 over the full length.
  EXPECT_TRUE(sync.trySynchronizeReceived(kB.getSocketAddress(), kB.getSubAddress(), 2, testing::frameOf(root, 0), 0,
                                          static_cast<std::int64_t>(testing::frameOf(root, 0).size())));
  EXPECT_EQ(sync.getReceiveCount(0), 1);
}

TEST(FeedbackSynchronizerTest, CopiesIntoEventsOfAnotherSizeAreRefusedWithoutAMessage) {
  const AddressMap map = AddressMap::newMapping({kA, kB});
  FeedbackSynchronizer sync(map);
  feed(sync, kA, 1, packet(1));
  // Completing the group first ensures that the refusals below come from the event's size, one too
  // small and one too large, and not from a missing group.
  ASSERT_TRUE(feed(sync, kB, 1, packet(1)));
  for (std::size_t n : {std::size_t{1}, std::size_t{3}}) {
    GroupFeedbackEvent event(n);
    try {
      sync.copyGroupFeedback(event);
      ADD_FAILURE() << n;
    } catch (const util::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "");
    }
    GroupInfoEvent info(static_cast<std::int32_t>(n));
    EXPECT_THROW(sync.copyGroupInfo(info), util::IllegalArgumentError);
  }
}

// A map of 32,767 modules of which two send: the synchroniser holds the
// trees of those two (and its spare), not one per module; the others read
// as the empty message, and the group completes once all have sent.
TEST(FeedbackSynchronizerTest, AWideMapCostsTheMembersThatSend) {
  constexpr std::int32_t kModules = 32767;
  std::vector<DeviceAddress> addresses;
  for (std::int32_t i = 0; i < kModules; ++i) {
    addresses.push_back(DeviceAddress::fromLong((std::uint64_t{16665} << 32) | (std::uint32_t{10} << 24 | static_cast<std::uint32_t>(i + 1))));
  }
  const AddressMap map = AddressMap::newMapping(addresses);
  // Taken after the address list and the map exist, so that their memory is not charged to the
  // synchroniser.
  const long before = vaxo::testing::peakResidentKiB();
  FeedbackSynchronizer sync(map);
  EXPECT_FALSE(feed(sync, addresses[5], 1, packet(5.0F)));
  EXPECT_FALSE(feed(sync, addresses[9], 2, packet(9.0F)));
  EXPECT_FALSE(feed(sync, addresses[5], 3, packet(5.5F)));
  // One tree per module took some 13 KB each, 440 MB here.
  if (!vaxo::testing::kSanitized) {
    // The limit is 32 MiB in KiB. It is skipped in sanitized builds, where the instrumentation
    // itself adds memory.
    EXPECT_LT(vaxo::testing::peakResidentKiB() - before, 32 * 1024);
  }
  EXPECT_EQ(sync.getView(5).getRootMessage().getFeedback().getVoltage(), 5.5F);
  EXPECT_EQ(sync.getView(9).getRootMessage().getFeedback().getVoltage(), 9.0F);
  // A member that has sent nothing must still be readable through its view, without feedback and
  // with -1 as its sequence number.
  EXPECT_FALSE(sync.getView(0).getRootMessage().hasFeedback());
  EXPECT_EQ(sync.getView(0).getReceiveSequenceNumber(), -1);  // as a view that never took a packet
  EXPECT_EQ(sync.getReceiveCount(5), 2);
  EXPECT_EQ(sync.getOverwriteCount(5), 1);
  EXPECT_FALSE(sync.hasReceivedFromAll());
  bool complete = false;
  for (std::int32_t i = 0; i < kModules; ++i) {
    // These two have already answered, and feeding them again would only overwrite their packets.
    if (i == 5 || i == 9) continue;
    // Checked before each feed, so completion is allowed on the last module only.
    ASSERT_FALSE(complete) << i;
    complete = feed(sync, addresses[static_cast<std::size_t>(i)], 10 + i, packet(static_cast<float>(i)));
  }
  EXPECT_TRUE(complete);
  GroupFeedbackEvent event{static_cast<std::size_t>(kModules)};
  sync.copyGroupFeedback(event);
  EXPECT_FLOAT_EQ(static_cast<float>(event.getFeedbacks()[9].getActuator().getVoltage()), 9.0F);
  EXPECT_FLOAT_EQ(static_cast<float>(event.getFeedbacks()[kModules - 1].getActuator().getVoltage()), static_cast<float>(kModules - 1));
  // The last module's packet has the latest receive time, 10 + 32766 = 32776.
  EXPECT_EQ(event.getSyncTime(), 10 + kModules - 1);
}

// With no members, "everyone has answered" holds trivially, yet feeding a packet must still return
// false.
TEST(FeedbackSynchronizerTest, AnEmptyMapAcceptsNothing) {
  FeedbackSynchronizer sync(AddressMap::EMPTY);
  EXPECT_FALSE(feed(sync, kA, 1, packet(1)));
  EXPECT_EQ(sync.size(), 0);
}

}  // namespace
}  // namespace vaxo::core::ipc::group
