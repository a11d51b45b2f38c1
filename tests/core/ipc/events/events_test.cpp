/*
 * Checks the event types that travel through the rings and the factories that build the standard
 * rings. Byte events are reusable slots with a fixed array and a current length, filled by
 * setBytes and then queried for the sender's sub-address. The info, group and local state events
 * are checked for how they derive identifiers and times and how they print. The last test ties
 * them together by inspecting slots that the ring factories have filled in advance.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "byte_builders.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "core/ipc/events/group_events.hpp"
#include "core/ipc/events/info_event.hpp"
#include "core/ipc/events/local_state_event.hpp"
#include "core/ipc/events/standard_channels.hpp"
#include "protocol/message_codec.hpp"
#include "test_info.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::events {
namespace {

using testing::TestInfo;
using vaxo::testing::bytes;

TEST(BytesEventTest, FreshSlotsHoldTheirWholeArrayAndPrintSo) {
  InputBytesEvent input(PayloadType::Info, 1500);
  EXPECT_EQ(input.getLength(), 1500);
  EXPECT_EQ(input.toString(),
            "InputBytesEvent(super=BytesEvent(super=TimestampedEvent(timestamp=0), length=1500), rxTimestamp=0, "
            "source=null, type=Info)");
  OutputBytesEvent output;
  // The address is packed with its first octet in the highest byte: 0xC0, 0xA8, 0x00, 0x0C give
  // 192.168.0.12.
  output.setDestination(util::SocketAddress(util::IpAddress::v4(0xC0A8000C), 16665));
  EXPECT_EQ(output.toString(),
            "OutputBytesEvent(super=BytesEvent(super=TimestampedEvent(timestamp=0), length=1500), "
            "destination=/192.168.0.12:16665)");
}

// A slot is refilled many times, so each fill must replace the previous length, and a refused fill
// must not write into the array.
TEST(BytesEventTest, FillsCheckBeforeTheyCopy) {
  InputBytesEvent event(PayloadType::Info, 16);
  event.setBytes(std::vector<std::byte>(10, std::byte{7}));
  EXPECT_EQ(event.getLength(), 10);
  EXPECT_EQ(event.getOffset(), 0);
  event.setBytes(std::vector<std::byte>(8, std::byte{1}));
  EXPECT_EQ(event.getLength(), 8);

  // 17 bytes do not fit into 16. The refused fill resets the length to the full 16, while byte 0
  // still holds the 1 from the preceding fill, which shows that the size check comes before the
  // copy.
  EXPECT_THROW(event.setBytes(std::vector<std::byte>(17)), std::overflow_error);
  EXPECT_EQ(event.getLength(), 16);  // cleared: the whole array
  EXPECT_EQ(event.getContent()[0], std::byte{1});

  const std::vector<std::byte> array(20, std::byte{3});
  // Two limits are told apart by exception type. 15 + 6 = 21 runs past the 20-byte source and is
  // an index error, as is a negative offset. The range 0 to 17 lies inside the source but exceeds
  // the 16-byte slot, so it is an overflow.
  EXPECT_THROW(event.setBytes(array, 15, 6), util::IndexOutOfBoundsError);
  EXPECT_THROW(event.setBytes(array, -1, 2), util::IndexOutOfBoundsError);
  EXPECT_THROW(event.setBytes(array, 0, 17), std::overflow_error);
  event.setBytes(array, 4, 5);
  EXPECT_EQ(event.getLength(), 5);

  // Setting only the size accepts 0 up to the capacity, here 16. Zero is a valid, empty content.
  EXPECT_THROW(event.setBytesSize(17), util::IllegalArgumentError);
  EXPECT_THROW(event.setBytesSize(-1), util::IllegalArgumentError);
  event.setBytesSize(0);
  EXPECT_EQ(event.getLength(), 0);
}

TEST(BytesEventTest, SourceSubAddressesComeFromTheFrameHeader) {
  struct Case {
    std::vector<std::byte> frame;
    std::int32_t expected;
  };
  // Sub-addresses are varints with the low seven bits first, so the 0xAC 0x02 in the third frame
  // is 44 + 2 * 128 = 300. A frame that names no source yields 0.
  const Case cases[] = {
      {bytes({0x00, 0x02, 0x08, 0x01}), 0},                          // no header
      {bytes({0x00, 0x04, 0x10, 0x05, 0x08, 0x01}), 5},              // source 5
      {bytes({0x00, 0x08, 0x10, 0xAC, 0x02, 0x20, 0xFF, 0x7F, 0x08, 0x01}), 300},
      {bytes({0x00, 0x04, 0x20, 0x05, 0x08, 0x01}), 0},              // destination only
      {bytes({0x00, 0x10}), 0},                                      // shorter than 3 bytes
      {bytes({0x00, 0x40, 0x10, 0x05}), 0},                          // longer than the datagram
  };
  // One event serves the whole table, so a sub-address remembered from an earlier frame would show
  // up as a wrong result in a later case.
  InputBytesEvent event(PayloadType::Info, 1500);
  for (const Case& c : cases) {
    event.setBytes(c.frame);
    EXPECT_EQ(event.getSourceSubAddress(), c.expected);
  }
}

// The two readers differ only on malformed input: readSourceSubAddress returns no value, which
// lets a caller tell a broken frame from a source of 0, while getSourceSubAddress turns that into
// 0. A datagram too short for a header counts as having no source, not as malformed.
TEST(BytesEventTest, MalformedFramesHaveNoSourceSubAddress) {
  struct Case {
    std::vector<std::byte> frame;
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {
      {bytes({0x00, 0x02, 0x08, 0x01}), 0},
      {bytes({0x00, 0x04, 0x10, 0x05, 0x08, 0x01}), 5},
      {bytes({0x00, 0x10}), 0},                          // no room for a header
      {bytes({0x00, 0x40, 0x10, 0x05}), std::nullopt},   // longer than the datagram
      {bytes({0x00, 0x02, 0x10, 0x80}), std::nullopt},   // a cut varint
      {bytes({0x00, 0x04, 0x10, 0x80, 0x80, 0x01}), std::nullopt},  // 16384
  };
  InputBytesEvent event(PayloadType::Info, 1500);
  for (const Case& c : cases) {
    event.setBytes(c.frame);
    EXPECT_EQ(event.readSourceSubAddress(), c.expected);
    EXPECT_EQ(event.getSourceSubAddress(), c.expected.value_or(0));
  }
}

TEST(InfoEventTest, TheSourceIdIsTheSenderIdElseThePackedSource) {
  InfoEvent<TestInfo> event;
  // With neither a sender id nor a source the identifier is 0.
  EXPECT_EQ(event.getSourceId(), util::UniqueIdentifier(0));
  const network::DeviceAddress source(util::SocketAddress(util::IpAddress::v4(0x0A000005), 16665), 5);
  event.setSource(source);
  EXPECT_EQ(event.getSourceId(), util::UniqueIdentifier(static_cast<std::int64_t>(source.toLong())));
  // Presence is decided by the flag and not by a nonzero id. With the flag set, id 0 wins over the
  // packed source that was returned a moment ago.
  event.getInfo().senderIdPresent = true;  // an identifier 0 the module really sent
  EXPECT_EQ(event.getSourceId(), util::UniqueIdentifier(0));
  event.getInfo().senderId = util::UniqueIdentifier(42);
  EXPECT_EQ(event.getSourceId(), util::UniqueIdentifier(42));
  EXPECT_EQ(event.toString(),
            "InfoEvent(super=TimestampedEvent(timestamp=0), source=" + source.toString() + ", info=TestInfo( | ))");
}

TEST(GroupEventsTest, MembersAndSyncTimes) {
  // A negative member count is refused, but 0 is a valid group. The empty group below prints a
  // syncTime of 7, the same as its timestamp.
  EXPECT_THROW(GroupInfoEvent<TestInfo>(-1), util::IllegalArgumentError);
  GroupInfoEvent<TestInfo> none(0);
  none.setTimestamp(7);
  EXPECT_EQ(none.toString(), "GroupInfoEvent(super=TimestampedEvent(timestamp=7), syncTime=7, info=[])");
  GroupFeedbackEvent<TestInfo> group(2);
  group.getFeedbacks()[1].name = "b";
  EXPECT_EQ(group.toString(),
            "GroupFeedbackEvent(super=TimestampedEvent(timestamp=0), syncTime=0, feedbacks=[TestInfo( | ), "
            "TestInfo( | b)])");
}

// copyFrom uses the entry's time for both the timestamp and the receive time, and decodes the
// payload into the user state.
TEST(LocalStateEventTest, ComesFromTheAnyAddressWithTheEntrysTime) {
  protocol::protos::core::LocalUserState state;
  state.setState3(2.5F);
  const std::vector<std::byte> payload = protocol::MessageCodec::encode(state);
  LocalStateEvent event;
  event.copyFrom(1234, payload);
  EXPECT_EQ(event.getTimestamp(), 1234);
  EXPECT_EQ(event.getRxTimestamp(), 1234);
  EXPECT_TRUE(event.getUserState().hasState3());
  EXPECT_FLOAT_EQ(event.getUserState().getState3(), 2.5F);
  event.setSource(util::SocketAddress(util::IpAddress::v4(0x0A000001), 1));
  EXPECT_EQ(event.getType(), PayloadType::UserState);
  EXPECT_EQ(event.toString(),
            "InputBytesEvent(super=BytesEvent(super=TimestampedEvent(timestamp=1234), length=64), rxTimestamp=1234, "
            "source=/0.0.0.0:0, type=UserState)");
  EXPECT_ANY_THROW(event.copyFrom(5, bytes({0x0D, 0x00})));  // a truncated float
}

// The channel list keeps creation order and holds pointers to the same objects the factories
// returned, as the final comparison checks.
TEST(StandardChannelsTest, MakeTheThreeKindsInOrder) {
  auto channels = Channels::newAggregator("lookup");
  auto& output = StandardChannels::newOutputBytes(*channels);
  auto& input = StandardChannels::newInfoInputBytes(*channels);
  auto& info = StandardChannels::newInfo<TestInfo>(*channels);
  EXPECT_EQ(output.getName(), "lookup-output-bytes");
  EXPECT_EQ(output.getRingSize(), 1024);
  EXPECT_EQ(output.getProducerType(), ProducerType::MULTI);
  EXPECT_EQ(input.getName(), "lookup-input-bytes-info");
  EXPECT_EQ(input.getRingSize(), 4096);
  EXPECT_EQ(input.getProducerType(), ProducerType::SINGLE);
  // 4095 is the last index of the 4096 slots, so reading it shows that the factory filled the ring
  // to its end with Info events of full length.
  EXPECT_EQ(input.get(4095).getType(), PayloadType::Info);
  EXPECT_EQ(input.get(4095).getLength(), 1500);
  EXPECT_FALSE(input.get(0).getSource().has_value());
  EXPECT_EQ(info.getName(), "lookup-info");
  EXPECT_EQ(info.getRingSize(), 512);
  const std::vector<ChannelBase*> expected{&output, &input, &info};
  EXPECT_EQ(channels->getChannels(), expected);
}

}  // namespace
}  // namespace vaxo::core::ipc::events
