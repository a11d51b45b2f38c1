/*
 * Implements the sinks: converted values and raw bytes all end in a kind's own writeBytes, or in a
 * shortcut that bypasses it. The buffer sink copies into a caller's buffer, the output-stream sink
 * passes bytes to a stream it owns, and the file sink gathers them before writing at an explicit
 * file position. A deflated child sink chains these: its stream compresses into a window and
 * writes that through the parent's stream view. The child must therefore be closed before the
 * parent, since closing it emits the rest of the compressed data.
 */
#include "matlab/mat/types/sinks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "matlab/mat/util/casts.hpp"
#include "matlab/mat/util/errors.hpp"
#include "util/errors.hpp"
#include "util/replacing_file.hpp"
#include "util/shown.hpp"

namespace vaxo::matlab::mat::types {

using vaxo::util::IndexOutOfBoundsError;
using vaxo::util::IoError;
using util::ByteBuffer;

namespace {

// Subtracting after the offset check avoids the overflow that offset + length could have. An empty
// range at the very end passes.
void checkRange(std::span<const std::byte> bytes, std::size_t offset, std::size_t length) {
  if (offset > bytes.size() || length > bytes.size() - offset) throw IndexOutOfBoundsError("");
}

std::string reason(int error) { return std::generic_category().message(error); }

}  // namespace

// ---------------------------------------------------------------- AbstractSink

std::size_t AbstractSink::internalSizeFor(std::size_t requested) {
  // A request of 300 gives 512, and 10 gives 256. The result is always a multiple of 4, so
  // writeInts can fill it with whole values.
  return std::bit_ceil(std::max<std::size_t>(requested, 256));
}

// view_ only stores the reference to this sink, so handing out *this during construction calls
// nothing on it.
AbstractSink::AbstractSink(std::size_t requested) : view_(*this), scratch_(internalSizeFor(requested)) {}

Sink& AbstractSink::writeInt(std::int32_t value) {
  // order() is called rather than reading order_, because a subclass may keep its order elsewhere,
  // as BufferSink does.
  util::putValue(static_cast<std::uint32_t>(value), order(), scratch_.data());
  return writeBytes(scratch_, 0, 4);
}

Sink& AbstractSink::writeShort(std::int16_t value) {
  util::putValue(static_cast<std::uint16_t>(value), order(), scratch_.data());
  return writeBytes(scratch_, 0, 2);
}

Sink& AbstractSink::writeLong(std::int64_t value) {
  util::putValue(static_cast<std::uint64_t>(value), order(), scratch_.data());
  return writeBytes(scratch_, 0, 8);
}

Sink& AbstractSink::writeInts(std::span<const std::int32_t> values, std::size_t offset, std::size_t length) {
  if (offset > values.size() || length > values.size() - offset) throw IndexOutOfBoundsError("");
  const ByteOrder byteOrder = order();
  while (length > 0) {
    // With a 256-byte internal buffer, 100 values go out as 256 bytes (64 values) and then 144
    // bytes (36 values).
    const std::size_t n = std::min(scratch_.size(), 4 * length);
    for (std::size_t i = 0; i < n / 4; ++i) {
      util::putValue(static_cast<std::uint32_t>(values[offset + i]), byteOrder, scratch_.data() + 4 * i);
    }
    writeBytes(scratch_, 0, n);
    offset += n / 4;
    length -= n / 4;
  }
  return *this;
}

Sink& AbstractSink::writeByteBuffer(ByteBuffer& buffer) {
  // Native and ordinary memory alike are addressable here, so the bytes go
  // on in one call instead of through the internal buffer.
  const std::size_t n = buffer.remaining();
  writeBytes(std::span<const std::byte>(buffer.data() + buffer.position(), n), 0, n);
  // Moved only after the write returned, so a write that throws leaves the caller's buffer
  // position where it was.
  buffer.position(buffer.position() + n);
  return *this;
}

namespace {

// Deflates what it is given into target with the caller's deflater: no
// flush while input arrives, finish at close, both through an output
// window of n bytes written on after every call.
class DeflatingStream final : public OutputStream {
 public:
  // The deflater and target are held by reference and must outlive this stream. n must not be 0,
  // or deflate would have no room for output.
  DeflatingStream(util::Deflater& deflater, OutputStream& target, std::size_t n)
      : deflater_(deflater), target_(target), window_(n) {}

  void write(const std::byte* bytes, std::size_t length) override {
    if (closed_) throw IoError("write beyond end of stream");
    if (length == 0) return;
    z_stream& z = deflater_.stream();
    // zlib counts input in uInt; a larger range goes in pieces.
    while (length > 0) {
      const std::size_t piece = std::min<std::size_t>(length, std::numeric_limits<uInt>::max());
      // zlib's input pointer may be non-const, hence the cast; deflate only reads the input.
      z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(bytes));
      z.avail_in = static_cast<uInt>(piece);
      while (z.avail_in > 0) run(Z_NO_FLUSH);
      bytes += piece;
      length -= piece;
    }
  }

  void close() override {
    if (closed_) return;
    // Set before finishing, so a close that throws is not run again by a second call.
    closed_ = true;
    z_stream& z = deflater_.stream();
    z.next_in = nullptr;
    z.avail_in = 0;
    // One call may fill the window before the stream ends, so finishing repeats until zlib reports
    // the end; run empties the window each time.
    while (run(Z_FINISH) != Z_STREAM_END) {
    }
    // For a stream made by writeDeflated the target is the parent's view, whose close does
    // nothing, so the parent stays open.
    target_.close();
  }

 private:
  // Makes one deflate call into an empty window and passes on what it produced. Returns zlib's
  // result so that close can tell when the stream has ended.
  int run(int flush) {
    z_stream& z = deflater_.stream();
    z.next_out = reinterpret_cast<Bytef*>(window_.data());
    z.avail_out = static_cast<uInt>(window_.size());
    const int result = deflate(&z, flush);
    // Z_BUF_ERROR is not fatal in zlib: it means that no progress was possible with the given
    // input and output space.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      throw IoError("zlib deflate failed (" + std::to_string(result) + ")");
    }
    const std::size_t produced = window_.size() - z.avail_out;
    // Without this check the loops in write and close would spin forever on a call that neither
    // consumes nor produces anything.
    if (result == Z_BUF_ERROR && produced == 0 && (flush == Z_FINISH || z.avail_in > 0)) {
      throw IoError("zlib deflate made no progress");
    }
    if (produced > 0) target_.write(window_.data(), produced);
    return result;
  }

  util::Deflater& deflater_;
  OutputStream& target_;
  std::vector<std::byte> window_;  // compressed bytes on their way to the parent
  bool closed_ = false;
};

// Writes straight into the shared buffer, whose position serves as the sink's position. Moving
// either one moves the other.
class BufferSink final : public AbstractSink {
 public:
  // The base is initialized before buffer_, so remaining() is read before the pointer is moved.
  // The request is capped at 4096, as larger int runs can go in pieces.
  explicit BufferSink(util::BufferPtr buffer)
      : AbstractSink(std::min<std::size_t>(buffer->remaining(), 4096)), buffer_(std::move(buffer)) {}

  void close() override {}
  // The buffer's order is the sink's: every value written lands in it.
  ByteOrder order() const override { return buffer_->order(); }
  Sink& order(ByteOrder order) override {
    buffer_->order(order);
    return *this;
  }
  std::int64_t position() const override { return static_cast<std::int64_t>(buffer_->position()); }
  Sink& position(std::int64_t position) override {
    const std::int32_t narrowed = util::Casts::sint32(position);
    if (narrowed < 0) throw vaxo::util::IllegalArgumentError("newPosition < 0: (" + std::to_string(narrowed) + " < 0)");
    buffer_->position(static_cast<std::size_t>(narrowed));
    return *this;
  }
  Sink& writeBytes(std::span<const std::byte> bytes, std::size_t offset, std::size_t length) override {
    checkRange(bytes, offset, length);
    // Checked before copying, so an overflowing write leaves the buffer and its position
    // unchanged.
    if (buffer_->remaining() < length) throw util::BufferOverflowError();
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (length > 0) std::memcpy(buffer_->data() + buffer_->position(), bytes.data() + offset, length);
    buffer_->position(buffer_->position() + length);
    return *this;
  }
  // Converts in place and skips the internal buffer; the result is the same as that of the
  // inherited version.
  Sink& writeInt(std::int32_t value) override {
    if (buffer_->remaining() < 4) throw util::BufferOverflowError();
    util::putValue(static_cast<std::uint32_t>(value), buffer_->order(), buffer_->data() + buffer_->position());
    buffer_->position(buffer_->position() + 4);
    return *this;
  }

 private:
  util::BufferPtr buffer_;
};

// Owns its stream and forwards each range to it. Seeking is refused because bytes already handed
// to the stream cannot be taken back.
class OutputStreamSink final : public AbstractSink {
 public:
  OutputStreamSink(std::unique_ptr<OutputStream> stream, std::size_t requested)
      : AbstractSink(std::max<std::size_t>(requested, 1024)), stream_(std::move(stream)) {}

  void close() override { stream_->close(); }
  using AbstractSink::order;
  // The count of bytes written into the sink, before compression.
  std::int64_t position() const override { return written_; }
  Sink& position(std::int64_t /*position*/) override {
    throw vaxo::util::UnsupportedOperationError("a compressing sink cannot move its position");
  }
  Sink& writeBytes(std::span<const std::byte> bytes, std::size_t offset, std::size_t length) override {
    checkRange(bytes, offset, length);
    stream_->write(bytes.data() + offset, length);
    // Counted after the stream accepted the range, so a write that throws adds nothing.
    written_ += static_cast<std::int64_t>(length);
    return *this;
  }

 private:
  std::unique_ptr<OutputStream> stream_;
  std::int64_t written_ = 0;
};

// ------------------------------------------------------- the streaming file

// Writes a new file through one 32 KiB write buffer; pwrite at the file
// position, looping over short writes and EINTR. Invariant: the logical
// position is the file position plus the pending bytes.
class StreamingFileSink final : public AbstractSink {
 public:
  static constexpr std::size_t kWriteBufferSize = 32768;

  StreamingFileSink(int fd, std::filesystem::path path)
      : AbstractSink(4096), fd_(fd), path_(std::move(path)), pending_(ByteBuffer::allocateNative(kWriteBufferSize)) {}

  ~StreamingFileSink() override {
    // Unfinished: what stood at the name stays, the temporary goes.
    output_.reset();
    // Pending bytes are not flushed here; only close() writes them out. After close() fd_ is -1,
    // so the descriptor is not closed twice.
    if (fd_ >= 0) ::close(fd_);
  }

  // The output that a close() that succeeds puts in place.
  void replaces(std::unique_ptr<vaxo::util::ReplacingFile> output) noexcept { output_ = std::move(output); }

  // Flushes, syncs, releases the resources and only then commits the replacement file. A second
  // call returns at once.
  void close() override {
    if (fd_ < 0) return;
    // The descriptor and the write buffer go whatever the flush and sync
    // say; the first of their errors is the close's.
    std::exception_ptr failure;
    try {
      flush();
      if (::fdatasync(fd_) != 0) throw IoError("Could not write " + vaxo::util::shown(path_.native()) + " (" + reason(errno) + ")");
    } catch (...) {
      failure = std::current_exception();
    }
    const int fd = fd_;
    // Cleared before any error is raised, so neither the destructor nor another close() touches a
    // descriptor number the system may have reused.
    fd_ = -1;
    const int closed = ::close(fd);
    // Saved at once, because later calls may overwrite errno.
    const int closeError = errno;
    util::Unsafe9R::invokeCleaner(*pending_);
    // Moved to a local so that either throw below destroys the output uncommitted.
    std::unique_ptr<vaxo::util::ReplacingFile> output = std::move(output_);
    if (failure) std::rethrow_exception(failure);
    if (closed != 0) throw IoError("Could not write " + vaxo::util::shown(path_.native()) + " (" + reason(closeError) + ")");
    // Reached only when flush, sync and close all succeeded. A sink made by openStreamingFile or
    // adoptStreamingFile has no output and wrote in place.
    if (output) output->commit();
  }

  using AbstractSink::order;
  // With 32768 bytes in the file and 100 pending, the position is 32868.
  std::int64_t position() const override { return filePosition_ + static_cast<std::int64_t>(pending_->position()); }
  Sink& position(std::int64_t position) override {
    if (position < 0) throw vaxo::util::IllegalArgumentError("Negative position");
    // Pending bytes belong at the old position, so they must be written before it changes. With
    // 100 bytes pending at 0, position(8) writes bytes 0 to 99 first, and the next write then
    // patches from 8.
    flush();
    filePosition_ = position;
    return *this;
  }

  Sink& writeBytes(std::span<const std::byte> bytes, std::size_t offset, std::size_t length) override {
    checkRange(bytes, offset, length);
    while (length > 0) {
      // With 32000 bytes pending, a write of 1000 copies 768, flushes, and then copies the
      // remaining 232.
      const std::size_t n = std::min(kWriteBufferSize - pending_->position(), length);
      std::memcpy(pending_->data() + pending_->position(), bytes.data() + offset, n);
      pending_->position(pending_->position() + n);
      offset += n;
      length -= n;
      // Flushing as soon as the buffer is full keeps room for at least one byte, so n above is
      // never 0 and the loop advances.
      if (pending_->position() == kWriteBufferSize) flush();
    }
    return *this;
  }

  Sink& writeByteBuffer(ByteBuffer& buffer) override {
    // Earlier bytes must reach the file first, since the buffer's content is then written directly
    // at the file position.
    flush();
    const std::size_t n = buffer.remaining();
    writeFully(buffer.data() + buffer.position(), n);
    buffer.position(buffer.limit());
    return *this;
  }

 private:
  void flush() {
    const std::size_t n = pending_->position();
    if (n == 0) return;
    writeFully(pending_->data(), n);
    // Reset after the write; writeFully has by then advanced filePosition_ by n, so the logical
    // position stays the same.
    pending_->position(0);
  }

  // Advances filePosition_ with each partial write, so it always matches what pwrite has accepted.
  void writeFully(const std::byte* bytes, std::size_t length) {
    if (fd_ < 0) throw IoError("Stream closed");
    while (length > 0) {
      const ssize_t written = ::pwrite(fd_, bytes, length, static_cast<off_t>(filePosition_));
      if (written < 0) {
        if (errno == EINTR) continue;
        throw IoError("Could not write " + vaxo::util::shown(path_.native()) + " (" + reason(errno) + ")");
      }
      if (written == 0) throw IoError("Could not write " + vaxo::util::shown(path_.native()) + " (no progress)");
      const auto n = static_cast<std::size_t>(written);
      bytes += n;
      length -= n;
      filePosition_ += static_cast<std::int64_t>(n);
    }
  }

  // Owned by the sink; -1 once closed.
  int fd_;
  std::filesystem::path path_;
  std::unique_ptr<vaxo::util::ReplacingFile> output_;  // put in place by close(), for newStreamingFile
  util::BufferPtr pending_;       // bytes written but not yet in the file
  std::int64_t filePosition_ = 0;  // where the pending bytes belong
};

}  // namespace

// The returned sink refers to this sink and to the deflater, so both must outlive it. It starts
// with this sink's byte order and asks for an internal buffer of the same size, raised to 1024 if
// smaller.
std::unique_ptr<Sink> AbstractSink::writeDeflated(util::Deflater& deflater) {
  const std::size_t n = scratch_.size();
  auto stream = std::make_unique<DeflatingStream>(deflater, view_, n);
  auto sink = Sinks::wrapNonSeeking(std::move(stream), static_cast<std::int32_t>(n));
  sink->order(order());
  return sink;
}

std::unique_ptr<Sink> Sinks::wrap(const util::BufferPtr& buffer) { return std::make_unique<BufferSink>(buffer); }

// A negative size counts as 0, which the sink then raises to its minimum.
std::unique_ptr<Sink> Sinks::wrapNonSeeking(std::unique_ptr<OutputStream> stream, std::int32_t size) {
  return std::make_unique<OutputStreamSink>(std::move(stream), size < 0 ? 0 : static_cast<std::size_t>(size));
}

void Sinks::deleteFileIfExists(const std::filesystem::path& file) {
  std::error_code error;
  // The link itself is examined, not its target, so a dangling symbolic link counts as existing
  // and is removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return;
  if (!std::filesystem::remove(file, error) || error) {
    throw IoError("Failed to overwrite " + vaxo::util::shown(std::filesystem::absolute(file, error).native()));
  }
}

void Sinks::createParentDirs(const std::filesystem::path& file) {
  std::error_code error;
  // Resolves the part of the path that exists and normalizes the rest, so folders still to be made
  // are no error.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
  const std::filesystem::path parent = canonical.parent_path();
  if (parent.empty()) return;
  // Writable and searchable by their owner whatever the umask, as every
  // folder a run makes.
  if (vaxo::util::makeFolders(parent) != 0) {
    throw IoError("Unable to create parent directories of " + vaxo::util::shown(file.native()));
  }
}

std::unique_ptr<Sink> Sinks::newStreamingFile(const std::filesystem::path& file) {
  // Never deleted first: the new file replaces the old one whole at close().
  auto output = std::make_unique<vaxo::util::ReplacingFile>(file, vaxo::util::OutputAccess::Seeking);
  const int fd = output->takeDescriptor();
  if (::ftruncate(fd, 0) != 0) {
    // Saved before closing the descriptor, which could overwrite errno. No sink owns the
    // descriptor yet, so it is closed by hand.
    const int error = errno;
    ::close(fd);
    throw IoError("Could not write " + vaxo::util::shown(file.native()) + " (" + reason(error) + ")");
  }
  auto sink = std::make_unique<StreamingFileSink>(fd, file);
  // From here close() commits the output, while destroying the sink unclosed discards it.
  sink->replaces(std::move(output));
  return sink;
}

std::unique_ptr<Sink> Sinks::openStreamingFile(const std::filesystem::path& file) {
  // Emptied by the sink that takes it.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw IoError(vaxo::util::shown(file.native()) + " (" + reason(errno) + ")");
  return adoptStreamingFile(fd, file);
}

// Takes over fd from the start: if emptying the file or building the sink fails, the descriptor is
// closed before the error goes on, so the caller must not close it again.
std::unique_ptr<Sink> Sinks::adoptStreamingFile(int fd, const std::filesystem::path& name) {
  try {
    if (::ftruncate(fd, 0) != 0) throw IoError("Could not write " + vaxo::util::shown(name.native()) + " (" + reason(errno) + ")");
    return std::make_unique<StreamingFileSink>(fd, name);
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace vaxo::matlab::mat::types
