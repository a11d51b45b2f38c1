/*
 * Checks the bytes ProtoSink produces, first against hand-written fixtures and then against
 * libprotobuf's CodedOutputStream. The encoding tests run one value through a pair of helpers that
 * each return a plain byte vector, so a comparison covers the whole encoding, length included. The
 * remaining tests mostly drive a sink over small arrays to pin where writing stops, what the
 * exceptions report and which state survives a refused call.
 */
#include "wirelet/proto_sink.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "byte_builders.hpp"
#include "util/errors.hpp"

namespace vaxo::wirelet {
namespace {

namespace gpb = google::protobuf;
using gpb::internal::WireFormatLite;
using vaxo::testing::bytes;
using vaxo::testing::bytesOf;

// Writes with ours into a fresh 64-byte region and returns what was written.
template <class Write>
std::vector<std::byte> ours(Write write) {
  // Whatever is written through this helper must encode to at most 64 bytes. The 300-character
  // text further down needs 302 with its prefix, so that test brings its own buffer.
  std::vector<std::byte> buffer(64);
  ProtoSink sink(buffer);
  write(sink);
  // Returns a copy, because the buffer ends with this call.
  return {sink.written().begin(), sink.written().end()};
}

// Writes with libprotobuf's CodedOutputStream.
template <class Write>
std::vector<std::byte> theirs(Write write) {
  std::string out;
  {
    // The inner scope matters: CodedOutputStream hands its unused buffer space back when it is
    // destroyed. Reading the string before that could show bytes that were never written.
    gpb::io::StringOutputStream stream(&out);
    gpb::io::CodedOutputStream coded(&stream);
    write(coded);
  }
  return bytesOf(out);
}

struct VarintCase {
  std::uint64_t value;
  std::vector<std::byte> expected;
};

TEST(ProtoSinkTest, VarintFixtures) {
  // The values sit on both sides of the points where seven more bits are needed. For example, 300
  // is 2 * 128 + 44: the low group 0x2C gets the continuation bit and becomes 0xAC, then 0x02
  // follows.
  const VarintCase cases[] = {
      {0, bytes({0x00})},
      {127, bytes({0x7F})},
      {128, bytes({0x80, 0x01})},
      {300, bytes({0xAC, 0x02})},
      {16383, bytes({0xFF, 0x7F})},
      {16384, bytes({0x80, 0x80, 0x01})},
      {0xFFFFFFFFu, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
  };
  for (const VarintCase& c : cases) {
    EXPECT_EQ(ours([&](ProtoSink& s) { s.writeUInt32NoTag(static_cast<std::uint32_t>(c.value)); }), c.expected)
        << c.value;
    // The size computed without writing has to agree with the bytes really written.
    EXPECT_EQ(ProtoSink::computeUInt32SizeNoTag(static_cast<std::uint32_t>(c.value)),
              static_cast<std::int32_t>(c.expected.size()));
  }
  // A negative int32 is sign-extended to 64 bits first, so it takes ten bytes like an int64: nine
  // groups of seven bits, then the last single bit.
  const auto minusOne = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  EXPECT_EQ(ours([](ProtoSink& s) { s.writeInt32NoTag(-1); }), minusOne);
  EXPECT_EQ(ours([](ProtoSink& s) { s.writeInt64NoTag(-1); }), minusOne);
  EXPECT_EQ(ours([](ProtoSink& s) { s.writeInt32NoTag(-2); }),
            bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  // ZigZag interleaves the signs, so small negatives stay short: -1 becomes 1 and 1 becomes 2.
  EXPECT_EQ(ours([](ProtoSink& s) { s.writeSInt64NoTag(-1); }), bytes({0x01}));
  EXPECT_EQ(ours([](ProtoSink& s) { s.writeSInt64NoTag(1); }), bytes({0x02}));
  // The largest int64 has 63 significant bits, exactly nine groups of seven.
  EXPECT_EQ(ours([](ProtoSink& s) { s.writeUInt64NoTag(std::numeric_limits<std::int64_t>::max()); }).size(), 9u);
  EXPECT_EQ(ProtoSink::computeInt32SizeNoTag(-5), 10);
  EXPECT_EQ(ProtoSink::computeUInt64SizeNoTag(0), 1);
  // Eight bytes carry 56 bits. This value has its 57th bit set and is the smallest that needs
  // nine.
  EXPECT_EQ(ProtoSink::computeUInt64SizeNoTag(std::uint64_t{1} << 56), 9);
  EXPECT_EQ(ours([](ProtoSink& s) { s.writeRawLittleEndian16(0x1234); }), bytes({0x34, 0x12}));
  EXPECT_EQ(ours([](ProtoSink& s) { s.writeRawLittleEndian64(1); }), bytes({1, 0, 0, 0, 0, 0, 0, 0}));
}

// Every varint length, at both ends of its range and in between, against libprotobuf.
TEST(ProtoSinkTest, MatchesCodedOutputStreamForEveryLength) {
  // The fixed seed makes a failing value come back on the next run.
  std::mt19937_64 random(7);
  std::vector<std::uint64_t> values = {0, std::numeric_limits<std::uint64_t>::max()};
  for (int bits = 1; bits <= 64; ++bits) {
    // Shifting a 64-bit value by 64 is undefined, so the full width gets its own case.
    const std::uint64_t top = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    values.push_back(top);
    values.push_back(std::uint64_t{1} << (bits - 1));
    // Setting the top bit guarantees that the random value has exactly this many bits and so the
    // intended varint length.
    values.push_back((random() & top) | (std::uint64_t{1} << (bits - 1)));
  }
  for (std::uint64_t v : values) {
    // The 32-bit inputs are the low halves of the same values, so wide ones still yield useful
    // cases: all ones gives 0xFFFFFFFF here and -1 as s32.
    const auto v32 = static_cast<std::uint32_t>(v);
    const auto s32 = static_cast<std::int32_t>(v32);
    const auto s64 = static_cast<std::int64_t>(v);
    EXPECT_EQ(ours([&](ProtoSink& s) { s.writeUInt64NoTag(v); }), theirs([&](auto& c) { c.WriteVarint64(v); }));
    EXPECT_EQ(ours([&](ProtoSink& s) { s.writeUInt32NoTag(v32); }), theirs([&](auto& c) { c.WriteVarint32(v32); }));
    EXPECT_EQ(ours([&](ProtoSink& s) { s.writeInt32NoTag(s32); }),
              theirs([&](auto& c) { c.WriteVarint32SignExtended(s32); }));
    EXPECT_EQ(ours([&](ProtoSink& s) { s.writeSInt64NoTag(s64); }),
              theirs([&](auto& c) { c.WriteVarint64(WireFormatLite::ZigZagEncode64(s64)); }));
    EXPECT_EQ(ours([&](ProtoSink& s) { s.writeSInt32NoTag(s32); }),
              theirs([&](auto& c) { c.WriteVarint32(WireFormatLite::ZigZagEncode32(s32)); }));
    EXPECT_EQ(ours([&](ProtoSink& s) { s.writeFixed32NoTag(v32); }),
              theirs([&](auto& c) { c.WriteLittleEndian32(v32); }));
    EXPECT_EQ(ours([&](ProtoSink& s) { s.writeFixed64NoTag(v); }), theirs([&](auto& c) { c.WriteLittleEndian64(v); }));
    const double d = std::bit_cast<double>(v);
    // EncodeDouble copies the bits as they are, NaN payload included, so NaN patterns are left out
    // of this comparison. How the sink treats a float NaN is pinned in PackedBodiesAndNaN.
    if (!std::isnan(d)) {
      EXPECT_EQ(ours([&](ProtoSink& s) { s.writeDoubleNoTag(d); }),
                theirs([&](auto& c) { c.WriteLittleEndian64(WireFormatLite::EncodeDouble(d)); }));
    }
    EXPECT_EQ(ProtoSink::computeUInt64SizeNoTag(v), static_cast<std::int32_t>(gpb::io::CodedOutputStream::VarintSize64(v)));
    EXPECT_EQ(ProtoSink::computeInt32SizeNoTag(s32),
              static_cast<std::int32_t>(gpb::io::CodedOutputStream::VarintSize32SignExtended(s32)));
  }
  // 127 and 128 lie on either side of the point where the length prefix grows to two bytes.
  for (std::size_t length : {0u, 1u, 42u, 43u, 127u, 128u, 300u}) {
    const std::string text(length, 'x');
    std::vector<std::byte> buffer(400);
    ProtoSink sink(buffer);
    sink.writeStringNoTag(text);
    const auto expected = theirs([&](auto& c) {
      c.WriteVarint32(static_cast<std::uint32_t>(text.size()));
      c.WriteString(text);
    });
    EXPECT_EQ(std::vector<std::byte>(sink.written().begin(), sink.written().end()), expected) << length;
  }
}

TEST(ProtoSinkTest, FullSinkReportsPositionAndLimit) {
  ProtoSink empty;
  try {
    // A default-constructed sink has position and limit 0, so even a single byte is refused.
    empty.writeRawByte(1);
    FAIL();
  } catch (const OutOfSpaceException& e) {
    EXPECT_STREQ(e.what(), "ProtoSink was writing and ran out of space: (pos 0 limit 0).");
  }
  std::vector<std::byte> buffer(16);
  ProtoSink sink(buffer);
  for (int i = 0; i < 16; ++i) sink.writeRawByte(static_cast<std::uint8_t>(i));
  try {
    sink.writeRawByte(0);
    FAIL();
  } catch (const ProtoSink::OutOfSpaceException& e) {
    EXPECT_STREQ(e.what(), "ProtoSink was writing and ran out of space: (pos 16 limit 16).");
  }
  // The refused byte did not move the position.
  EXPECT_EQ(sink.position(), 16);
  EXPECT_NO_THROW(sink.writeRawFixed32s(nullptr, 0));  // a run of nothing needs no room

  // A varint that does not fit keeps the bytes that did.
  std::vector<std::byte> three(3);
  ProtoSink small(three);
  EXPECT_THROW(small.writeUInt32NoTag(0xFFFFFFFFu), OutOfSpaceException);
  EXPECT_EQ(small.bytesWritten(), 3);
  // A fixed-width value that does not fit writes nothing.
  small.reset();
  EXPECT_THROW(small.writeRawLittleEndian32(1), OutOfSpaceException);
  EXPECT_EQ(small.bytesWritten(), 0);
}

TEST(ProtoSinkTest, TextThatDoesNotFitWritesNothing) {
  // One byte too small on purpose: after the first raw byte nine are free, while nine characters
  // plus their length byte need ten.
  std::vector<std::byte> buffer(10);
  ProtoSink sink(buffer);
  sink.writeRawByte(0x62);
  try {
    sink.writeStringNoTag(std::string(9, 'a'));
    FAIL();
  } catch (const OutOfSpaceException& e) {
    // The reported position is the one before the length prefix, so the prefix was not left behind
    // either.
    EXPECT_EQ(e.position(), 1);
  }
  EXPECT_EQ(sink.bytesWritten(), 1);
  sink.writeStringNoTag("");
  // Empty text still writes its zero length, and it lands at index 1, right after the first raw
  // byte.
  EXPECT_EQ(sink.written()[1], std::byte{0});
  // 0xC0 never occurs in valid UTF-8, so the text is refused as an argument error, not as lack of
  // space.
  EXPECT_THROW(sink.writeStringNoTag("bad\xC0"), vaxo::util::IllegalArgumentError);
}

TEST(ProtoSinkTest, RegionsAndTheFillCheck) {
  std::vector<std::byte> twelve(12);
  ProtoSink sink;
  // Position and limit count from the start of the array, not of the region: offset 4 with length
  // 8 gives 4 and 12.
  sink.setOutput(twelve, 4, 8);
  EXPECT_EQ(sink.position(), 4);
  EXPECT_EQ(sink.limit(), 12);
  EXPECT_THROW(sink.setOutput(twelve, 5, 8), vaxo::util::IndexOutOfBoundsError);
  EXPECT_THROW(sink.setOutput(twelve, -1, 2), vaxo::util::IndexOutOfBoundsError);
  EXPECT_EQ(sink.position(), 4);  // unchanged by the failed calls
  // Six of the region's eight bytes are filled, which leaves the 2 named in the message.
  for (int i = 0; i < 6; ++i) sink.writeRawByte(0);
  try {
    sink.checkNoSpaceLeft();
    FAIL();
  } catch (const vaxo::util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Did not write as much data as expected. Remaining bytes: 2");
  }
  sink.clear();
  EXPECT_EQ(sink.spaceLeft(), 0);
}

// Regions whose end lies past the array, most of them so far that
// offset + length wraps in 64 bits: each is refused and leaves the sink on
// its previous region, so a write afterwards still stays inside it.
struct BadRegion {
  std::int64_t offset;
  std::int64_t length;
};
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// With {4, kMax} a wrapped sum is negative and would pass a plain comparison with 12. {5, 8}, {13,
// 0} and {12, 1} miss by just one without wrapping.
constexpr BadRegion kBadRegions[] = {
    {4, kMax - 1}, {4, kMax},     {12, kMax},   {1, kMax},    {kMax, kMax}, {kMax, 1},
    {kMax, 0},     {13, 0},       {0, 13},      {5, 8},       {-1, 2},      {kMin, 4},
    {4, -1},       {4, kMin},     {kMin, kMin}, {-1, kMax},   {kMax, -1},   {12, 1},
};

TEST(ProtoSinkTest, RegionsPastTheArrayAreRefused) {
  std::vector<std::byte> twelve(12);
  ProtoSink sink;
  // A valid region comes first, so that each refusal below can be seen to leave position 2 and
  // limit 5 alone.
  sink.setOutput(twelve, 2, 3);
  for (const BadRegion& r : kBadRegions) {
    EXPECT_THROW(sink.setOutput(twelve, r.offset, r.length), vaxo::util::IndexOutOfBoundsError)
        << r.offset << ", " << r.length;
    EXPECT_EQ(sink.position(), 2);
    EXPECT_EQ(sink.limit(), 5);
  }
  // A 16-byte write gets no room in the 3 bytes left of the old region.
  const std::vector<std::byte> sixteen(16, std::byte{0xAB});
  EXPECT_THROW(sink.writeRawBytes(sixteen), ProtoSink::OutOfSpaceException);
  // The array started zeroed, so one 0xAB anywhere would reveal a partial or stray write.
  EXPECT_EQ(std::count(twelve.begin(), twelve.end(), std::byte{0xAB}), 0);
  // The edges that do fit are still taken.
  sink.setOutput(twelve, 12, 0);
  // The offset may equal the array size as long as the length is zero.
  EXPECT_EQ(sink.spaceLeft(), 0);
  sink.setOutput(twelve, 0, 12);
  EXPECT_EQ(sink.spaceLeft(), 12);
}

TEST(ProtoSinkTest, PackedBodiesAndNaN) {
  RepeatedInt fixeds;
  fixeds.add(1);
  fixeds.add(2);
  fixeds.add(-1);
  const auto packed = ours([&](ProtoSink& s) { s.writePackedFixed32NoTag(fixeds); });
  // One length byte plus three elements of four bytes. The length byte is 12, and index 9 is the
  // first byte of the third element, -1.
  ASSERT_EQ(packed.size(), 13u);
  EXPECT_EQ(packed[0], std::byte{0x0C});
  EXPECT_EQ(packed[9], std::byte{0xFF});
  EXPECT_EQ(ours([](ProtoSink& s) { s.writePackedInt64NoTag(RepeatedLong()); }), bytes({0x00}));

  const float payloadNaN = std::bit_cast<float>(0x7FA00001u);
  // A single float NaN is written as 0x7FC00000 whatever its payload, whereas the packed form
  // below keeps the original bits 0x7FA00001.
  EXPECT_EQ(ours([&](ProtoSink& s) { s.writeFloatNoTag(payloadNaN); }), bytes({0x00, 0x00, 0xC0, 0x7F}));
  RepeatedFloat floats;
  floats.add(payloadNaN);
  EXPECT_EQ(ours([&](ProtoSink& s) { s.writePackedFloatNoTag(floats); }), bytes({0x04, 0x01, 0x00, 0xA0, 0x7F}));

  RepeatedLong longs;
  longs.add(-1);
  longs.add(300);
  // The body length is 12: ten bytes for -1 and two for 300.
  const auto expected = theirs([](auto& c) {
    c.WriteVarint32(12);
    c.WriteVarint64(~std::uint64_t{0});
    c.WriteVarint64(300);
  });
  EXPECT_EQ(ours([&](ProtoSink& s) { s.writePackedInt64NoTag(longs); }), expected);
}

}  // namespace
}  // namespace vaxo::wirelet
