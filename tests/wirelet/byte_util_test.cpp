/*
 * Checks reading and writing of little-endian numbers in byte spans, where offsets are checked,
 * and of whole runs through raw pointers. Expected bytes are spelled out, so the results do not
 * depend on the byte order of the host. Single floating-point writes and runs are told apart by
 * what they do to a NaN.
 */
#include "byte_builders.hpp"
#include "wirelet/byte_util.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace vaxo::wirelet {
namespace {

using vaxo::util::IndexOutOfBoundsError;
using vaxo::testing::byteArray;

TEST(ByteUtilTest, ReadsLittleEndianWhateverTheHost) {
  const auto b = byteArray({0x34, 0x12, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80});
  EXPECT_EQ(ByteUtil::readLittleEndian16(b, 0), 0x1234);
  EXPECT_EQ(ByteUtil::readLittleEndian16(b, 2), -1);
  EXPECT_EQ(ByteUtil::readLittleEndian32(b, 4), 0x11223344);
  // The lowest byte is 01 and the highest 80, which makes 0x8000000000000001, the smallest value
  // plus one.
  EXPECT_EQ(ByteUtil::readLittleEndian64(b, 8), std::numeric_limits<std::int64_t>::min() + 1);
}

TEST(ByteUtilTest, WritesLittleEndian) {
  std::array<std::byte, 8> b{};
  ByteUtil::writeLittleEndian32(b, 0, 0x11223344u);
  EXPECT_EQ(b[0], std::byte{0x44});
  EXPECT_EQ(b[3], std::byte{0x11});
  ByteUtil::writeLittleEndian64(b, 0, 1);
  EXPECT_EQ(b, byteArray({1, 0, 0, 0, 0, 0, 0, 0}));
  ByteUtil::writeLittleEndian16(b, 6, 0x1234);
  EXPECT_EQ(b[6], std::byte{0x34});
  EXPECT_EQ(b[7], std::byte{0x12});
}

TEST(ByteUtilTest, RejectsRangesOutsideTheSpanBeforeTouchingAByte) {
  std::array<std::byte, 5> b{};
  // Four bytes from offset 2 would end at 6 in a span of 5. The next line shows that not even the
  // three that fit were written.
  EXPECT_THROW(ByteUtil::writeLittleEndian32(b, 2, 0xFFFFFFFFu), IndexOutOfBoundsError);
  EXPECT_EQ(b, (std::array<std::byte, 5>{}));
  EXPECT_THROW(ByteUtil::readLittleEndian32(b, 2), IndexOutOfBoundsError);
  // The largest offset plus 2 wraps around to 1, so a check that simply added the two would let
  // this through.
  EXPECT_THROW(ByteUtil::readLittleEndian16(b, std::numeric_limits<std::size_t>::max()), IndexOutOfBoundsError);
  EXPECT_NO_THROW(ByteUtil::readLittleEndian32(b, 1));
}

TEST(ByteUtilTest, SingleFloatWritesCanonicaliseNaNWhileRunsKeepThePayload) {
  // A NaN with its quiet bit clear and a payload of 1. A single write turns it into 0x7FC00000,
  // and the double below loses its sign as well.
  const float payloadNaN = std::bit_cast<float>(0x7FA00001u);
  std::array<std::byte, 4> single{};
  ByteUtil::writeFloat(single, 0, payloadNaN);
  EXPECT_EQ(single, byteArray({0x00, 0x00, 0xC0, 0x7F}));
  std::array<std::byte, 8> dsingle{};
  ByteUtil::writeDouble(dsingle, 0, std::bit_cast<double>(0xFFF0000000000001ull));
  EXPECT_EQ(dsingle, byteArray({0, 0, 0, 0, 0, 0, 0xF8, 0x7F}));

  std::array<std::byte, 4> run{};
  ByteUtil::writeUnsafeFloats(run.data(), &payloadNaN, 1);
  EXPECT_EQ(run, byteArray({0x01, 0x00, 0xA0, 0x7F}));
  float back = 0;
  ByteUtil::readUnsafeFloats(run.data(), &back, 1);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back), 0x7FA00001u);
  // A single read keeps the payload: NaNs are made canonical on writing, not on reading.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(ByteUtil::readFloat(run, 0)), 0x7FA00001u);
}

TEST(ByteUtilTest, RunsFillFromTheGivenElementAndLeaveTheRest) {
  std::vector<std::byte> wire(8);
  const float values[] = {1.5f, -2.0f};
  ByteUtil::writeUnsafeFloats(wire.data(), values, 2);
  float into[5] = {7, 8, 9, 0, 0};
  ByteUtil::readUnsafeFloats(wire.data(), into + 3, 2);
  EXPECT_EQ(into[0], 7);
  EXPECT_EQ(into[2], 9);
  EXPECT_EQ(into[3], 1.5f);
  EXPECT_EQ(into[4], -2.0f);
  ByteUtil::readUnsafeFloats(nullptr, into, 0);  // a run of length 0 touches nothing

  const std::int64_t longs[] = {-1, 0x0102030405060708};
  std::vector<std::byte> wide(16);
  ByteUtil::writeUnsafeLittleEndian64s(wide.data(), longs, 2);
  // The second number starts at byte 8, lowest byte first.
  EXPECT_EQ(wide[8], std::byte{0x08});
  EXPECT_EQ(ByteUtil::readLittleEndian64(wide, 0), -1);
}

}  // namespace
}  // namespace vaxo::wirelet
