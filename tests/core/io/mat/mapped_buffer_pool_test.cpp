// The mapped buffer pool, the column matrix on it and the writer base:
// sizes, alignment, reuse, files and folder, the matrix's fill order and
// bytes, and the writer's refusals and clean-up.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "captured_reports.hpp"
#include "core/io/mat/group_feedback_mat_writers.hpp"
#include "core/io/mat/mapped_buffer_pool.hpp"
#include "core/io/mat/unsafe_double_matrix.hpp"
#include "core/util/errors.hpp"
#include "mat_peers.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::core::io::mat::GroupFeedbackMatWriter;
using vaxo::core::io::mat::MappedBufferPool;
using vaxo::core::io::mat::UnsafeDoubleMatrix;
using vaxo::core::util::IllegalArgumentError;
using vaxo::core::util::IllegalStateError;

bool aligned(const vaxo::matlab::mat::util::BufferPtr& buffer) {
  return reinterpret_cast<std::uintptr_t>(buffer->data()) % 64 == 0;
}

TEST(MappedBufferPoolTest, NativeBlocksUpToTwoMebibytesThenMappedFiles) {
  const vaxo::testing::TempDirectory dir;
  MappedBufferPool pool(dir.file("x.tmp"));
  auto native = pool.allocate(2097024);
  EXPECT_TRUE(aligned(native));
  EXPECT_EQ(native->limit(), 2097024u);
  EXPECT_GE(native->capacity(), 2097024u + 128);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.tmp")));
  auto mapped = pool.allocate(2097025);
  EXPECT_TRUE(aligned(mapped));
  EXPECT_EQ(mapped->capacity(), 2097153u);
  EXPECT_EQ(std::filesystem::file_size(dir.file("x.tmp/0.tmp")), 2097153u);
  auto zero = pool.allocate(0);
  EXPECT_EQ(zero->limit(), 0u);
  EXPECT_GE(zero->capacity(), 128u);
  try {
    pool.allocate(2147483520);
    FAIL();
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Exceeds maximum buffer size");
  }
  pool.close();
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.tmp")));
}

TEST(MappedBufferPoolTest, ReleasedBuffersAreReusedFirstFit) {
  const vaxo::testing::TempDirectory dir;
  MappedBufferPool pool(dir.file("r.tmp"));
  auto a = pool.allocate(500 - 192);
  auto b = pool.allocate(2000 - 192);
  auto c = pool.allocate(1000 - 192);
  b->data()[0] = std::byte{42};
  pool.release(a);
  pool.release(b);
  pool.release(c);
  auto reused = pool.allocate(800);
  EXPECT_EQ(reused.get(), b.get());
  EXPECT_EQ(reused->position(), 0u);
  EXPECT_EQ(reused->limit(), 800u);
  EXPECT_EQ(reused->data()[0], std::byte{42});
  for (int i = 0; i < 3; ++i) pool.release(pool.allocate(3 << 20));
  EXPECT_EQ(pool.fileCount(), 1);
  pool.close();
}

TEST(MappedBufferPoolTest, TheFolderIsPreparedOnceAndLeftoversReplaced) {
  const vaxo::testing::TempDirectory dir;
  std::filesystem::create_directories(dir.file("f.tmp"));
  {
    MappedBufferPool pool(dir.file("f.tmp"));
    std::thread one([&] { pool.allocate(3 << 20); });
    std::thread two([&] { pool.allocate(3 << 20); });
    one.join();
    two.join();
    EXPECT_TRUE(std::filesystem::exists(dir.file("f.tmp/0.tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("f.tmp/1.tmp")));
    pool.close();
  }
  std::filesystem::create_directories(dir.file("g.tmp"));
  std::ofstream(dir.file("g.tmp/left")) << "x";
  MappedBufferPool busy(dir.file("g.tmp"));
  try {
    busy.allocate(3 << 20);
    FAIL();
  } catch (const IllegalStateError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to overwrite existing temporary folder: " + dir.file("g.tmp").string());
  }
  MappedBufferPool native(dir.file("g.tmp"));
  native.allocate(10);
  native.close();
  EXPECT_TRUE(std::filesystem::exists(dir.file("g.tmp/left")));
}

TEST(UnsafeDoubleMatrixTest, FillsRowsAndWritesColumnMajorBytes) {
  const vaxo::testing::TempDirectory dir;
  MappedBufferPool pool(dir.file("m.tmp"));
  UnsafeDoubleMatrix m(3, 2, pool);
  try {
    vaxo::mattest::CapturedSink early;
    m.writeMat5("m", false, *early.sink);
    FAIL();
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Matrix m has an unexpected size. Expected 3x2 but got 1x0");
  }
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) m.addValue(v);
  vaxo::mattest::CapturedSink out;
  m.writeMat5("m", false, *out.sink);
  const auto bytes = out.bytes();
  ASSERT_EQ(static_cast<std::int32_t>(bytes.size()), m.getMat5Size("m"));
  double data[6];
  std::memcpy(data, bytes.data() + bytes.size() - 48, 48);
  EXPECT_EQ(std::vector<double>(data, data + 6), (std::vector<double>{1, 3, 5, 2, 4, 6}));
  vaxo::mattest::CapturedSink again;
  m.writeMat5("m", false, *again.sink);
  EXPECT_EQ(again.bytes(), bytes);
  try {
    m.addValue(7);
    FAIL();
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Index exceeds matrix dimension 0. 3/2");
  }
  try {
    m.writeMat5("m", false, *again.sink);
    FAIL();
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Matrix m has an unexpected size. Expected 3x2 but got 4x1");
  }
  vaxo::mattest::CapturedSink big(256, vaxo::matlab::mat::util::ByteOrder::BigEndian);
  EXPECT_THROW(m.writeMat5("m", false, *big.sink), vaxo::core::util::IoError);
  EXPECT_TRUE(big.bytes().empty());
  UnsafeDoubleMatrix time(3, 1, pool);
  EXPECT_EQ(time.getMat5Size("time"), 80);
  EXPECT_THROW(UnsafeDoubleMatrix(268435456, 1, pool), IllegalArgumentError);
  EXPECT_THROW(m.hashCode(), vaxo::core::util::UnsupportedOperationError);
  pool.close();
}

TEST(GroupFeedbackMatWriterTest, RefusalsAndStartTime) {
  const vaxo::testing::TempDirectory dir;
  EXPECT_THROW(GroupFeedbackMatWriter(dir.file("a").string(), 1, 0, false), IllegalArgumentError);
  GroupFeedbackMatWriter writer(dir.file("a").string(), 0, 2, true);
  writer.setStartTime(0);
  try {
    writer.setStartTime(5);
    FAIL();
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "StartTime has already been set.");
  }
  GroupFeedbackMatWriter other(dir.file("b").string(), 0, 2, false);
  try {
    other.setStartTime(-1);
    FAIL();
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "StartTime can't be negative.");
  }
  EXPECT_EQ(writer.finish(), dir.file("a.mat"));
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path(), dir.file("a.mat"));
}

}  // namespace
