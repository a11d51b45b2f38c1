/*
 * Maps temporary files and allocates native blocks, reads and writes them by raw address, and
 * checks what is left after release. Each owner exposes one buffer: DirectBuffer6 gives its
 * address, UnsafeAccess loads and stores there, and the memory goes back through the owner's
 * close, its destructor or Unsafe9::invokeCleaner on that buffer. Release empties the buffer, so
 * tests that probe the old place take the address first. After release that address may be given
 * to isMapped but no longer read.
 */
#include "glue/native_memory.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "glue/platform.hpp"
#include "util/errors.hpp"

namespace vaxo::glue {
namespace {

using vaxo::util::IllegalArgumentError;
using vaxo::util::IoError;

// A real file in the test's temporary directory, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::vector<char>& content) {
    std::string pattern = testing::TempDir() + "glue_mapping_XXXXXX";
    // mkstemp writes the chosen name over the X characters, so the string must be writable and
    // path_ is copied only after the call.
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) throw std::runtime_error("mkstemp failed");
    path_ = pattern;
    if (!content.empty() && ::write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      throw std::runtime_error("write failed");
    }
  }
  ~TempFile() {
    closeFd();
    ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  void closeFd() {
    if (fd_ >= 0) ::close(fd_);
    // The -1 keeps the destructor's second call from closing a number that the process may have
    // given to another file by then.
    fd_ = -1;
  }
  std::vector<char> read() const {
    // Opened by path, not through fd_, so the content can still be read after closeFd.
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  int fd_ = -1;
  std::string path_;
};

std::vector<char> pattern(std::size_t size) {
  std::vector<char> bytes(size);
  // The step 7 is odd, so 256 bytes in a row all differ and a mapping shifted by fewer than 256
  // bytes would show. The values start 3, 10, 17.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

// True while the page at address belongs to a mapping of this process.
bool isMapped(std::int64_t address) {
  const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
  // msync takes only page-aligned addresses: with pages of 4096 bytes, 8200 is rounded down to
  // 8192.
  void* start = reinterpret_cast<void*>(static_cast<std::intptr_t>(address - address % page));
  if (::msync(start, 1, MS_ASYNC) == 0) return true;
  // ENOMEM is how msync reports an unmapped range; another error still means that something is
  // mapped there.
  return errno != ENOMEM;
}

TEST(DirectBuffer6Test, RefusesAHeapBufferWithItsDescription) {
  std::array<std::byte, 16> bytes{};
  ByteBuffer heap = ByteBuffer::wrap(bytes);
  heap.position(4);
  try {
    DirectBuffer6::getAddress(heap);
    FAIL() << "a heap buffer has no native address";
  } catch (const IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "buffer is not a direct buffer: HeapByteBuffer[pos=4 lim=16 cap=16]");
  }
}

TEST(MappedRegionTest, ReadOnlyMappingShowsTheFileAndEndsAtClose) {
  const std::vector<char> content = pattern(10000);
  TempFile file(content);
  // 10000 is no multiple of a usual page size, so the capacity must come from the requested size,
  // not from the pages mapped.
  MappedRegion region(file.fd(), MapMode::kReadOnly, 0, 10000);
  file.closeFd();  // the mapping outlives the descriptor

  ByteBuffer& buffer = region.buffer();
  EXPECT_TRUE(buffer.isDirect());
  EXPECT_TRUE(buffer.isReadOnly());
  EXPECT_EQ(buffer.capacity(), 10000);
  buffer.position(10);
  const std::int64_t address = DirectBuffer6::getAddress(buffer);
  EXPECT_EQ(address, reinterpret_cast<std::intptr_t>(buffer.data()));  // byte 0, not the position
  EXPECT_EQ(std::memcmp(buffer.data(), content.data(), content.size()), 0);
  EXPECT_EQ(UnsafeAccess::get<char>(address + 9999), content[9999]);

  // Checked before close as well, so that the false after it shows the unmapping and not a probe
  // that never finds anything.
  ASSERT_TRUE(isMapped(address));
  region.close();
  EXPECT_FALSE(isMapped(address));
  EXPECT_FALSE(region.isOpen());
  // The reference still names the region's own buffer, which close has set to capacity 0 and
  // address 0.
  EXPECT_EQ(buffer.capacity(), 0);
  EXPECT_EQ(DirectBuffer6::getAddress(buffer), 0);
  EXPECT_EQ(file.read(), content);
  region.close();  // once only
}

TEST(MappedRegionTest, ReadWriteMappingGrowsTheFileAndStoresReachIt) {
  const std::vector<char> content = pattern(100);
  TempFile file(content);
  // The offset also lies past the 100 bytes of content, so the file must grow to 4099 + 8 * 1000 =
  // 12099 bytes, with a gap the test does not look at.
  constexpr std::int64_t kOffset = 4099;  // not page aligned
  constexpr int kCount = 1000;
  {
    MappedRegion region(file.fd(), MapMode::kReadWrite, kOffset, 8 * kCount);
    EXPECT_FALSE(region.buffer().isReadOnly());
    const std::int64_t address = DirectBuffer6::getAddress(region.buffer());
    // The type stored is deduced from i * 0.5, a double, which is why the steps are 8 bytes.
    for (int i = 0; i < kCount; ++i) UnsafeAccess::put(address + 8 * i, i * 0.5);
  }  // unmapped by the destructor

  const std::vector<char> after = file.read();
  ASSERT_EQ(after.size(), static_cast<std::size_t>(kOffset + 8 * kCount));
  EXPECT_TRUE(std::equal(content.begin(), content.end(), after.begin()));
  for (int i = 0; i < kCount; ++i) {
    double value;
    // Copied out because an odd offset in a char vector is not an aligned place to read a double
    // from.
    std::memcpy(&value, after.data() + kOffset + 8 * i, sizeof value);
    ASSERT_EQ(value, i * 0.5) << i;
  }
}

TEST(MappedRegionTest, EmptyFileGivesAnEmptyBufferAtAddressZero) {
  TempFile file({});
  MappedRegion region(file.fd(), MapMode::kReadOnly, 0, 0);
  EXPECT_EQ(region.buffer().capacity(), 0);
  EXPECT_EQ(DirectBuffer6::getAddress(region.buffer()), 0);
  // An empty region has nothing to unmap, yet its buffer is still accepted here and the region
  // ends up closed.
  Unsafe9::invokeCleaner(region.buffer());
  EXPECT_FALSE(region.isOpen());
}

TEST(MappedRegionTest, RefusesRegionsItCannotMap) {
  TempFile file(pattern(100));
  struct Case {
    int fd;
    MapMode mode;
    std::int64_t offset;
    std::int64_t size;
    // True when the descriptor or the file's length is the obstacle, false when the numbers alone
    // rule the region out: a negative value, a size above the 32-bit maximum, or an offset whose
    // sum with the size overflows 64 bits.
    bool ioError;
  };
  const Case cases[] = {
      {file.fd(), MapMode::kReadOnly, 0, 101, true},  // beyond the end
      {file.fd(), MapMode::kReadOnly, 100, 1, true},
      {-1, MapMode::kReadOnly, 0, 1, true},
      {file.fd(), MapMode::kReadWrite, -1, 10, false},
      {file.fd(), MapMode::kReadWrite, 0, -1, false},
      {file.fd(), MapMode::kReadWrite, 0, std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1, false},
      {file.fd(), MapMode::kReadWrite, std::numeric_limits<std::int64_t>::max(), 10, false},
  };
  for (const Case& c : cases) {
    if (c.ioError) {
      EXPECT_THROW(MappedRegion(c.fd, c.mode, c.offset, c.size), IoError) << c.offset << "+" << c.size;
    } else {
      EXPECT_THROW(MappedRegion(c.fd, c.mode, c.offset, c.size), IllegalArgumentError) << c.offset << "+" << c.size;
    }
  }
  // The refused read-write cases must fail before the file is grown, so its length is still 100.
  EXPECT_EQ(file.read().size(), 100u);
}

TEST(Unsafe9Test, ReleasesOnlyThroughTheOwningBuffer) {
  const std::vector<char> content = pattern(5000);
  TempFile file(content);
  MappedRegion region(file.fd(), MapMode::kReadOnly, 0, 5000);
  const std::int64_t address = DirectBuffer6::getAddress(region.buffer());

  std::array<std::byte, 8> bytes{};
  ByteBuffer heap = ByteBuffer::wrap(bytes);
  ByteBuffer slice = region.buffer().slice();
  ByteBuffer duplicate = region.buffer().duplicate();
  // The copy has the same address and capacity as the region's buffer. Its refusal shows that the
  // owner is recognised by the buffer object itself, not by the memory it views.
  ByteBuffer copy = region.buffer();
  struct Refusal {
    ByteBuffer* buffer;
    const char* text;
  };
  for (const Refusal& r : {Refusal{&heap, "Not a direct buffer"}, Refusal{&slice, "duplicate or slice"},
                           Refusal{&duplicate, "duplicate or slice"}, Refusal{&copy, "duplicate or slice"}}) {
    try {
      Unsafe9::invokeCleaner(*r.buffer);
      ADD_FAILURE() << "released through " << r.buffer->toString();
    } catch (const IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), r.text);
    }
  }
  EXPECT_TRUE(region.isOpen());
  // Reading the last byte shows that none of the four refusals unmapped the region on its way to
  // the error.
  EXPECT_EQ(UnsafeAccess::get<char>(address + 4999), content[4999]);

  Unsafe9::invokeCleaner(region.buffer());
  EXPECT_FALSE(region.isOpen());
  EXPECT_FALSE(isMapped(address));
  Unsafe9::invokeCleaner(region.buffer());  // released before: left alone
}

// Memory whose release fails, to follow the error through close paths.
class FailingMemory final : public NativeMemory {
 public:
  FailingMemory(std::array<std::byte, 8>& storage, int& releases)
      : NativeMemory(storage.data(), 8, false), releases_(releases) {}
  // Called here and not left to the base class: once the base destructor runs, a virtual call no
  // longer reaches this class's releaseMemory.
  ~FailingMemory() override { closeQuietly(); }

 private:
  void releaseMemory() override {
    // Counted before the throw, so a failed attempt counts too.
    ++releases_;
    throw IoError("Cleaner terminated abnormally: device gone");
  }

  // Refers to the test's own counter, which can still be read after this object is gone.
  int& releases_;
};

TEST(NativeMemoryTest, FailedReleaseReachesCloseButNotTheDestructor) {
  std::array<std::byte, 8> storage{};
  int releases = 0;
  {
    FailingMemory memory(storage, releases);
    EXPECT_THROW(Unsafe9::invokeCleaner(memory.buffer()), IoError);
    EXPECT_FALSE(memory.isOpen());
    EXPECT_EQ(memory.buffer().capacity(), 0);
    memory.close();  // not retried
  }
  // One attempt in all: neither the second close nor the destructor at the end of the block tried
  // again.
  EXPECT_EQ(releases, 1);

  releases = 0;
  { FailingMemory dropped(storage, releases); }  // the destructor swallows it
  EXPECT_EQ(releases, 1);
}

TEST(DirectMemoryTest, AllocatesZeroedNativeMemory) {
  DirectMemory memory(4096);
  ByteBuffer& buffer = memory.buffer();
  EXPECT_TRUE(buffer.isDirect());
  EXPECT_EQ(buffer.capacity(), 4096);
  EXPECT_EQ(buffer.toString(), "DirectByteBuffer[pos=0 lim=4096 cap=4096]");
  const std::int64_t address = DirectBuffer6::getAddress(buffer);
  ASSERT_NE(address, 0);
  std::int64_t sum = 0;
  // The bytes are summed as unsigned, so they cannot cancel out and a sum of 0 means that each of
  // them is 0.
  for (std::int64_t i = 0; i < 4096; ++i) sum += UnsafeAccess::get<std::uint8_t>(address + i);
  EXPECT_EQ(sum, 0);
  UnsafeAccess::put<std::int64_t>(address + 3, -2);  // any alignment
  EXPECT_EQ(UnsafeAccess::get<std::int64_t>(address + 3), -2);
  // Source bytes 3 to 10 and target bytes 100 to 107 do not overlap.
  UnsafeAccess::copyMemory(address + 3, address + 100, 8);
  EXPECT_EQ(UnsafeAccess::get<std::int64_t>(address + 100), -2);

  Unsafe9::invokeCleaner(buffer);
  EXPECT_FALSE(memory.isOpen());
  EXPECT_THROW(DirectMemory(-1), IllegalArgumentError);
  // The temporary lives to the end of the full expression, so its buffer is still there when the
  // capacity is read.
  EXPECT_EQ(DirectMemory(0).buffer().capacity(), 0);
}

}  // namespace
}  // namespace vaxo::glue
