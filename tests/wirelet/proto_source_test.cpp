/*
 * Pins how ProtoSource decodes wire-format input: the value and position after a successful read,
 * and the exact message after a failed one. Input is either literal bytes or a stream written by
 * libprotobuf, and a test often points one source at several inputs in turn with setInput. Later
 * tests turn to limits, look-ahead counts, group skipping and false length claims, where the
 * capacity of the receiving container shows whether anything was allocated.
 */
#include "wirelet/proto_source.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "byte_builders.hpp"
#include "util/errors.hpp"
#include "wirelet/repeated_object.hpp"

namespace vaxo::wirelet {
namespace {

namespace gpb = google::protobuf;
using gpb::internal::WireFormatLite;
using vaxo::testing::bytes;

// These texts are compared in full, so their wording and even their double spaces are part of what
// the tests hold fixed.
constexpr const char* kTruncated =
    "While parsing a protocol message, the input ended unexpectedly in the middle of a field.  This could mean either "
    "than the input has been truncated or that an embedded message misreported its own length.";
constexpr const char* kNegativeSize =
    "ProtoSource encountered an embedded string or message which claimed to have negative size.";
constexpr const char* kMalformed = "ProtoSource encountered a malformed varint.";
constexpr const char* kInvalidTag = "Protocol message contained an invalid tag (zero).";
constexpr const char* kInvalidEndTag = "Protocol message end-group tag did not match expected tag.";
constexpr const char* kInvalidWireType = "Protocol message tag had invalid wire type.";
constexpr const char* kRecursion =
    "Protocol message had too many levels of nesting.  May be malicious.  Use ProtoSink.setRecursionLimit() to "
    "increase the depth limit.";

// Turns a failure into its message. Only InvalidProtocolBufferException is caught, so another
// exception type escapes and fails the test, and a call that succeeds yields a marker equal to
// none of the messages above.
template <class Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const InvalidProtocolBufferException& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(ProtoSourceTest, VarintEdgeCases) {
  // One input with the two results expected from it: the 64-bit reading and the 32-bit reading.
  struct Case {
    std::vector<std::byte> input;
    std::int64_t as64;
    std::int32_t as32;
  };
  // The 32-bit reading keeps the low 32 bits. Five bytes ending in 0x7F carry 35 set bits, which
  // is 0x7FFFFFFFF as 64 bits and -1 as 32.
  const Case cases[] = {
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), -1, -1},
      // Of the tenth byte only the continuation bit counts.
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), -1, -1},
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), -1, -1},
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), 0x7FFFFFFFFLL, -1},
      {bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), -2, -2},
      {bytes({0x80, 0x01}), 128, 128},
  };
  for (const Case& c : cases) {
    ProtoSource source(c.input);
    EXPECT_EQ(source.readRawVarint64(), c.as64);
    EXPECT_TRUE(source.isAtEnd());
    // Setting the same input again goes back to its start for the second reading.
    source.setInput(c.input);
    EXPECT_EQ(source.readRawVarint32(), c.as32);
  }
  const auto eleven = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
  ProtoSource source(eleven);
  // Ten bytes with the continuation bit set are malformed, even though more input follows.
  EXPECT_EQ(errorOf([&] { source.readRawVarint64(); }), kMalformed);
  EXPECT_EQ(source.getPosition(), 10);  // the eleventh byte is never read
  const auto cut = bytes({0xFF, 0xFF});
  source.setInput(cut);
  // Here the input ends while the continuation bit still promises a byte, so the error is
  // truncation instead.
  EXPECT_EQ(errorOf([&] { source.readRawVarint32(); }), kTruncated);

  const auto zigzag = bytes({0, 1, 2, 3});
  source.setInput(zigzag);
  // ZigZag decoding: an even code n gives n / 2 and an odd one gives -(n + 1) / 2, so 3 becomes
  // -2.
  for (std::int64_t expected : {0, -1, 1, -2}) EXPECT_EQ(source.readSInt64(), expected);
  const auto allOnes = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  source.setInput(allOnes);
  // All 64 bits set is the largest ZigZag code, and it stands for the smallest int64.
  EXPECT_EQ(source.readSInt64(), std::numeric_limits<std::int64_t>::min());
  const auto twoByteTrue = bytes({0x80, 0x01});
  source.setInput(twoByteTrue);
  // These two bytes encode 128. The value is nonzero although its low seven bits are all zero, so
  // a bool has to be judged on the whole varint.
  EXPECT_TRUE(source.readBool());
}

// Values written by libprotobuf, read back by ours, for every varint length.
TEST(ProtoSourceTest, ReadsWhatCodedOutputStreamWrites) {
  std::mt19937_64 random(11);
  std::vector<std::uint64_t> values = {0};
  for (int bits = 1; bits <= 64; ++bits) {
    const std::uint64_t top = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    values.push_back(top);
    // The top bit is forced on so that the value really has this many bits.
    values.push_back((random() & top) | (std::uint64_t{1} << (bits - 1)));
  }
  std::string wire;
  {
    // The scope ends before the bytes are read, because the coded stream gives back its unused
    // space only when it is destroyed.
    gpb::io::StringOutputStream stream(&wire);
    gpb::io::CodedOutputStream out(&stream);
    for (std::uint64_t v : values) {
      // No tags are written, so the reading loop has to make its calls in exactly this order and
      // with matching types.
      out.WriteVarint64(v);
      out.WriteVarint32SignExtended(static_cast<std::int32_t>(v));
      out.WriteVarint64(WireFormatLite::ZigZagEncode64(static_cast<std::int64_t>(v)));
      out.WriteLittleEndian32(static_cast<std::uint32_t>(v));
      out.WriteLittleEndian64(v);
      // The reader's expectation applies the same conversion, so rounding a large value to float
      // affects both sides equally.
      out.WriteLittleEndian32(WireFormatLite::EncodeFloat(static_cast<float>(v)));
      // The length comes from the value itself, so the reading loop can rebuild the expected text
      // without storing it.
      const std::string text(v % 200, 'q');
      out.WriteVarint32(static_cast<std::uint32_t>(text.size()));
      out.WriteString(text);
    }
  }
  ProtoSource source(std::as_bytes(std::span<const char>(wire.data(), wire.size())));
  Utf8String text;
  for (std::uint64_t v : values) {
    EXPECT_EQ(source.readUInt64(), v);
    EXPECT_EQ(source.readInt32(), static_cast<std::int32_t>(v));
    EXPECT_EQ(source.readSInt64(), static_cast<std::int64_t>(v));
    EXPECT_EQ(source.readFixed32(), static_cast<std::uint32_t>(v));
    EXPECT_EQ(source.readFixed64(), v);
    EXPECT_EQ(source.readFloat(), static_cast<float>(v));
    // The same string object is reused, so each read has to replace the previous text and not
    // append to it.
    source.readString(text);
    EXPECT_EQ(text.getString(), std::string(v % 200, 'q'));
  }
  EXPECT_TRUE(source.isAtEnd());
}

TEST(ProtoSourceTest, Tags) {
  ProtoSource source;
  // Reaching the end is not an error for readTag: it returns 0. Reading a raw byte at the same
  // place does throw.
  EXPECT_EQ(source.readTag(), 0);
  EXPECT_EQ(source.getLastTag(), 0);
  EXPECT_EQ(errorOf([&] { source.readRawByte(); }), kTruncated);
  // Both bytes have field number 0, since the number is the tag shifted right by three. 0x07 also
  // has wire type 7, but the zero field number is what gets reported.
  for (const int zeroField : {0x00, 0x07}) {
    const auto input = bytes({zeroField});
    source.setInput(input);
    EXPECT_EQ(errorOf([&] { source.readTag(); }), kInvalidTag);
  }
  const auto wireType7 = bytes({0x0F});
  source.setInput(wireType7);
  // 0x0F is field 1 with wire type 7. Reading the tag accepts it, and the error comes only when
  // the field has to be skipped.
  EXPECT_EQ(source.readTag(), 0x0F);
  EXPECT_EQ(errorOf([&] { source.skipField(0x0F); }), kInvalidWireType);
}

TEST(ProtoSourceTest, SkipTagTakesOnlyTheShortestBytesWithinTheLimit) {
  // An input, the tag looked for at its start, and whether skipTag is expected to consume it.
  struct Case {
    std::vector<unsigned> input;
    std::uint32_t tag;
    bool taken;
  };
  const Case cases[] = {
      {{0x10, 0x01}, 0x10, true},
      {{0x90, 0x00}, 0x10, false},  // the same tag, overlong: left to readTag
      {{0x18}, 0x10, false},
      {{}, 0x10, false},
      {{0xA0, 0x01}, 0xA0, true},
      {{0xA0}, 0xA0, false},  // cut off
      {{0xA0, 0x02}, 0xA0, false},
  };
  for (const Case& c : cases) {
    std::vector<std::byte> input;
    for (const unsigned b : c.input) input.push_back(static_cast<std::byte>(b));
    ProtoSource source(input);
    EXPECT_EQ(source.skipTag(c.tag), c.taken) << c.tag;
    // A refused skip leaves the position alone. A taken one moves it by the tag's shortest
    // encoding: one byte for 0x10, two for 0xA0.
    EXPECT_EQ(source.getPosition(), c.taken ? (c.tag < 0x80 ? 1 : 2) : 0) << c.tag;
  }
  // A pushed limit ends the bytes a skip may look at.
  const auto nested = bytes({0x01, 0xA0, 0x01});
  ProtoSource source(nested);
  // The limit covers 0x01 and 0xA0 but not the tag's second byte. The skip therefore fails at
  // first and succeeds from the same position once the limit is popped.
  const auto old = source.pushLimit(2);
  source.skipRawBytes(1);
  EXPECT_FALSE(source.skipTag(0xA0));
  source.popLimit(old);
  EXPECT_TRUE(source.skipTag(0xA0));
}

TEST(ProtoSourceTest, InputRegionsAndLimits) {
  std::vector<std::byte> five(5);
  ProtoSource source;
  source.setInput(five, 2, 3);
  EXPECT_EQ(source.getBytesUntilLimit(), 3);
  // The region would end at 6 in an array of 5.
  EXPECT_THROW(source.setInput(five, 3, 3), vaxo::util::IndexOutOfBoundsError);
  EXPECT_EQ(source.getBytesUntilLimit(), 3);  // unchanged
  // Huge and negative regions, most of whose sums wrap in 64 bits: each is
  // refused and the source keeps its window.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::pair<std::int64_t, std::int64_t> kBadRegions[] = {
      {4, kMax - 1}, {1, kMax},  {5, kMax},    {kMax, kMax}, {kMax, 0},  {6, 0}, {0, 6},
      {-1, 1},       {kMin, 5},  {2, -1},      {2, kMin},    {kMin, kMin}, {-1, kMax}, {kMax, -1},
  };
  for (const auto& [offset, length] : kBadRegions) {
    EXPECT_THROW(source.setInput(five, offset, length), vaxo::util::IndexOutOfBoundsError) << offset << ", " << length;
    EXPECT_EQ(source.getBytesUntilLimit(), 3);
  }
  source.setInput(five, 5, 0);
  EXPECT_EQ(source.getBytesUntilLimit(), 0);

  std::vector<std::byte> hundred(100);
  source.setInput(hundred);
  // pushLimit returns the enclosing limit, which has to be handed back to popLimit when the nested
  // part is done.
  const ProtoSource::Limit old = source.pushLimit(10);
  EXPECT_EQ(source.getBytesUntilLimit(), 10);
  // A nested limit may not reach past the enclosing one: only 10 bytes are left and 11 are asked
  // for.
  EXPECT_EQ(errorOf([&] { source.pushLimit(11); }), kTruncated);
  EXPECT_EQ(errorOf([&] { source.pushLimit(-1); }), kNegativeSize);
  source.skipRawBytes(8);
  // Two bytes remain before the limit, so a demand for four fails.
  EXPECT_EQ(errorOf([&] { source.requireRemaining(4); }), kTruncated);
  EXPECT_EQ(source.getPosition(), 10);  // moved to the pushed limit
  EXPECT_EQ(errorOf([&] { source.readRawByte(); }), kTruncated);
  EXPECT_EQ(source.getPosition(), 10);
  source.popLimit(old);
  // The outer limit of 100 applies again, and the position is still 10.
  EXPECT_EQ(source.getBytesUntilLimit(), 90);
  // 101 lies beyond even the whole 100-byte input, so it is no place to rewind to.
  EXPECT_THROW(source.rewindTo(101), vaxo::util::IllegalArgumentError);
  source.rewindTo(0);
  EXPECT_EQ(source.getBytesUntilLimit(), 100);

  const auto minusTwo = bytes({0xFE, 0xFF});
  source.setInput(minusTwo);
  // The little-endian bytes form 0xFFFE, and the result is sign-extended from 16 bits.
  EXPECT_EQ(source.readRawLittleEndian16(), -2);
}

TEST(ProtoSourceTest, LookAheadCounts) {
  // 150 has its high bit set, so it joins the following 1 in a single varint. Four bytes therefore
  // hold three values.
  const auto varints = bytes({1, 150, 1, 127});
  ProtoSource source(varints);
  EXPECT_EQ(source.getRemainingVarintCount(), 3);
  EXPECT_EQ(source.getPosition(), 0);
  // Ends in the middle of the second varint, which counting has to notice just as reading does.
  source.setInput(std::span(varints).first(2));
  EXPECT_EQ(errorOf([&] { source.getRemainingVarintCount(); }), kTruncated);
  const auto tenContinuations = bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00});
  source.setInput(tenContinuations);
  EXPECT_EQ(errorOf([&] { source.getRemainingVarintCount(); }), kMalformed);

  // Field 1 fixed32 three times, then field 2.
  const auto run = bytes({1, 2, 3, 4, 13, 1, 2, 3, 4, 13, 1, 2, 3, 4, 16, 0});
  source.setInput(run);
  // The input begins after the first tag, as it does for a caller who has just read it. Three
  // values are counted because tag 13 repeats twice before 16 ends the run.
  EXPECT_EQ(source.getRemainingRepeatedFieldCount(13), 3);
  EXPECT_EQ(source.getPosition(), 0);
  // Counting restores the position but not the last tag, which is now the one that ended the run.
  EXPECT_EQ(source.getLastTag(), 16);
  source.setInput(std::span(run).first(14));
  EXPECT_EQ(source.getRemainingRepeatedFieldCount(13), 3);
  // The 14 bytes stop right after the third value, so the end of input closes the run and the last
  // tag is 0.
  EXPECT_EQ(source.getLastTag(), 0);
}

TEST(ProtoSourceTest, RepeatedRunsGrowOnce) {
  const auto input = bytes({0x08, 1, 0x08, 2, 0x08, 3, 0x10, 5});
  ProtoSource source(input);
  RepeatedInt values;
  ASSERT_EQ(source.readTag(), 8);
  // The return value is the tag that ended the run, already consumed, so the caller goes on with
  // it instead of calling readTag again.
  EXPECT_EQ(source.readRepeatedInt32(values, 8), 0x10);
  EXPECT_EQ(values.length(), 3);
  // The run was counted before storage was taken. Adding the values one by one to an empty
  // container would have led to a capacity of 10.
  EXPECT_EQ(values.capacity(), 3);
  EXPECT_EQ(values.get(2), 3);
  source.setInput(std::span(input).first(6));
  ASSERT_EQ(source.readTag(), 8);
  // The end of input ends the run with 0, and the three values are appended to those already
  // there.
  EXPECT_EQ(source.readRepeatedInt32(values, 8), 0);
  EXPECT_EQ(values.length(), 6);

  RepeatedInt fixeds;
  const auto packed0 = bytes({0});
  source.setInput(packed0);
  source.readPackedFixed32(fixeds);
  EXPECT_EQ(fixeds.length(), 0);
  const auto packed8 = bytes({8, 1, 0, 0, 0, 2, 0, 0, 0});
  source.setInput(packed8);
  source.readPackedFixed32(fixeds);
  EXPECT_EQ(fixeds.length(), 2);
  EXPECT_EQ(fixeds.get(1), 2);
}

TEST(ProtoSourceTest, SkipsGroupsByTheirEndTag) {
  // Field 1 opens a group holding a varint and a one-byte string, and 0x0C closes it. The final
  // 0x7F lies outside, so the position must stop at 7.
  const auto group = bytes({0x0B, 0x08, 0x01, 0x12, 0x01, 0x41, 0x0C, 0x7F});
  ProtoSource source(group);
  ASSERT_EQ(source.readTag(), 0x0B);
  EXPECT_TRUE(source.skipField(0x0B));
  EXPECT_EQ(source.getPosition(), 7);
  // 0x14 ends a group of field 2, while the open group is field 1.
  const auto wrongEnd = bytes({0x0B, 0x08, 0x01, 0x14});
  source.setInput(wrongEnd);
  ASSERT_EQ(source.readTag(), 0x0B);
  EXPECT_EQ(errorOf([&] { source.skipField(0x0B); }), kInvalidEndTag);
  const auto endTag = bytes({0x0C});
  source.setInput(endTag);
  // An end-group tag is no field to skip: the call returns false and consumes nothing, which lets
  // an enclosing loop stop there.
  EXPECT_FALSE(source.skipField(0x0C));
  EXPECT_EQ(source.getPosition(), 0);
  source.setInput({});
  source.skipMessage();
  EXPECT_EQ(source.getLastTag(), 0);
}

// Hostile inputs must end in a clear error: no crash, no deep recursion, no huge allocation.
TEST(ProtoSourceTest, HostileInputs) {
  // 100000 nested group starts: refused at the 65th level instead of exhausting the stack.
  std::vector<std::byte> groups(100000, std::byte{0x0B});
  ProtoSource source(groups);
  ASSERT_EQ(source.readTag(), 0x0B);
  // None of these groups is ever closed, yet the error is about depth and not truncation, so the
  // depth check comes first.
  EXPECT_EQ(errorOf([&] { source.skipField(0x0B); }), kRecursion);
  // 64 nested groups properly closed are fine.
  std::vector<std::byte> nested(64, std::byte{0x0B});
  nested.insert(nested.end(), 64, std::byte{0x0C});
  source.setInput(nested);
  ASSERT_EQ(source.readTag(), 0x0B);
  EXPECT_TRUE(source.skipField(0x0B));
  EXPECT_TRUE(source.isAtEnd());
  // The depth is back to 0 after the skip, so the next message starts with the full allowance.
  EXPECT_EQ(source.getRecursionDepth(), 0);
  // A 65th pair, just as properly closed, is refused for its depth alone.
  nested.insert(nested.begin(), std::byte{0x0B});
  nested.push_back(std::byte{0x0C});
  source.setInput(nested);
  ASSERT_EQ(source.readTag(), 0x0B);
  EXPECT_EQ(errorOf([&] { source.skipField(0x0B); }), kRecursion);

  // A 6-byte datagram claiming a 2 GiB string or bytes value allocates nothing.
  const auto huge = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x41});
  Utf8String text;
  source.setInput(huge);
  EXPECT_EQ(errorOf([&] { source.readString(text); }), kTruncated);
  // Capacity 0 shows that the claimed length was checked against the input before any storage was
  // taken.
  EXPECT_EQ(text.capacity(), 0);
  RepeatedByte blob;
  source.setInput(huge);
  EXPECT_EQ(errorOf([&] { source.readBytes(blob); }), kTruncated);
  EXPECT_EQ(blob.capacity(), 0);
  // These bytes encode 0xFFFFFFFF, which as an int32 length is -1, so the error is a negative size
  // and not truncation.
  const auto negative = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  source.setInput(negative);
  EXPECT_EQ(errorOf([&] { source.readString(text); }), kNegativeSize);
  EXPECT_EQ(text.capacity(), 0);
  source.setInput(negative);
  // 0x0A is field 1 with a length-delimited value, and skipping it applies the same length check
  // as reading it.
  EXPECT_EQ(errorOf([&] { source.skipField(0x0A); }), kNegativeSize);

  // A packed fixed-width body that is not whole elements fails before the container grows.
  RepeatedInt fixeds;
  // All six bytes are present, so it is the half element left over after the first four that makes
  // this fail.
  const auto six = bytes({6, 1, 2, 3, 4, 5, 6});
  source.setInput(six);
  EXPECT_EQ(errorOf([&] { source.readPackedFixed32(fixeds); }), kTruncated);
  EXPECT_EQ(fixeds.length(), 0);
  EXPECT_EQ(fixeds.capacity(), 0);
  RepeatedFloat floats;
  // The length claims 268435455 bytes while four follow.
  const auto longBody = bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0});
  source.setInput(longBody);
  EXPECT_EQ(errorOf([&] { source.readPackedFloat(floats); }), kTruncated);
  EXPECT_EQ(floats.capacity(), 0);
}

}  // namespace
}  // namespace vaxo::wirelet
