// The record codec and the format's value types, against the byte examples
// of the format (doc/log_format.md) and the failures of each field.

#include "core/io/binary/vaxolog/vaxo_log_utils.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include "byte_builders.hpp"
#include "core/io/binary/raw/channel_errors.hpp"
#include "core/io/binary/vaxolog/log_errors.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::vaxolog {
namespace {

using ipc::network::DeviceAddress;
using vaxo::testing::fromHex;
using vaxo::testing::TempDirectory;
using vaxo::testing::toHex;

// The text supplies only the IP address; port and sub are put in separately, so a test can vary
// each of the three.
DeviceAddress module(const char* ip, std::uint16_t port, std::int32_t sub) {
  return DeviceAddress(util::SocketAddress(DeviceAddress::forString(ip).getAddress(), port), sub);
}

std::shared_ptr<const AddressMap> mapOf(std::initializer_list<DeviceAddress> addresses) {
  return std::make_shared<const AddressMap>(AddressMap::newMapping(addresses));
}

// Turns hex text into a real file and opens it as an input channel. dir_ is declared before
// channel_, so the channel is destroyed first and the directory outlives the open file.
class Channel {
 public:
  explicit Channel(const std::string& hex) {
    vaxo::testing::writeFile(dir_.file("in"), fromHex(hex));
    channel_ = raw::BufferedInputChannel::openFile(dir_.file("in"));
  }
  raw::BufferedInputChannel& operator*() { return *channel_; }

 private:
  TempDirectory dir_;
  std::unique_ptr<raw::BufferedFileInputChannel> channel_;
};

TEST(PayloadTypeTest, MagicsTextsAndUnknownMagic) {
  const auto values = payloadTypeValues();
  ASSERT_EQ(values.size(), 3u);
  const struct {
    PayloadType type;
    std::int32_t magic;
    const char* text;
  } cases[] = {{PayloadType::Feedback, 0x73B10001, "Feedback"},
               {PayloadType::Info, 0x73B10005, "Info"},
               {PayloadType::UserState, 0x73B10006, "UserState"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(values[i], cases[i].type);
    EXPECT_EQ(magicOf(cases[i].type), cases[i].magic);
    EXPECT_EQ(toString(cases[i].type), cases[i].text);
    EXPECT_EQ(payloadTypeFromMagic(cases[i].magic), cases[i].type);
  }
  // The three header record magics and 0, the magic of a new entry, are no payload types and must
  // be refused just as NO_MAGIC is.
  for (const std::int32_t magic : {0x73B10002, 0x73B10003, 0x73B10004, 0, NO_MAGIC}) {
    try {
      payloadTypeFromMagic(magic);
      ADD_FAILURE() << magic;
    } catch (const AssertionError& e) {
      EXPECT_STREQ(e.what(), "Unknown payload type");
    }
  }
}

// Covers a search that moves through the bytes one at a time: after one to three new bytes, part
// of NO_MAGIC is still in the 32-bit window, and no mix of the two may look like a record start.
// The check is exhaustive, with 256, 65,536 and 16,777,216 values for the three shifts.
TEST(NoMagicTest, OneToThreeShiftedBytesNeverFormAMagic) {
  for (std::uint32_t shift = 1; shift <= 3; ++shift) {
    for (std::uint32_t bytes = 0; bytes < (1u << (8 * shift)); ++bytes) {
      // The cast to unsigned lets the top bytes fall off the left end, as they do when a window
      // slides.
      const std::uint32_t value = (static_cast<std::uint32_t>(NO_MAGIC) << (8 * shift)) | bytes;
      // The header and entry magics used in these tests share the upper half 0x73B1, so comparing
      // 16 bits rules them all out at once.
      ASSERT_NE(value >> 16, 0x73B1u) << shift << " " << bytes;
    }
  }
}

TEST(LogEntryTest, NewEntryAndTextForm) {
  LogEntry entry;
  EXPECT_EQ(entry.magic, 0);
  EXPECT_EQ(entry.length, 0);
  EXPECT_EQ(entry.payload.size(), 1500u);
  for (const std::byte b : entry.payload) ASSERT_EQ(b, std::byte{0});
  entry.magic = kFeedbackMagic;
  entry.timestamp = 1000000;
  entry.source = static_cast<std::int64_t>(module("10.1.2.3", 16665, 0).toLong());
  entry.length = 2;
  // The numbers are the decimal forms of the fields: 1940979713 is 0x73B10001, and the source is
  // port 16665 times 2^32 plus the address 0x0A010203, with sub 0 adding nothing.
  EXPECT_EQ(entry.toString(), "LogEntry(magic=1940979713, timestamp=1000000, source=71575797826051, length=2)");
  EXPECT_EQ(entry.getPayloadType(), PayloadType::Feedback);
}

TEST(LogHeaderTest, BuilderDefaultsChecksAndValueSemantics) {
  LogHeader::Builder builder = LogHeader::newBuilder();
  const auto cleared = builder.build();
  // Compares pointers: a builder without a map hands out the one shared EMPTY object, which also
  // keeps two default headers equal.
  EXPECT_EQ(cleared.getAddressMap().get(), &AddressMap::EMPTY);
  EXPECT_FALSE(cleared.hasAddressMap());
  EXPECT_EQ(cleared.getStartTime(), -1);
  EXPECT_EQ(cleared.getAbsoluteTimeOffset(), 0);
  EXPECT_FALSE(cleared.hasAbsoluteTimeOffset());
  EXPECT_EQ(cleared, LogHeader::newBuilder().build());
  EXPECT_EQ(cleared.hashCode(), LogHeader::newBuilder().build().hashCode());

  // The inner catch checks the message and throws again, so that EXPECT_THROW can still check the
  // type. The same pattern serves the start time below.
  EXPECT_THROW(
      try { builder.setAddressMap(std::make_shared<const AddressMap>()); } catch (const util::IllegalArgumentError& e) {
        EXPECT_STREQ(e.what(), "AddressMap can't be empty");
        throw;
      },
      util::IllegalArgumentError);
  EXPECT_THROW(
      try { builder.setStartTime(-1); } catch (const util::IllegalArgumentError& e) {
        EXPECT_STREQ(e.what(), "time must be positive");
        throw;
      },
      util::IllegalArgumentError);
  EXPECT_EQ(builder.build(), cleared);  // refusals leave the builder unchanged

  const auto map = mapOf({module("10.1.2.3", 16665, 5)});
  // 0 is the smallest start time accepted, since -1 stands for "not set". The offset may be
  // negative, which is why its presence is a flag of its own and not a special value.
  builder.setAddressMap(map).setStartTime(0).setAbsoluteTimeOffset(-7);
  const auto header = builder.build();
  EXPECT_EQ(header.getAddressMap(), map);
  EXPECT_EQ(header.getStartTime(), 0);
  EXPECT_TRUE(header.hasAbsoluteTimeOffset());
  EXPECT_EQ(header.toString(),
            "{addressMap: {addresses: [/10.1.2.3:16665;5]}, startTime: 0, absoluteTimeOffset: -7, "
            "hasAbsoluteTimeOffset: true}");
  EXPECT_EQ(header, header.toBuilder().build());
  EXPECT_EQ(header.hashCode(), header.toBuilder().build().hashCode());
  // The same addresses in another map object make another header.
  EXPECT_FALSE(header == builder.setAddressMap(mapOf({module("10.1.2.3", 16665, 5)})).build());
  // The unset start time has to survive the round trip through toBuilder, although setStartTime
  // itself would refuse -1.
  EXPECT_EQ(cleared.toBuilder().build().getStartTime(), -1);
}

TEST(VaxoLogUtilsTest, SerializedSizes) {
  const auto three = mapOf({module("10.0.0.1", 1, 0), module("10.0.0.2", 1, 0), module("10.0.0.3", 1, 0)});
  // A map record takes 4 bytes of magic, 4 that end in the count, and 8 per address: 8 + 3 * 8 =
  // 32. The start time adds a magic and 8 bytes, 12 in all, which gives 44.
  EXPECT_EQ(VaxoLogUtils::getSerializedSize(LogHeader::newBuilder().setAddressMap(three).setStartTime(5).build()), 44);
  // One address makes a 16-byte map record; start time and offset add 12 each, so 40.
  EXPECT_EQ(VaxoLogUtils::getSerializedSize(LogHeader::newBuilder()
                                                .setAddressMap(mapOf({module("10.0.0.1", 1, 0)}))
                                                .setStartTime(5)
                                                .setAbsoluteTimeOffset(1)
                                                .build()),
            40);
  // Fields that are not set take no record, so a default header has size 0.
  EXPECT_EQ(VaxoLogUtils::getSerializedSize(LogHeader::newBuilder().build()), 0);
}

TEST(VaxoLogUtilsTest, EncodesTheFormatExamples) {
  RecordBuffer header(16);
  VaxoLogUtils::writeAddressMap(*mapOf({module("10.1.2.3", 16665, 5)}), header);
  // After the magic come two zero bytes and the count 1. The address is one big-endian long: sub
  // 5, port 0x4119 (16665), then the four IP bytes.
  EXPECT_EQ(toHex(header.written()), "73 B1 00 02 00 00 00 01 00 05 41 19 0A 01 02 03");

  // Exactly 24 bytes of record header and 2 of payload, so one byte too many would overflow the
  // buffer.
  RecordBuffer entry(26);
  const std::byte payload[] = {std::byte{0xAB}, std::byte{0xCD}};
  VaxoLogUtils::writeEntry(kFeedbackMagic, 1000000, static_cast<std::int64_t>(module("10.1.2.3", 16665, 0).toLong()),
                           payload, 2, entry);
  // The order on disk is magic, source, length, timestamp, payload, which differs from the
  // argument order of writeEntry. The timestamp 1000000 appears as 0F 42 40.
  EXPECT_EQ(toHex(entry.written()),
            "73 B1 00 01 00 00 41 19 0A 01 02 03 00 00 00 02 00 00 00 00 00 0F 42 40 AB CD");
}

// One buffer is shared by the refusals, apart from the byte order check, and must still be at
// position 0 at the end. That holds only if everything is checked before the first byte is put.
TEST(VaxoLogUtilsTest, WriterRefusalsPutNothing) {
  LogEntry entry;
  RecordBuffer buffer(100);
  entry.magic = kAddressMapMagic;
  EXPECT_THROW(VaxoLogUtils::writeEntry(entry, buffer), AssertionError);
  entry.magic = kInfoMagic;
  entry.length = 1501;
  EXPECT_THROW(VaxoLogUtils::writeEntry(entry, buffer), util::IndexOutOfBoundsError);
  entry.length = -1;
  EXPECT_THROW(VaxoLogUtils::writeEntry(entry, buffer), util::IndexOutOfBoundsError);
  // 77 bytes fit the entry's payload, but with the 24-byte record header they need 101 of the
  // buffer's 100.
  entry.length = 77;
  EXPECT_THROW(VaxoLogUtils::writeEntry(entry, buffer), BufferOverflowError);
  RecordBuffer little(100, std::endian::little);
  entry.length = 1;
  try {
    VaxoLogUtils::writeEntry(entry, little);
    ADD_FAILURE();
  } catch (const util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "expected big endian buffer");
  }
  try {
    VaxoLogUtils::writeAddressMap(AddressMap(), buffer);
    ADD_FAILURE();
  } catch (const util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "can't write empty header map");
  }
  EXPECT_EQ(buffer.position(), 0);
}

TEST(VaxoLogUtilsTest, ReadsHeaderRecordsInAnyOrderLaterWins) {
  // start time 1, address map, start time 2, offset -1, then an entry magic.
  Channel in(
      "73b10003 0000000000000001"
      "73b10002 0000 0001 00054119 0a010203"
      "73b10003 0000000000000002"
      "73b10004 ffffffffffffffff"
      "73b10001");
  LogHeader::Builder builder = LogHeader::newBuilder();
  // Reading stops at the first magic that is no header record and returns it. That magic has been
  // consumed from the channel, so the caller must pass it on to readEntry, which expects its input
  // to start after the magic.
  EXPECT_EQ(VaxoLogUtils::readFileHeader(*in, builder), kFeedbackMagic);
  const auto header = builder.build();
  EXPECT_EQ(header.getStartTime(), 2);
  EXPECT_EQ(header.getAbsoluteTimeOffset(), -1);
  EXPECT_EQ(header.getAddressMap()->toString(), "{addresses: [/10.1.2.3:16665;5]}");
}

TEST(VaxoLogUtilsTest, ReadEntryChecksInOrder) {
  LogEntry entry;
  {
    Channel in("73b10001");
    try {
      VaxoLogUtils::readEntry(NO_MAGIC, *in, entry);
      ADD_FAILURE();
    } catch (const util::IllegalStateError& e) {
      EXPECT_STREQ(e.what(), "Unknown entry format");
    }
    // An unknown magic is refused before the entry is touched, so its magic is still 0.
    EXPECT_EQ(entry.magic, 0);
  }
  // After the magic an entry has 20 bytes of fixed fields: source 8, length 4, timestamp 8. The
  // first case supplies 10 of them, the second 2 of 3 payload bytes. 0x5dd is 1501 with all its
  // bytes present, so the limit that refuses it is the entry's 1500-byte payload. 0x8001 is 32769,
  // one above the channel's buffer, and is refused for its size although the payload is absent
  // too.
  const struct {
    const char* name;
    std::string bytes;  // after the magic
    const char* message;
  } cases[] = {
      {"header cut", "0000000000000001 0000", "Unexpected end of file (partial entry header)."},
      {"payload cut", "0000000000000001 00000003 0000000000000009 aabb", "Unexpected end of file (partial entry payload)."},
      {"1501", "0000000000000001 000005dd 0000000000000009" + std::string(1501 * 2, '0'),
       "Buffer is not large enough for 1501 bytes"},
      {"above buffer", "0000000000000001 00008001 0000000000000009", "Buffer capacity is not large enough for 32769 bytes"},
      {"negative", "0000000000000001 ffffffff 0000000000000009 00", ""},
  };
  for (const auto& c : cases) {
    Channel in(c.bytes);
    try {
      VaxoLogUtils::readEntry(kInfoMagic, *in, entry);
      ADD_FAILURE() << c.name;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
    // The magic is stored before the other fields are read: in the first case it changes from 0
    // although the record header is cut. A failed read can therefore leave the entry partly
    // changed.
    EXPECT_EQ(entry.magic, kInfoMagic) << c.name;
  }
  Channel in("0000000000000005 00000000 0000000000000007");  // an empty payload as the last record
  // With length 0 the file ends right behind the fixed fields, and that must not count as a cut
  // payload.
  VaxoLogUtils::readEntry(kUserStateMagic, *in, entry);
  EXPECT_EQ(entry.source, 5);
  EXPECT_EQ(entry.length, 0);
  EXPECT_EQ(entry.timestamp, 7);
}

}  // namespace
}  // namespace vaxo::core::io::binary::vaxolog
