// The sinks: byte orders, the internal buffer sizes, the buffer sink's
// bounds, the deflating sink (checked by inflating with zlib), and the
// streaming file sink's buffering and patching on a real file.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "mat_peers.hpp"
#include "matlab/mat/types/sinks.hpp"
#include "matlab/mat/util/byte_buffer.hpp"
#include "matlab/mat/util/errors.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace {

using namespace vaxo::matlab::mat;
namespace mattest = vaxo::mattest;
using mattest::CapturedSink;
using util::ByteOrder;

std::string fileHex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return mattest::hexOf(std::as_bytes(std::span(data)));
}

TEST(SinkTest, ValuesTakeTheSinksOrder) {
  struct Case {
    ByteOrder order;
    const char* intHex;
    const char* shortHex;
    const char* longHex;
  };
  for (const Case& c : {Case{ByteOrder::LittleEndian, "01 00 00 00", "02 01", "FE FF FF FF FF FF FF FF"},
                        Case{ByteOrder::BigEndian, "00 00 00 01", "01 02", "FF FF FF FF FF FF FF FE"}}) {
    CapturedSink a(64, c.order);
    a.sink->order(c.order);
    a.sink->writeInt(1);
    EXPECT_EQ(a.hex(), c.intHex);
    CapturedSink b(64, c.order);
    b.sink->order(c.order);
    b.sink->writeShort(258);
    EXPECT_EQ(b.hex(), c.shortHex);
    CapturedSink d(64, c.order);
    d.sink->order(c.order);
    d.sink->writeLong(-2);
    EXPECT_EQ(d.hex(), c.longHex);
  }
}

TEST(SinkTest, InternalBufferSizes) {
  struct Case {
    std::size_t room;
    std::size_t internal;
  };
  for (const Case& c : {Case{300, 512}, Case{10000, 4096}, Case{0, 256}}) {
    auto buffer = util::ByteBuffer::allocate(static_cast<std::int64_t>(c.room));
    auto sink = types::Sinks::wrap(buffer);
    EXPECT_EQ(dynamic_cast<types::AbstractSink&>(*sink).internalBufferLength(), c.internal) << c.room;
  }
}

TEST(SinkTest, BufferSinkBounds) {
  auto buffer = util::ByteBuffer::allocate(3);
  auto sink = types::Sinks::wrap(buffer);
  EXPECT_THROW(sink->writeInt(7), util::BufferOverflowError);
  EXPECT_EQ(sink->position(), 0);
  EXPECT_THROW(sink->position(2147483648LL), vaxo::util::IllegalArgumentError);
  const std::byte two[2]{};
  EXPECT_THROW(sink->writeBytes(two, 1, 2), vaxo::util::IndexOutOfBoundsError);
}

TEST(SinkTest, WriteIntsGoesInBatchesAndBuffersEndAtTheirLimit) {
  std::vector<std::int32_t> values(1025);
  std::iota(values.begin(), values.end(), 0);
  CapturedSink out(8192);
  out.sink->writeInts(values, 0, values.size());
  ASSERT_EQ(out.bytes().size(), 4100u);
  EXPECT_EQ(mattest::hexOf(std::span<const std::byte>(out.bytes()).subspan(4096)), "00 04 00 00");
  auto source = util::ByteBuffer::allocate(10);
  out.sink->writeByteBuffer(*source);
  EXPECT_EQ(source->position(), source->limit());
}

TEST(SinkTest, DeflatedBytesInflateToWhatWasWritten) {
  CapturedSink out(1 << 20);
  util::Deflater deflater(1);
  std::vector<std::byte> data(100000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::byte>((i * 7919) % 251);
  {
    auto compressing = out.sink->writeDeflated(deflater);
    compressing->writeBytes(data, 0, 0);
    EXPECT_EQ(compressing->position(), 0);
    compressing->writeBytes(data);
    compressing->writeInt(0x01020304);
    compressing->close();
    compressing->close();
    EXPECT_THROW(compressing->writeInt(1), vaxo::util::IoError);
  }
  const auto compressed = out.bytes();
  std::vector<std::byte> inflated(data.size() + 16);
  uLongf size = inflated.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                       reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  ASSERT_EQ(size, data.size() + 4);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), inflated.begin()));
  EXPECT_EQ(mattest::hexOf(std::span(inflated).subspan(data.size(), 4)), "04 03 02 01");
  out.sink->writeInt(5);  // the parent stays usable
}

// The size of the one temporary beside path that a new streaming file is
// written in until its close.
std::uintmax_t writtenSoFar(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> temporaries;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    if (entry.path().filename().string().find("vaxo~") != std::string::npos) temporaries.push_back(entry.path());
  }
  EXPECT_EQ(temporaries.size(), 1u);
  return temporaries.empty() ? 0 : std::filesystem::file_size(temporaries.front());
}

TEST(StreamingFileSinkTest, BuffersThirtyTwoKibibytesAndPatchesBytes) {
  const vaxo::testing::TempDirectory dir;
  const auto path = dir.file("a/b/out.bin");
  auto sink = types::Sinks::newStreamingFile(path);
  EXPECT_EQ(sink->position(), 0);
  sink->writeInt(1);
  EXPECT_EQ(sink->position(), 4);
  EXPECT_EQ(writtenSoFar(path), 0u);
  std::vector<std::byte> block(32764);
  sink->writeBytes(block);
  EXPECT_EQ(writtenSoFar(path), 32768u);
  sink->writeBytes(block, 0, 1);
  EXPECT_EQ(writtenSoFar(path), 32768u);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the name holds the file only once it is complete";
  sink->position(0);
  sink->writeInt(7);
  sink->position(32769);
  EXPECT_EQ(sink->position(), 32769);
  sink->close();
  EXPECT_EQ(std::filesystem::file_size(path), 32769u);
  EXPECT_EQ(fileHex(path).substr(0, 11), "07 00 00 00");
}

TEST(StreamingFileSinkTest, ReplacesALongerFileAndWritesBuffersStraight) {
  const vaxo::testing::TempDirectory dir;
  const auto path = dir.file("out.bin");
  {
    std::ofstream old(path);
    old << std::string(1000, 'x');
  }
  auto sink = types::Sinks::newStreamingFile(path);
  sink->writeShort(258);
  auto buffer = util::ByteBuffer::allocateNative(3);
  sink->writeByteBuffer(*buffer);
  EXPECT_EQ(writtenSoFar(path), 5u);
  EXPECT_EQ(std::filesystem::file_size(path), 1000u) << "the earlier file stays until the close";
  sink->close();
  EXPECT_EQ(fileHex(path), "02 01 00 00 00");
}

TEST(BytesTest, ReverseByteOrder) {
  auto buffer = util::ByteBuffer::allocate(16);
  buffer->order(ByteOrder::LittleEndian);
  const double one = 1.0;
  std::memcpy(buffer->data() + 8, &one, 8);
  buffer->position(8);
  util::Bytes::reverseByteOrder(*buffer, 8);
  EXPECT_EQ(mattest::hexOf(std::span(buffer->data(), 16)),
            "00 00 00 00 00 00 00 00 3F F0 00 00 00 00 00 00");
  EXPECT_EQ(buffer->order(), ByteOrder::BigEndian);
  util::Bytes::reverseByteOrder(*buffer, 4);
  EXPECT_EQ(mattest::hexOf(std::span(buffer->data() + 8, 8)), "00 00 F0 3F 00 00 00 00");
  util::Bytes::reverseByteOrder(*buffer, 1);
  EXPECT_EQ(buffer->order(), ByteOrder::BigEndian);
  EXPECT_THROW(util::Bytes::reverseByteOrder(*buffer, 3), vaxo::util::IllegalStateError);
  buffer->position(10);
  EXPECT_THROW(util::Bytes::reverseByteOrder(*buffer, 4), vaxo::util::IndexOutOfBoundsError);
  EXPECT_EQ(mattest::hexOf(std::span(buffer->data() + 8, 8)), "00 00 F0 3F 00 00 00 00");
}

TEST(Unsafe9RTest, InvokeCleaner) {
  auto heap = util::ByteBuffer::allocate(8);
  EXPECT_THROW(util::Unsafe9R::invokeCleaner(*heap), vaxo::util::IllegalArgumentError);
  auto native = util::ByteBuffer::allocateNative(8);
  auto view = util::ByteBuffer::slice(native, 4);
  EXPECT_THROW(util::Unsafe9R::invokeCleaner(*view), vaxo::util::IllegalStateError);
  util::Unsafe9R::invokeCleaner(*native);
  util::Unsafe9R::invokeCleaner(*native);
  EXPECT_TRUE(native->isFreed());
}

}  // namespace
