#pragma once
// Reads a file through one 32768-byte buffer: bytes, primitives in the
// channel's byte order (big-endian unless changed) and byte ranges. The
// refill is explicit: a record reader asks hasBytesRemaining(n) before it
// consumes a record, and so tells a record cut off by the end of the file
// from a complete one without consuming the partial bytes.
//
// The channel owns its file and closes it in close() or, quietly, when it is
// destroyed. A request for more bytes than the buffer holds fails with
// IndexOutOfBoundsError; a typed read or readFully past the end of the file
// fails with EndOfFileError and consumes nothing; every read of a closed
// channel fails with ClosedChannelError, even with bytes still buffered.
// A regular file is read as it was when the channel opened it: its end is
// the length it had then, and bytes appended since are not read. One that
// ends before that length when a read meets its end fails that read with
// IoError "<path> became shorter while it was read" (OpenedLength) instead
// of ending early.
// Not thread-safe. Reads allocate nothing.
//
//   auto in = BufferedInputChannel::openFile(path);
//   while (in->hasBytesRemaining(4)) use(in->readInt());

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>

#include "core/io/binary/raw/opened_length.hpp"

namespace vaxo::core::io::binary::raw {

class BufferedFileInputChannel;

class BufferedInputChannel {
 public:
  static constexpr std::int32_t kBufferSize = 32768;

  // Opens an existing file read-only, nothing buffered, at offset 0, and
  // takes its length. FileNotFoundError when the file cannot be opened.
  static std::unique_ptr<BufferedFileInputChannel> openFile(const std::filesystem::path& file);

  BufferedInputChannel(const BufferedInputChannel&) = delete;
  BufferedInputChannel& operator=(const BufferedInputChannel&) = delete;
  virtual ~BufferedInputChannel();

  BufferedInputChannel& order(std::endian byteOrder) noexcept;
  std::endian order() const noexcept { return order_; }

  // True when at least n unread bytes are buffered, refilling when needed.
  bool hasBytesRemaining(std::int32_t n) { return loadBytes(n); }
  // The buffered count after refilling an empty buffer; 0 at end of file.
  std::int32_t available();
  // The next byte as 0 to 255, or -1 at end of file.
  std::int32_t read();
  std::int8_t readByte();
  std::int32_t readUnsignedByte();
  std::int16_t readShort();
  std::int32_t readInt();
  std::int64_t readLong();
  // Copies length bytes into bytes[offset, offset + length).
  // IndexOutOfBoundsError (no text) for a negative length or a range outside
  // the array.
  void readFully(std::span<std::byte> bytes, std::int32_t offset, std::int32_t length);
  void readFully(std::span<std::byte> bytes);

  // IoError "<path> became shorter while it was read" or "<path> changed
  // while it was read" (OpenedLength::require) when the open file lost
  // bytes or was written again in place at its length since the open;
  // nothing for a closed channel or one that is no regular file.
  void requireUnchanged() const {
    if (fd_ >= 0) opened_.require(fd_);
  }

  // Closes the file; a second call does nothing.
  void close();
  bool isOpen() const noexcept { return fd_ >= 0; }

 protected:
  BufferedInputChannel(int fd, OpenedLength opened);

  // Empties the window onto the file; the file position stays.
  void discardBuffer() noexcept { position_ = limit_ = 0; }
  std::int32_t bufferedCount() const noexcept { return limit_ - position_; }

  // The file descriptor, -1 once closed.
  int fd_;
  // The length the file must keep while it is read, and where it ends.
  OpenedLength opened_;
  // The descriptor's file offset: the channel opens at 0 and moves it alone.
  std::int64_t offset_ = 0;

 private:
  // The checks and the refill behind every read: ClosedChannelError,
  // the capacity error, then true when n unread bytes are in the buffer.
  bool loadBytes(std::int32_t n);
  // loadBytes, EndOfFileError when it answers false.
  void loadBytesOrEof(std::int32_t n);
  template <typename T>
  T readPrimitive();

  std::unique_ptr<std::byte[]> buffer_;
  const std::int32_t capacity_;
  // Unread bytes are buffer_[position_, limit_).
  std::int32_t position_ = 0;
  std::int32_t limit_ = 0;
  std::endian order_ = std::endian::big;
};

// The file variant, with the file-position queries that cut byte windows out
// of a file. Each fails with ClosedChannelError once the channel is closed.
class BufferedFileInputChannel final : public BufferedInputChannel {
 public:
  // The file offset of the next unread byte.
  std::int64_t getFilePointer() const;
  // Drops what is buffered, then moves to the offset. IoError "Negative seek
  // offset" for a negative offset (the buffer is dropped all the same).
  void seek(std::int64_t offset);
  // Where the file ends for this channel: its length at the open (the
  // current length of what has none, a FIFO).
  std::int64_t length() const;

 private:
  friend class BufferedInputChannel;
  BufferedFileInputChannel(int fd, OpenedLength opened) : BufferedInputChannel(fd, std::move(opened)) {}
};

}  // namespace vaxo::core::io::binary::raw
