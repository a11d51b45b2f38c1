#include "core/io/binary/raw/buffered_input_channel.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <thread>

#include "byte_builders.hpp"
#include "core/io/binary/raw/channel_errors.hpp"
#include "index_error.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::raw {
namespace {

using testing::indexErrorOf;
using testing::bytes;
using testing::countingBytes;
using testing::patternBytes;
using testing::TempDirectory;
using testing::writeFile;

TEST(BufferedInputChannelTest, AnEmptyFileHasNothingToRead) {
  TempDirectory dir;
  writeFile(dir.file("empty"), {});
  auto in = BufferedInputChannel::openFile(dir.file("empty"));
  EXPECT_EQ(in->available(), 0);
  EXPECT_FALSE(in->hasBytesRemaining(1));
  EXPECT_EQ(in->read(), -1);
  EXPECT_THROW(in->readByte(), EndOfFileError);
  EXPECT_EQ(in->getFilePointer(), 0);
  EXPECT_EQ(in->length(), 0);
}

// A record cut off by the end of the file is refused whole and stays
// readable in smaller pieces; asking for more than the tail again is still
// the end of the file, never a capacity error.
TEST(BufferedInputChannelTest, ACutOffRecordConsumesNothing) {
  TempDirectory dir;
  writeFile(dir.file("six"), bytes({1, 2, 3, 4, 5, 6}));
  auto in = BufferedInputChannel::openFile(dir.file("six"));
  EXPECT_EQ(in->readInt(), 0x01020304);
  EXPECT_THROW(in->readInt(), EndOfFileError);
  EXPECT_EQ(in->available(), 2);
  EXPECT_EQ(in->getFilePointer(), 4);
  EXPECT_THROW(in->readInt(), EndOfFileError);
  EXPECT_FALSE(in->hasBytesRemaining(3));
  EXPECT_EQ(in->readShort(), 0x0506);
  EXPECT_EQ(in->read(), -1);
}

TEST(BufferedInputChannelTest, TypedReadsInEitherByteOrder) {
  TempDirectory dir;
  writeFile(dir.file("typed"), bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                        0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}));
  auto in = BufferedInputChannel::openFile(dir.file("typed"));
  EXPECT_EQ(in->order(), std::endian::big);
  EXPECT_EQ(in->readShort(), -2);
  EXPECT_EQ(in->readUnsignedByte(), 255);
  EXPECT_EQ(in->readByte(), -1);
  EXPECT_EQ(in->readInt(), static_cast<std::int32_t>(0x80010203u));
  in->order(std::endian::little);
  EXPECT_EQ(in->readLong(), static_cast<std::int64_t>(0xBCDEF00807060504ull));
  EXPECT_EQ(in->readInt(), 0x3456789A);
  EXPECT_THROW(in->readShort(), EndOfFileError) << "only one byte is left";
  EXPECT_EQ(in->read(), 0x12);
}

TEST(BufferedInputChannelTest, RequestsBeyondTheBufferAreRefusedWithTheirSize) {
  TempDirectory dir;
  writeFile(dir.file("big"), patternBytes(40000));
  auto in = BufferedInputChannel::openFile(dir.file("big"));
  EXPECT_TRUE(in->hasBytesRemaining(32768));
  EXPECT_EQ(indexErrorOf([&] { in->hasBytesRemaining(32769); }),
            "Buffer capacity is not large enough for 32769 bytes");
  std::vector<std::byte> into(40000);
  EXPECT_EQ(indexErrorOf([&] { in->readFully(into, 0, 32769); }),
            "Buffer capacity is not large enough for 32769 bytes");
  EXPECT_EQ(in->getFilePointer(), 0) << "nothing consumed";
}

// Requests of more than half the buffer while more than half of it is still
// unread move the unread tail to the front and go on reading.
TEST(BufferedInputChannelTest, TheUnreadTailMovesToTheFront) {
  TempDirectory dir;
  const auto file = patternBytes(100000);
  writeFile(dir.file("big"), file);
  struct Case {
    std::int32_t consumed;
    std::int32_t request;
  };
  for (const Case c : {Case{27768, 6000}, Case{12768, 30000}, Case{1, 32768}, Case{32767, 32768}}) {
    SCOPED_TRACE(c.consumed);
    auto in = BufferedInputChannel::openFile(dir.file("big"));
    std::vector<std::byte> part(32768);
    in->readFully(part, 0, c.consumed);
    ASSERT_TRUE(in->hasBytesRemaining(c.request));
    in->readFully(part, 0, c.request);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + c.request, file.begin() + c.consumed));
    EXPECT_EQ(in->getFilePointer(), c.consumed + c.request);
  }
}

// Records of random sizes read back-to-back give the file byte for byte.
TEST(BufferedInputChannelTest, RecordsOfAnySizeReadTheWholeFile) {
  TempDirectory dir;
  const auto file = patternBytes(1'000'000);
  writeFile(dir.file("big"), file);
  auto in = BufferedInputChannel::openFile(dir.file("big"));
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int32_t> size(0, 32768);
  std::vector<std::byte> got;
  std::vector<std::byte> record(32768);
  for (;;) {
    const std::int32_t n = size(random);
    if (!in->hasBytesRemaining(n)) break;
    in->readFully(record, 0, n);
    got.insert(got.end(), record.begin(), record.begin() + n);
  }
  while (in->available() > 0) got.push_back(static_cast<std::byte>(in->readByte()));
  EXPECT_EQ(got, file);
}

TEST(BufferedInputChannelTest, SeekDropsTheBufferAndMovesTheFile) {
  TempDirectory dir;
  const auto file = patternBytes(50000);
  writeFile(dir.file("big"), file);
  auto in = BufferedInputChannel::openFile(dir.file("big"));
  in->seek(100);
  EXPECT_EQ(in->getFilePointer(), 100);
  EXPECT_EQ(in->readByte(), static_cast<std::int8_t>(file[100]));
  EXPECT_EQ(in->getFilePointer(), 101);
  try {
    in->seek(-1);
    ADD_FAILURE();
  } catch (const util::IoError& error) {
    EXPECT_STREQ(error.what(), "Negative seek offset");
  }
  EXPECT_EQ(in->getFilePointer(), 100 + 32768) << "the file's own position once the buffer is dropped";
  in->seek(49999);
  EXPECT_EQ(in->readUnsignedByte(), std::to_integer<std::int32_t>(file[49999]));
  EXPECT_EQ(in->read(), -1);
  EXPECT_EQ(in->length(), 50000);
}

TEST(BufferedInputChannelTest, AClosedChannelReadsNothingEvenWhenBuffered) {
  TempDirectory dir;
  writeFile(dir.file("six"), bytes({1, 2, 3, 4, 5, 6}));
  auto in = BufferedInputChannel::openFile(dir.file("six"));
  EXPECT_EQ(in->readByte(), 1);
  in->close();
  EXPECT_FALSE(in->isOpen());
  EXPECT_THROW(in->readByte(), ClosedChannelError);
  EXPECT_THROW(in->read(), ClosedChannelError);
  EXPECT_THROW(in->available(), ClosedChannelError);
  EXPECT_THROW(in->getFilePointer(), ClosedChannelError);
  EXPECT_THROW(in->length(), ClosedChannelError);
  EXPECT_NO_THROW(in->close());
}

TEST(BufferedInputChannelTest, AFileThatCannotBeOpenedIsNamed) {
  TempDirectory dir;
  try {
    BufferedInputChannel::openFile(dir.file("missing.log"));
    ADD_FAILURE();
  } catch (const FileNotFoundError& error) {
    EXPECT_EQ(std::string(error.what()), dir.file("missing.log").string() + " (No such file or directory)");
  }
  try {
    BufferedInputChannel::openFile(dir.path());
    ADD_FAILURE();
  } catch (const FileNotFoundError& error) {
    EXPECT_EQ(std::string(error.what()), dir.path().string() + " (Is a directory)");
  }
}

TEST(BufferedInputChannelTest, ReadFullyChecksItsRange) {
  TempDirectory dir;
  writeFile(dir.file("six"), bytes({1, 2, 3, 4, 5, 6}));
  auto in = BufferedInputChannel::openFile(dir.file("six"));
  std::vector<std::byte> into(4);
  EXPECT_THROW(in->readFully(into, 0, -1), util::IndexOutOfBoundsError);
  EXPECT_THROW(in->readFully(into, 2, 3), util::IndexOutOfBoundsError);
  EXPECT_THROW(in->readFully(into, -1, 1), util::IndexOutOfBoundsError);
  in->readFully(into, 1, 3);
  EXPECT_EQ(into, bytes({0, 1, 2, 3}));
}

// A pipe hands over what its writer has written so far; a record that
// arrives in two writes is still whole.
TEST(BufferedInputChannelTest, AShortReadIsNotTheEndOfTheFile) {
  TempDirectory dir;
  const auto fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::jthread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char first[] = {1, 2, 3};
    const char second[] = {4, 5, 6};
    ASSERT_EQ(::write(fd, first, 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::write(fd, second, 3), 3);
    ::close(fd);
  });
  auto in = BufferedInputChannel::openFile(fifo);
  ASSERT_TRUE(in->hasBytesRemaining(6));
  EXPECT_EQ(in->readShort(), 0x0102);
  EXPECT_EQ(in->readInt(), 0x03040506);
  EXPECT_FALSE(in->hasBytesRemaining(1));
}

// A file cut after the open fails every read that meets its new end, with
// the words every log reader gives, wherever the cut falls: before the
// first byte, inside what a read asks for, or where a record ends. Bytes
// read before the cut stay read. A file already short at the open ends as
// any file does, and one that grew where it ended at the open.
TEST(BufferedInputChannelTest, AFileCutWhileItIsReadFailsAtItsNewEnd) {
  TempDirectory dir;
  const auto file = dir.file("cut");
  const std::vector<std::byte> whole = countingBytes(100000);
  struct Case {
    const char* what;
    off_t readBefore;  // bytes read before the cut
    off_t cut;
  };
  constexpr Case kCases[] = {
      {"to nothing, before the first read", 0, 0},
      {"inside a record", 4, 6},
      {"where a record ends, beyond the buffer", 4, 40000},
      {"beyond the first buffer, inside a record", 4, 40001},
  };
  const std::string shorter = file.string() + " became shorter while it was read";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    writeFile(file, whole);
    auto in = BufferedInputChannel::openFile(file);
    for (off_t i = 0; i < c.readBefore; ++i) in->readByte();
    ASSERT_EQ(::truncate(file.c_str(), c.cut), 0);
    try {
      while (in->hasBytesRemaining(4)) in->readInt();
      ADD_FAILURE() << "the read ended at the cut";
    } catch (const util::IoError& e) {
      EXPECT_EQ(dynamic_cast<const EndOfFileError*>(&e), nullptr);
      EXPECT_EQ(e.what(), shorter);
    }
    // The failed read consumed nothing, and fails again.
    EXPECT_THROW(in->hasBytesRemaining(4), util::IoError);
  }
  // Cut before the open: the file's own end.
  writeFile(file, std::vector<std::byte>(whole.begin(), whole.begin() + 6));
  auto cut = BufferedInputChannel::openFile(file);
  EXPECT_EQ(cut->readInt(), 0x00010203);
  EXPECT_THROW(cut->readInt(), EndOfFileError);
  EXPECT_EQ(cut->readShort(), 0x0405);
  EXPECT_EQ(cut->read(), -1);
  // Grown while it is read: read as it was at the open, to the length it
  // had then, after a seek back as well, and that length is the channel's.
  auto grown = BufferedInputChannel::openFile(file);
  writeFile(file, std::vector<std::byte>(whole.begin(), whole.begin() + 10));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    grown->seek(0);
    std::int32_t read = 0;
    while (grown->read() != -1) ++read;
    EXPECT_EQ(read, 6);
    EXPECT_FALSE(grown->hasBytesRemaining(1));
    EXPECT_THROW(grown->readInt(), EndOfFileError);
  }
  EXPECT_EQ(grown->length(), 6);
}

// A file that grows while it is read, beyond the buffer and while a record
// is read, ends for the channel where it ended at the open: a record that
// the end cut off stays cut off, however much is appended.
TEST(BufferedInputChannelTest, AFileGrownWhileItIsReadEndsAtItsOpenedLength) {
  TempDirectory dir;
  const auto file = dir.file("grown");
  const std::vector<std::byte> whole = countingBytes(100000);
  writeFile(file, std::vector<std::byte>(whole.begin(), whole.begin() + 40002));
  auto in = BufferedInputChannel::openFile(file);
  EXPECT_EQ(in->readInt(), 0x00010203);
  {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, whole.data() + 40002, 59998), 59998);
    ::close(fd);
  }
  std::int64_t read = 4;
  while (in->hasBytesRemaining(4)) {
    in->readInt();
    read += 4;
  }
  EXPECT_EQ(read, 40000);
  EXPECT_FALSE(in->hasBytesRemaining(4));
  EXPECT_EQ(in->readShort(), static_cast<std::int16_t>(0x4041));
  EXPECT_EQ(in->read(), -1);
  EXPECT_EQ(in->getFilePointer(), 40002);
}

}  // namespace
}  // namespace vaxo::core::io::binary::raw
