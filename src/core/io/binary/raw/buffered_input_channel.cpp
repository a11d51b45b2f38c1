#include "core/io/binary/raw/buffered_input_channel.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/io/binary/raw/channel_errors.hpp"
#include "core/io/binary/raw/file_io.hpp"
#include "util/errors.hpp"

// Invariants: 0 <= position_ <= limit_ <= capacity_; the file's own offset
// is the logical read position plus (limit_ - position_); a failed request
// consumes nothing.

namespace vaxo::core::io::binary::raw {

std::unique_ptr<BufferedFileInputChannel> BufferedInputChannel::openFile(const std::filesystem::path& file) {
  const int fd = file_io::open(file, O_RDONLY);
  try {
    return std::unique_ptr<BufferedFileInputChannel>(new BufferedFileInputChannel(fd, OpenedLength::of(fd, file)));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

BufferedInputChannel::BufferedInputChannel(int fd, OpenedLength opened)
    : fd_(fd), opened_(std::move(opened)), buffer_(std::make_unique_for_overwrite<std::byte[]>(kBufferSize)), capacity_(kBufferSize) {}

BufferedInputChannel::~BufferedInputChannel() {
  if (fd_ >= 0) ::close(fd_);
}

BufferedInputChannel& BufferedInputChannel::order(std::endian byteOrder) noexcept {
  order_ = byteOrder;
  return *this;
}

bool BufferedInputChannel::loadBytes(std::int32_t n) {
  if (fd_ < 0) throw ClosedChannelError();
  if (n > capacity_) throw util::IndexOutOfBoundsError(fmt::format("Buffer capacity is not large enough for {} bytes", n));
  const std::int32_t unread = limit_ - position_;
  if (unread >= n) return true;
  // The unread tail moves to the front; memmove copes with the overlap when
  // more than half of the buffer is still unread.
  if (unread > 0 && position_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + position_, static_cast<std::size_t>(unread));
  }
  position_ = 0;
  limit_ = unread;
  // One read fills the buffer from a regular file; a short read (a pipe, a
  // signal) is not taken for the end of the file. A regular file ends at
  // the length it had when it was opened, whatever was appended since.
  const std::int64_t readTo = opened_.length();
  while (limit_ < n) {
    auto room = static_cast<std::size_t>(capacity_ - limit_);
    if (readTo >= 0) {
      if (offset_ >= readTo) {
        // Its end as opened, if the file still reaches it: bytes read before
        // a cut were the file's, but a log cut meanwhile is no longer the one
        // being read, as a mapping finds too.
        opened_.require(fd_);
        break;
      }
      room = std::min(room, static_cast<std::size_t>(readTo - offset_));
    }
    stopAtReadOf(fd_);
    const std::size_t got = file_io::readSome(fd_, buffer_.get() + limit_, room);
    if (got == 0) {
      // An end before the opened length is a cut, not the log's end.
      if (readTo >= 0) opened_.fail();
      break;
    }
    offset_ += static_cast<std::int64_t>(got);
    limit_ += static_cast<std::int32_t>(got);
  }
  return limit_ >= n;
}

void BufferedInputChannel::loadBytesOrEof(std::int32_t n) {
  if (!loadBytes(n)) throw EndOfFileError();
}

std::int32_t BufferedInputChannel::available() {
  loadBytes(1);
  return limit_ - position_;
}

std::int32_t BufferedInputChannel::read() {
  if (!loadBytes(1)) return -1;
  return std::to_integer<std::int32_t>(buffer_[static_cast<std::size_t>(position_++)]);
}

std::int8_t BufferedInputChannel::readByte() {
  loadBytesOrEof(1);
  return static_cast<std::int8_t>(buffer_[static_cast<std::size_t>(position_++)]);
}

std::int32_t BufferedInputChannel::readUnsignedByte() { return readByte() & 0xFF; }

template <typename T>
T BufferedInputChannel::readPrimitive() {
  constexpr auto size = static_cast<std::int32_t>(sizeof(T));
  loadBytesOrEof(size);
  const std::byte* at = buffer_.get() + position_;
  std::uint64_t value = 0;
  for (std::int32_t i = 0; i < size; ++i) {
    const std::int32_t index = order_ == std::endian::big ? i : size - 1 - i;
    value = (value << 8) | std::to_integer<std::uint64_t>(at[index]);
  }
  position_ += size;
  return static_cast<T>(value);
}

std::int16_t BufferedInputChannel::readShort() { return readPrimitive<std::int16_t>(); }
std::int32_t BufferedInputChannel::readInt() { return readPrimitive<std::int32_t>(); }
std::int64_t BufferedInputChannel::readLong() { return readPrimitive<std::int64_t>(); }

void BufferedInputChannel::readFully(std::span<std::byte> bytes, std::int32_t offset, std::int32_t length) {
  if (length < 0) throw util::IndexOutOfBoundsError("");
  loadBytesOrEof(length);
  if (offset < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > bytes.size()) {
    throw util::IndexOutOfBoundsError("");
  }
  if (length == 0) return;
  std::memcpy(bytes.data() + offset, buffer_.get() + position_, static_cast<std::size_t>(length));
  position_ += length;
}

void BufferedInputChannel::readFully(std::span<std::byte> bytes) {
  if (bytes.size() > static_cast<std::size_t>(capacity_)) {
    throw util::IndexOutOfBoundsError(fmt::format("Buffer capacity is not large enough for {} bytes", bytes.size()));
  }
  readFully(bytes, 0, static_cast<std::int32_t>(bytes.size()));
}

void BufferedInputChannel::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  file_io::close(fd);
}

std::int64_t BufferedFileInputChannel::getFilePointer() const {
  if (fd_ < 0) throw ClosedChannelError();
  return file_io::seek(fd_, 0, SEEK_CUR) - bufferedCount();
}

void BufferedFileInputChannel::seek(std::int64_t offset) {
  discardBuffer();
  if (offset < 0) throw util::IoError("Negative seek offset");
  if (fd_ < 0) throw ClosedChannelError();
  offset_ = file_io::seek(fd_, offset, SEEK_SET);
}

std::int64_t BufferedFileInputChannel::length() const {
  if (fd_ < 0) throw ClosedChannelError();
  const std::int64_t opened = opened_.length();
  return opened >= 0 ? opened : file_io::size(fd_);
}

}  // namespace vaxo::core::io::binary::raw
