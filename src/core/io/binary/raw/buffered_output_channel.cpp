/*
 * Gathers small writes in one buffer and passes them to a descriptor through file_io::writeAll.
 * The byte-range writes make room with ensureSpace, which flushes when the free tail is too short,
 * and then append at position_. close() runs flush, force and close in that order, and commits
 * output_, if there is one, only when all three succeeded. The sign of fd_ is the open state that
 * checkOpen tests.
 */
#include "core/io/binary/raw/buffered_output_channel.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/io/binary/raw/channel_errors.hpp"
#include "core/io/binary/raw/file_io.hpp"
#include "util/errors.hpp"
#include "util/replacing_file.hpp"

// Invariants: 0 <= position_ <= capacity_; pending bytes leave the buffer
// only by a flush that wrote all of them.

namespace vaxo::core::io::binary::raw {

namespace {

[[noreturn]] void throwCapacity(std::int64_t n) {
  throw util::IndexOutOfBoundsError(fmt::format("Buffer capacity is not large enough for {} bytes", n));
}

}  // namespace

std::unique_ptr<BufferedOutputChannel> BufferedOutputChannel::createFile(const std::filesystem::path& file) {
  std::unique_ptr<util::ReplacingFile> output;
  try {
    output = std::make_unique<util::ReplacingFile>(file, util::OutputAccess::Sequential, util::OutputFolder::Existing);
  } catch (const util::IoError& error) {
    // The cause names the file and the reason, as an open of it would.
    std::string cause = error.what();
    for (const std::string_view head : {std::string_view("Could not write "), std::string_view("Could not create ")}) {
      if (cause.starts_with(head)) cause.erase(0, head.size());
    }
    // Thrown and caught at once because throw_with_nested attaches the exception being handled,
    // which in the inner handler is the FileNotFoundError and not the IoError.
    try {
      throw FileNotFoundError(cause);
    } catch (const FileNotFoundError& notFound) {
      std::throw_with_nested(UncheckedIoError(notFound.what()));
    }
  }
  std::unique_ptr<BufferedOutputChannel> channel = adoptFile(output->takeDescriptor(), file.string());
  channel->output_ = std::move(output);
  return channel;
}

// Owns fd from the call on: if the construction throws, fd is closed here, so the caller must not
// close it again.
std::unique_ptr<BufferedOutputChannel> BufferedOutputChannel::adoptFile(int fd, std::string name) {
  try {
    return std::unique_ptr<BufferedOutputChannel>(new BufferedFileOutputChannel(fd, std::move(name)));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

BufferedOutputChannel::BufferedOutputChannel(int fd, std::string name)
    : fd_(fd),
      name_(std::move(name)), buffer_(std::make_unique_for_overwrite<std::byte[]>(kBufferSize)), capacity_(kBufferSize) {}

BufferedOutputChannel::~BufferedOutputChannel() {
  // Unfinished: what stood at the name stays, the temporary goes.
  output_.reset();
  if (fd_ < 0) return;
  try {
    // With output_ already gone, this close still flushes the pending bytes but has nothing to
    // commit.
    close();
  } catch (const std::exception&) {
    // closed quietly: the owner that wanted the failure called close()
  }
}

BufferedOutputChannel& BufferedOutputChannel::order(std::endian byteOrder) noexcept {
  order_ = byteOrder;
  return *this;
}

void BufferedOutputChannel::checkOpen() const {
  if (fd_ < 0) throw ClosedChannelError();
}

std::int32_t BufferedOutputChannel::write(glue::ByteBuffer& source) {
  checkOpen();
  const std::int32_t n = source.remaining();
  const std::byte* bytes = source.data() + source.position();
  // From 32768 bytes on, the source skips the buffer; the flush before it keeps the bytes in the
  // order they were written.
  if (n >= capacity_) {
    flush();
    file_io::writeAll(fd_, bytes, static_cast<std::size_t>(n), name_);
  } else {
    ensureSpace(n);
    if (n > 0) std::memcpy(buffer_.get() + position_, bytes, static_cast<std::size_t>(n));
    position_ += n;
  }
  // Reached only when the bytes were taken, so a failed write leaves the source's position where
  // it was.
  source.position(source.position() + n);
  return n;
}

void BufferedOutputChannel::write(std::span<const std::byte> bytes, std::int32_t offset, std::int32_t length) {
  // The signs are tested first, so the casts keep the values and the sum is formed in std::size_t,
  // where two large int32 values do not overflow.
  if (length < 0 || offset < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > bytes.size()) {
    throw util::IndexOutOfBoundsError("");
  }
  if (length == 0) return;
  checkOpen();
  ensureSpace(length);
  std::memcpy(buffer_.get() + position_, bytes.data() + offset, static_cast<std::size_t>(length));
  position_ += length;
}

void BufferedOutputChannel::write(std::span<const std::byte> bytes) {
  // Tested before the cast below, which could cut a larger size down to a wrong int32.
  if (bytes.size() > static_cast<std::size_t>(capacity_)) throwCapacity(static_cast<std::int64_t>(bytes.size()));
  write(bytes, 0, static_cast<std::int32_t>(bytes.size()));
}

void BufferedOutputChannel::ensureSpace(std::int32_t n) {
  if (n > capacity_) throwCapacity(n);
  // With 32000 bytes pending, 768 are free: n = 768 still fits, n = 769 flushes first.
  if (capacity_ - position_ < n) flush();
}

void BufferedOutputChannel::flush() {
  if (position_ == 0) return;
  checkOpen();
  file_io::writeAll(fd_, buffer_.get(), static_cast<std::size_t>(position_), name_);
  position_ = 0;
}

void BufferedOutputChannel::close() {
  checkOpen();
  std::exception_ptr failure;
  try {
    flush();
    file_io::forceData(fd_, name_);
  } catch (...) {
    failure = std::current_exception();
  }
  const int fd = fd_;
  // Cleared before the descriptor is closed, so that neither a second close() nor the destructor
  // touches a number the system may have reused.
  fd_ = -1;
  try {
    file_io::close(fd, name_);
  } catch (...) {
    // The earliest failure is the one reported; a later close error does not replace it.
    if (!failure) failure = std::current_exception();
  }
  if (failure) {
    output_.reset();
    std::rethrow_exception(failure);
  }
  if (output_) {
    // Moved to a local, so the output is released on return even if commit() throws.
    const std::unique_ptr<util::ReplacingFile> output = std::move(output_);
    output->commit();
  }
}

}  // namespace vaxo::core::io::binary::raw
