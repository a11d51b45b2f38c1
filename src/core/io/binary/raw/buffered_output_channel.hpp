#pragma once
// Collects output in one 32768-byte buffer and hands it to the file in large
// blocks: a byte range always enters the buffer whole (after a flush when it
// does not fit), and a source view of a full buffer or more goes straight to
// the file after what is pending.
//
// The channel owns its file. close() flushes, forces the data (not the
// metadata) to storage and closes the file; the file is closed even when the
// flush or the force fails, and that failure reaches the caller. A channel
// destroyed without close() is closed quietly the same way. A file of
// createFile is written as a ReplacingFile and put in place by a close()
// that succeeds; destroyed without one, it leaves what stood there. Writes to a
// closed channel fail with ClosedChannelError, so nothing is taken in that
// could never reach the file. Write errors of the file surface from the
// flush that hands the bytes over. Not thread-safe; writes allocate nothing.
//
//   auto out = BufferedOutputChannel::createFile(path);
//   out->write(std::as_bytes(std::span(line)));
//   out->close();

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "glue/byte_buffer.hpp"

namespace vaxo::util {
class ReplacingFile;
}

namespace vaxo::core::io::binary::raw {

class BufferedOutputChannel {
 public:
  static constexpr std::int32_t kBufferSize = 32768;

  // A new file for the path, written under a temporary name beside it (a
  // link followed) and put in place at close(), as util::ReplacingFile
  // writes it; a device or FIFO there is written into. A file that cannot
  // be made (its folder missing, say) fails with UncheckedIoError, whose
  // nested cause is the FileNotFoundError "<file> (<reason>)".
  static std::unique_ptr<BufferedOutputChannel> createFile(const std::filesystem::path& file);
  // Takes over fd, open for writing; name is what write failures name.
  static std::unique_ptr<BufferedOutputChannel> adoptFile(int fd, std::string name);

  BufferedOutputChannel(const BufferedOutputChannel&) = delete;
  BufferedOutputChannel& operator=(const BufferedOutputChannel&) = delete;
  virtual ~BufferedOutputChannel();

  // Kept for the writers of multi-byte values; the byte writes ignore it.
  BufferedOutputChannel& order(std::endian byteOrder) noexcept;
  std::endian order() const noexcept { return order_; }

  // Writes the source's bytes from its position to its limit and moves its
  // position past them; returns their count.
  std::int32_t write(glue::ByteBuffer& source);
  // Appends bytes[offset, offset + length). IndexOutOfBoundsError (no text)
  // for a range outside the array; more than the buffer holds fails with
  // the capacity error and writes nothing; a length of 0 does nothing.
  void write(std::span<const std::byte> bytes, std::int32_t offset, std::int32_t length);
  void write(std::span<const std::byte> bytes);

  // Makes room for n bytes, flushing when fewer are free. IndexOutOfBoundsError
  // "Buffer capacity is not large enough for <n> bytes" beyond the capacity.
  void ensureSpace(std::int32_t n);
  // Hands the pending bytes to the file.
  void flush();
  // Flush, force, close. A second call fails with ClosedChannelError.
  void close();
  bool isOpen() const noexcept { return fd_ >= 0; }

 protected:
  // name: the file's path, which write failures name.
  BufferedOutputChannel(int fd, std::string name);

 private:
  void checkOpen() const;

  // The file descriptor, -1 once closed.
  int fd_;
  std::string name_;
  std::unique_ptr<std::byte[]> buffer_;
  const std::int32_t capacity_;
  // Pending bytes are buffer_[0, position_).
  std::int32_t position_ = 0;
  std::endian order_ = std::endian::big;
  // The output that close() puts in place, for a file of createFile.
  std::unique_ptr<util::ReplacingFile> output_;
};

// The file variant that createFile makes.
class BufferedFileOutputChannel final : public BufferedOutputChannel {
 private:
  friend class BufferedOutputChannel;
  BufferedFileOutputChannel(int fd, std::string name) : BufferedOutputChannel(fd, std::move(name)) {}
};

}  // namespace vaxo::core::io::binary::raw
