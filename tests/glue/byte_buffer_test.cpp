/*
 * Moves the cursor of a buffer wrapped around a 16-byte array and checks position, limit and
 * capacity after each move, after refused moves, and in slices and copies. The array is declared
 * before its buffers because they hold only a pointer to it. Chained calls work because position
 * and limit return the buffer itself.
 */
#include "glue/byte_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>

#include "util/errors.hpp"

namespace vaxo::glue {
namespace {

using vaxo::util::IllegalArgumentError;

TEST(ByteBufferTest, WrapViewsTheCallersBytes) {
  std::array<std::byte, 16> bytes{};
  ByteBuffer buffer = ByteBuffer::wrap(bytes);
  EXPECT_EQ(buffer.data(), bytes.data());
  EXPECT_EQ(buffer.position(), 0);
  EXPECT_EQ(buffer.limit(), 16);
  EXPECT_EQ(buffer.capacity(), 16);
  EXPECT_FALSE(buffer.isDirect());
  EXPECT_EQ(buffer.owner(), nullptr);
  EXPECT_EQ(buffer.position(4).toString(), "HeapByteBuffer[pos=4 lim=16 cap=16]");
}

TEST(ByteBufferTest, LimitAndPositionKeepTheirOrder) {
  std::array<std::byte, 16> bytes{};
  ByteBuffer buffer = ByteBuffer::wrap(bytes);
  buffer.position(12).limit(8);
  EXPECT_EQ(buffer.position(), 8);  // pulled back to the new limit
  EXPECT_EQ(buffer.remaining(), 0);
  // Flip turns the position into the new limit and then starts at 0, so position 3 leaves bytes 0
  // to 2 to read.
  buffer.position(3).flip();
  EXPECT_EQ(buffer.position(), 0);
  EXPECT_EQ(buffer.limit(), 3);
  buffer.clear();
  EXPECT_EQ(buffer.limit(), 16);
}

TEST(ByteBufferTest, RefusesACursorOutsideItsBounds) {
  std::array<std::byte, 16> bytes{};
  const std::function<void(ByteBuffer&)> moves[] = {
      [](ByteBuffer& b) { b.position(-1); },
      [](ByteBuffer& b) { b.limit(10).position(11); },
      [](ByteBuffer& b) { b.limit(17); },
      [](ByteBuffer& b) { b.limit(-1); },
  };
  for (const auto& move : moves) {
    ByteBuffer buffer = ByteBuffer::wrap(bytes);
    buffer.position(5);
    const std::int32_t limitBefore = buffer.limit();
    EXPECT_THROW(move(buffer), IllegalArgumentError);
    EXPECT_EQ(buffer.position(), 5);
    // Not an equality: the second move sets limit 10 before its position(11) is refused, and that
    // first half stays.
    EXPECT_LE(buffer.limit(), limitBefore);
  }
}

TEST(ByteBufferTest, SliceAndCopyViewTheSameBytesWithoutOwningThem) {
  std::array<std::byte, 16> bytes{};
  ByteBuffer buffer = ByteBuffer::wrap(bytes);
  // The slice runs from position 4 to limit 12, hence its capacity of 8, not 12.
  buffer.limit(12).position(4);

  const ByteBuffer slice = buffer.slice();
  EXPECT_EQ(slice.data(), bytes.data() + 4);
  EXPECT_EQ(slice.position(), 0);
  EXPECT_EQ(slice.limit(), 8);
  EXPECT_EQ(slice.capacity(), 8);

  ByteBuffer copy = buffer;
  copy.position(0);
  EXPECT_EQ(buffer.position(), 4);  // a copy has its own cursor
  EXPECT_EQ(copy.data(), buffer.data());
  EXPECT_EQ(copy.limit(), 12);
}

}  // namespace
}  // namespace vaxo::glue
