// The mapped buffer pool, the column matrix on it and the writer base:
// sizes, alignment, reuse, files and folder, the matrix's fill order and
// bytes, and the writer's refusals and clean-up.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "captured_reports.hpp"
#include "core/io/mat/group_feedback_mat_writers.hpp"
#include "core/io/mat/mapped_buffer_pool.hpp"
#include "core/io/mat/unsafe_double_matrix.hpp"
#include "mat_peers.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace {

using vaxo::core::io::mat::GroupFeedbackMatWriter;
using vaxo::core::io::mat::MappedBufferPool;
using vaxo::core::io::mat::UnsafeDoubleMatrix;
using vaxo::util::IllegalArgumentError;
using vaxo::util::IllegalStateError;

// Checks the address the caller will write through, not the capacity: data() must be a multiple of
// 64, for native blocks and mapped files alike.
bool aligned(const vaxo::matlab::mat::util::BufferPtr& buffer) {
  return reinterpret_cast<std::uintptr_t>(buffer->data()) % 64 == 0;
}

// Only the direct entries by bare file name, without descending. A set makes the comparisons
// independent of the order in which the directory is listed. The iterator throws if the folder
// does not exist.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A folder held the way a live pool holds its own.
class HeldFolder {
 public:
  // A failed open leaves -1 here, which the flock check in the body then reports as a test
  // failure.
  explicit HeldFolder(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
    // A flock belongs to the open file description, so this lock also conflicts with a pool in the
    // same process that opens the folder itself. LOCK_NB turns a lock held elsewhere into a
    // failure instead of a hang.
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  // Closing the only descriptor also drops the lock, so the object must outlive every check that
  // relies on the folder being held.
  ~HeldFolder() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

 private:
  int fd_;
};

TEST(MappedBufferPoolTest, NativeBlocksUpToTwoMebibytesThenMappedFiles) {
  const vaxo::testing::TempDirectory dir;
  MappedBufferPool pool(dir.path(), ".x.mat-tmp.");
  // 128 bytes are added to a request before the two-mebibyte limit is applied: 2097024 + 128 =
  // 2097152, exactly 2 MiB and still native. One byte more gives 2097153 and goes to a file.
  auto native = pool.allocate(2097024);
  EXPECT_TRUE(aligned(native));
  EXPECT_EQ(native->limit(), 2097024u);
  EXPECT_GE(native->capacity(), 2097024u + 128);
  EXPECT_TRUE(namesIn(dir.path()).empty());
  // The folder is made with the first mapped buffer, so a pool that served only native blocks has
  // none.
  EXPECT_TRUE(pool.folder().empty());
  auto mapped = pool.allocate(2097025);
  EXPECT_TRUE(aligned(mapped));
  EXPECT_EQ(mapped->capacity(), 2097153u);
  const std::string name = pool.folder().filename().string();
  EXPECT_EQ(pool.folder().parent_path(), dir.path());
  // Only the length is compared, since the last six characters differ from run to run.
  EXPECT_EQ(name.size(), std::string(".x.mat-tmp.vaxo~XXXXXX").size());
  EXPECT_EQ(name.rfind(".x.mat-tmp.vaxo~", 0), 0u) << name;
  EXPECT_EQ(std::filesystem::file_size(pool.folder() / "vaxo~0.tmp"), 2097153u);
  auto zero = pool.allocate(0);
  EXPECT_EQ(zero->limit(), 0u);
  EXPECT_GE(zero->capacity(), 128u);
  try {
    // 2147483520 + 128 = 2147483648, one more than a signed 32-bit size can hold.
    pool.allocate(2147483520);
    FAIL();
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Exceeds maximum buffer size");
  }
  pool.close();
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(MappedBufferPoolTest, ReleasedBuffersAreReusedFirstFit) {
  const vaxo::testing::TempDirectory dir;
  MappedBufferPool pool(dir.path(), ".r.mat-tmp.");
  auto a = pool.allocate(500 - 192);
  auto b = pool.allocate(2000 - 192);
  auto c = pool.allocate(1000 - 192);
  b->data()[0] = std::byte{42};
  pool.release(a);
  pool.release(b);
  pool.release(c);
  // The first released buffer is too small, and the third (808 requested) would fit more tightly
  // than the second (1808 requested). Getting the second shows that the search stops at the first
  // fit rather than the best.
  auto reused = pool.allocate(800);
  EXPECT_EQ(reused.get(), b.get());
  EXPECT_EQ(reused->position(), 0u);
  EXPECT_EQ(reused->limit(), 800u);
  // Reuse resets position and limit but does not clear the bytes, so a caller must not expect
  // zeroes.
  EXPECT_EQ(reused->data()[0], std::byte{42});
  // 3 << 20 is 3 MiB, above the native limit. Each buffer is released before the next request, so
  // one file serves all three rounds.
  for (int i = 0; i < 3; ++i) pool.release(pool.allocate(3 << 20));
  EXPECT_EQ(pool.fileCount(), 1);
  pool.close();
}

TEST(MappedBufferPoolTest, TheFolderIsPreparedOnceAndOnlyUnheldLeftoversOfItsPatternGo) {
  const vaxo::testing::TempDirectory dir;
  const auto leftover = [&](const std::string& name, const std::string& file) {
    std::filesystem::create_directories(dir.file(name));
    std::ofstream(dir.file(name + "/" + file)) << "x";
  };
  leftover(".f.mat-tmp.vaxo~Killed", "vaxo~0.tmp");  // a killed run's: removed
  leftover(".f.mat-tmp.vaxo~Living", "vaxo~0.tmp");  // a live run's, held below: kept
  leftover(".f.mat-tmp.vaxo~Notes1", "notes.txt");   // holds what no pool makes: kept whole
  leftover(".f.mat-tmp.Killed", "0.tmp");            // without the tag, an older run's or a person's: kept
  leftover("f.tmp", "vaxo~0.tmp");                   // not the pattern: kept
  std::ofstream(dir.file(".f.mat-tmp.vaxo~Plain1")) << "a file, not a folder";
  const HeldFolder living(dir.file(".f.mat-tmp.vaxo~Living"));
  const std::set<std::string> kept = {".f.mat-tmp.vaxo~Living", ".f.mat-tmp.vaxo~Notes1", ".f.mat-tmp.Killed", "f.tmp",
                                      ".f.mat-tmp.vaxo~Plain1"};
  {
    MappedBufferPool pool(dir.path(), ".f.mat-tmp.");
    // Both threads may be the first to need the folder. One folder holding files 0 and 1 shows
    // that it was prepared once and that no number was given out twice. Neither buffer is
    // released, so neither thread can reuse the other's.
    std::thread one([&] { pool.allocate(3 << 20); });
    std::thread two([&] { pool.allocate(3 << 20); });
    one.join();
    two.join();
    EXPECT_EQ(namesIn(pool.folder()), (std::set<std::string>{"vaxo~0.tmp", "vaxo~1.tmp"}));
    // A second export into the same folder meanwhile gets a folder of its own.
    MappedBufferPool other(dir.path(), ".f.mat-tmp.");
    other.allocate(3 << 20);
    EXPECT_NE(other.folder(), pool.folder());
    std::set<std::string> both = kept;
    both.insert(pool.folder().filename().string());
    both.insert(other.folder().filename().string());
    EXPECT_EQ(namesIn(dir.path()), both);
    other.close();
    pool.close();
  }
  EXPECT_EQ(namesIn(dir.path()), kept);
  // The names alone would not show a folder that was kept but emptied, so the contents are checked
  // too.
  EXPECT_EQ(namesIn(dir.file(".f.mat-tmp.vaxo~Living")), std::set<std::string>{"vaxo~0.tmp"});
  EXPECT_EQ(namesIn(dir.file(".f.mat-tmp.vaxo~Notes1")), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(namesIn(dir.file(".f.mat-tmp.Killed")), std::set<std::string>{"0.tmp"});
  EXPECT_EQ(namesIn(dir.file("f.tmp")), std::set<std::string>{"vaxo~0.tmp"});
  // Ten bytes stay native, so this pool neither makes a folder nor changes what is there.
  MappedBufferPool native(dir.path(), ".f.mat-tmp.");
  native.allocate(10);
  native.close();
  EXPECT_EQ(namesIn(dir.path()), kept);
}

TEST(MappedBufferPoolTest, AnOutputFolderThatCannotBeMadeIsNamed) {
  const vaxo::testing::TempDirectory dir;
  std::ofstream(dir.file("file")) << "x";
  // The parent is a regular file, so the directory cannot be made whatever the user's rights. The
  // constructor does not touch the disk; the error comes with the first mapped allocation.
  MappedBufferPool pool(dir.file("file/out"), ".g.mat-tmp.");
  try {
    pool.allocate(3 << 20);
    FAIL();
  } catch (const vaxo::util::IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not create output directory: " + dir.file("file/out").string());
  }
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"file"});
}

TEST(UnsafeDoubleMatrixTest, FillsRowsAndWritesColumnMajorBytes) {
  const vaxo::testing::TempDirectory dir;
  MappedBufferPool pool(dir.path(), ".m.mat-tmp.");
  UnsafeDoubleMatrix m(3, 2, pool);
  try {
    vaxo::mattest::CapturedSink early;
    m.writeMat5("m", false, *early.sink);
    FAIL();
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Matrix m has an unexpected size. Expected 3x2 but got 1x0");
  }
  // Values arrive row by row, (1,2), (3,4), (5,6), and are written column by column: 1, 3, 5, then
  // 2, 4, 6.
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) m.addValue(v);
  vaxo::mattest::CapturedSink out;
  m.writeMat5("m", false, *out.sink);
  const auto bytes = out.bytes();
  ASSERT_EQ(static_cast<std::int32_t>(bytes.size()), m.getMat5Size("m"));
  double data[6];
  // The values end the element: six doubles are 48 bytes, already a multiple of eight, so no
  // padding follows them.
  std::memcpy(data, bytes.data() + bytes.size() - 48, 48);
  EXPECT_EQ(std::vector<double>(data, data + 6), (std::vector<double>{1, 3, 5, 2, 4, 6}));
  // Writing does not use the matrix up; a second write gives the same bytes.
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
    // The refused seventh value has still moved the fill position on, from 3x2 to 4x1, so a matrix
    // that could be written before is now refused.
    m.writeMat5("m", false, *again.sink);
    FAIL();
  } catch (const IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Matrix m has an unexpected size. Expected 3x2 but got 4x1");
  }
  vaxo::mattest::CapturedSink big(256, vaxo::matlab::mat::util::ByteOrder::BigEndian);
  // The matrix is still overfilled here, which alone would raise IllegalStateError. IoError shows
  // that the byte order is checked first, before a byte is written.
  EXPECT_THROW(m.writeMat5("m", false, *big.sink), vaxo::util::IoError);
  EXPECT_TRUE(big.bytes().empty());
  UnsafeDoubleMatrix time(3, 1, pool);
  // 8 for the element's tag, 16 for flags, 16 for dimensions, 8 for the short name, then 8 + 3 * 8
  // for the data: 80.
  EXPECT_EQ(time.getMat5Size("time"), 80);
  // 268435456 doubles of 8 bytes are 2147483648 bytes, one past the signed 32-bit maximum.
  EXPECT_THROW(UnsafeDoubleMatrix(268435456, 1, pool), IllegalArgumentError);
  EXPECT_THROW(m.hashCode(), vaxo::util::UnsupportedOperationError);
  pool.close();
}

TEST(GroupFeedbackMatWriterTest, RefusalsAndStartTime) {
  const vaxo::testing::TempDirectory dir;
  EXPECT_THROW(GroupFeedbackMatWriter(dir.file("a").string(), 1, 0, false), IllegalArgumentError);
  GroupFeedbackMatWriter writer(dir.file("a").string(), 0, 2, true);
  // Zero is a valid start time and counts as set, so the second call is refused although the first
  // passed 0.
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
  // The writer was given a name without extension; finish returns the path with .mat appended.
  EXPECT_EQ(writer.finish(), dir.file("a.mat"));
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path(), dir.file("a.mat"));
}

}  // namespace
