/*
 * Writes through a buffered file channel and then looks at the file system, to tell what is still
 * held in memory from what has reached the disk. Helpers make the half-written state visible
 * through the temporary file that stands in until close. Tests of failing writes use /dev/full,
 * which opens normally but has no space for any byte, and tests of ownership compare the number of
 * open descriptors before and after. Several cases turn on the buffer's capacity of 32768 bytes.
 */
#include "core/io/binary/raw/buffered_output_channel.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "byte_builders.hpp"
#include "core/io/binary/raw/channel_errors.hpp"
#include "glue/byte_buffer.hpp"
#include "index_error.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::raw {
namespace {

using testing::indexErrorOf;
using testing::patternBytes;
using testing::readFile;
using testing::TempDirectory;

// The iterator holds a descriptor of its own while it counts, in each call alike, so compare two
// counts rather than read one alone.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// What has reached the file so far: a file of createFile is written under a
// temporary name beside it (the tool's tag in it) until its close.
std::uintmax_t sizeOnDisk(const std::filesystem::path& file) {
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().find("vaxo~") != std::string::npos) return entry.file_size();
  }
  // After close the target itself is measured. file_size throws when there is no file, so a size
  // of 0 also proves that one was created.
  return std::filesystem::file_size(file);
}

bool hasTemporary(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find("vaxo~") != std::string::npos) return true;
  }
  return false;
}

TEST(BufferedOutputChannelTest, ArrayPartsEnterTheBufferAndReachTheFileAtClose) {
  TempDirectory dir;
  auto out = BufferedOutputChannel::createFile(dir.file("out"));
  const std::vector<std::byte> bytes = {std::byte{0x10}, std::byte{0x11}, std::byte{0x12}, std::byte{0x13},
                                        std::byte{0x14}};
  out->write(bytes, 0, 0);
  out->write(bytes, 2, 3);
  // The second write took 3 bytes from index 2, 0x12 to 0x14, and they still wait in memory.
  EXPECT_EQ(sizeOnDisk(dir.file("out")), 0u);
  out->close();
  EXPECT_EQ(readFile(dir.file("out")), std::vector<std::byte>(bytes.begin() + 2, bytes.end()));
}

TEST(BufferedOutputChannelTest, ArrayRangesOutsideTheArrayAreRefused) {
  TempDirectory dir;
  auto out = BufferedOutputChannel::createFile(dir.file("out"));
  const std::vector<std::byte> bytes(5);
  struct Range {
    std::int32_t offset;
    std::int32_t length;
  };
  // Against 5 bytes, 4 + 2 = 6 runs past the end, and offset 6 is refused even though no byte is
  // asked for.
  for (const Range r : {Range{-1, 1}, Range{0, -1}, Range{4, 2}, Range{6, 0}}) {
    SCOPED_TRACE(r.offset);
    EXPECT_EQ(indexErrorOf([&] { out->write(bytes, r.offset, r.length); }), "");
  }
  out->close();
  EXPECT_EQ(sizeOnDisk(dir.file("out")), 0u);
}

TEST(BufferedOutputChannelTest, ALargeSourceGoesStraightToTheFileAfterWhatIsPending) {
  TempDirectory dir;
  auto out = BufferedOutputChannel::createFile(dir.file("out"));
  const auto pending = patternBytes(10);
  out->write(pending);
  auto large = patternBytes(32768);
  glue::ByteBuffer source = glue::ByteBuffer::wrap(large);
  EXPECT_EQ(out->write(source), 32768);
  EXPECT_EQ(source.remaining(), 0);
  // The 10 pending bytes have to go out ahead of the large source, or the file would be out of
  // order.
  EXPECT_EQ(sizeOnDisk(dir.file("out")), 10u + 32768u);

  auto small = patternBytes(100);
  glue::ByteBuffer smallSource = glue::ByteBuffer::wrap(small);
  // Writing starts at the position, not at index 0: 100 - 40 leaves 60 bytes.
  smallSource.position(40);
  EXPECT_EQ(out->write(smallSource), 60);
  EXPECT_EQ(smallSource.position(), 100);
  EXPECT_EQ(sizeOnDisk(dir.file("out")), 10u + 32768u) << "small sources wait in the buffer";
  out->flush();
  EXPECT_EQ(sizeOnDisk(dir.file("out")), 10u + 32768u + 60u);
  out->close();

  std::vector<std::byte> expected = pending;
  expected.insert(expected.end(), large.begin(), large.end());
  expected.insert(expected.end(), small.begin() + 40, small.end());
  EXPECT_EQ(readFile(dir.file("out")), expected);
}

TEST(BufferedOutputChannelTest, EnsureSpaceFlushesOnlyWhenTheRoomIsShort) {
  TempDirectory dir;
  auto out = BufferedOutputChannel::createFile(dir.file("out"));
  out->write(patternBytes(1));
  out->ensureSpace(0);
  // One byte is pending, so 32768 - 1 = 32767 are free: this request just fits, and one byte more
  // forces the flush.
  out->ensureSpace(32767);
  EXPECT_EQ(sizeOnDisk(dir.file("out")), 0u);
  out->ensureSpace(32768);
  EXPECT_EQ(sizeOnDisk(dir.file("out")), 1u);
  // No flush can make room beyond the whole capacity, so the request is refused; the size of 1
  // after close shows that the refused write left nothing behind.
  EXPECT_EQ(indexErrorOf([&] { out->ensureSpace(32769); }), "Buffer capacity is not large enough for 32769 bytes");
  EXPECT_EQ(indexErrorOf([&] { out->write(patternBytes(32769)); }),
            "Buffer capacity is not large enough for 32769 bytes");
  out->close();
  EXPECT_EQ(sizeOnDisk(dir.file("out")), 1u);
}

// Pieces of every size up to the buffer's, each whole in the buffer: the
// file on disk always ends at the end of a piece, and holds them all in order.
TEST(BufferedOutputChannelTest, PiecesReachTheFileWholeAndInOrder) {
  TempDirectory dir;
  auto out = BufferedOutputChannel::createFile(dir.file("out"));
  const auto source = patternBytes(40000);
  std::mt19937 random(11);
  std::uniform_int_distribution<std::int32_t> size(0, 32768);
  std::vector<std::byte> expected;
  // 0 is listed from the start because early pieces may all still be in memory. After pieces of
  // 20000 and 15000 the disk may hold 20000, but 32768 would mean that the second piece was split.
  std::vector<std::uintmax_t> pieceEnds{0};
  for (int i = 0; i < 200; ++i) {
    const std::int32_t n = size(random);
    out->write(source, 0, n);
    expected.insert(expected.end(), source.begin(), source.begin() + n);
    pieceEnds.push_back(expected.size());
    const auto onDisk = sizeOnDisk(dir.file("out"));
    ASSERT_TRUE(std::find(pieceEnds.begin(), pieceEnds.end(), onDisk) != pieceEnds.end()) << onDisk;
  }
  out->close();
  EXPECT_EQ(readFile(dir.file("out")), expected);
}

TEST(BufferedOutputChannelTest, AFailedCloseStillClosesTheFile) {
  const std::size_t before = openDescriptors();
  auto out = BufferedOutputChannel::createFile("/dev/full");
  out->write(patternBytes(10));
  // The 10 bytes fit in memory, so the failure first shows here. close must give up the descriptor
  // even as it throws, and the channel then refuses further calls as closed.
  EXPECT_THROW(out->close(), util::IoError);
  EXPECT_FALSE(out->isOpen());
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_THROW(out->close(), ClosedChannelError);
  EXPECT_THROW(out->write(patternBytes(1)), ClosedChannelError);
}

TEST(BufferedOutputChannelTest, AFailedFlushRefusesTheWriteThatNeededIt) {
  auto out = BufferedOutputChannel::createFile("/dev/full");
  out->write(patternBytes(32000));
  // 32000 pending bytes leave 768 free, too few for 1000, so this write has to flush first and
  // fails with that flush.
  EXPECT_THROW(out->write(patternBytes(1000)), util::IoError);
  EXPECT_THROW(out->flush(), util::IoError);
}

TEST(BufferedOutputChannelTest, AFileThatCannotBeCreatedCarriesItsCause) {
  TempDirectory dir;
  for (const auto& path : {dir.file("missing") / "out.csv", dir.path()}) {
    SCOPED_TRACE(path.string());
    try {
      BufferedOutputChannel::createFile(path);
      ADD_FAILURE();
    } catch (const UncheckedIoError& error) {
      try {
        // rethrow_if_nested returns normally when the error has no cause, and the line after it
        // then fails the test.
        std::rethrow_if_nested(error);
        ADD_FAILURE() << "no cause";
      } catch (const FileNotFoundError& cause) {
        EXPECT_EQ(std::string(cause.what()).rfind(path.string() + " (", 0), 0u) << cause.what();
      }
    }
  }
}

TEST(BufferedOutputChannelTest, AnExistingFileStartsEmpty) {
  TempDirectory dir;
  testing::writeFile(dir.file("out"), patternBytes(1000));
  auto out = BufferedOutputChannel::createFile(dir.file("out"));
  out->write(patternBytes(3));
  out->close();
  EXPECT_EQ(readFile(dir.file("out")), patternBytes(3));
}

TEST(BufferedOutputChannelTest, AChannelLeftOpenIsClosedWithItsBytesWritten) {
  TempDirectory dir;
  const std::size_t before = openDescriptors();
  {
    const int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The channel takes over the descriptor, so nothing here closes it; leaving the block must
    // both write the 5 pending bytes and bring the count back.
    auto out = BufferedOutputChannel::adoptFile(fd, dir.file("out").string());
    out->write(patternBytes(5));
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(readFile(dir.file("out")), patternBytes(5));
}

// An unfinished new file never stands under its name: a channel of
// createFile left open keeps what was there, and leaves no temporary.
TEST(BufferedOutputChannelTest, ANewFileLeftOpenKeepsTheEarlierFile) {
  TempDirectory dir;
  testing::writeFile(dir.file("out"), patternBytes(3));
  const std::size_t before = openDescriptors();
  {
    auto out = BufferedOutputChannel::createFile(dir.file("out"));
    out->write(patternBytes(5));
    // The flush moves the 5 bytes to disk, yet only into the temporary: the name still reads the 3
    // old bytes.
    out->flush();
    EXPECT_EQ(readFile(dir.file("out")), patternBytes(3));
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(readFile(dir.file("out")), patternBytes(3));
  EXPECT_FALSE(hasTemporary(dir.path()));
}

}  // namespace
}  // namespace vaxo::core::io::binary::raw
