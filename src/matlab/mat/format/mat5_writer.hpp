#pragma once
// Writes a Mat5File to a positioned sink: the 128-byte header, then every
// root variable in entry order, each as one Compressed element (a zlib
// stream at the writer's level) or, at level 0, as its bare Matrix element.
//
// With a task pool, each variable is compressed by a task of its own into a
// buffer from the allocator, in one call (WholeDeflater) that reads the
// bulk of the variable where it lies; the writer's thread writes the
// finished buffers strictly in entry order and gives them back. At most a window of
// variables is in flight at once (twice the pool's size), so the
// compression buffers never add up to the file's size. After any failure
// every task still in flight is awaited and its buffer given back before the
// error leaves writeMat, so no task outlives the arrays or the allocator.
// One writer serves one file on one thread; the sink, the pool and the
// allocator are the caller's and outlive it.

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>

#include "matlab/mat/format/mat5_file.hpp"
#include "matlab/mat/format/mat5_serializable.hpp"
#include "matlab/mat/types/mat_file.hpp"
#include "matlab/mat/types/sink.hpp"
#include "matlab/mat/util/deflater.hpp"
#include "matlab/mat/util/task_pool.hpp"

namespace vaxo::matlab::mat::format {

class Mat5Writer {
 public:
  // A writer at compression level 1, compressing on the caller's thread.
  explicit Mat5Writer(types::Sink& sink);
  Mat5Writer(const Mat5Writer&) = delete;
  Mat5Writer& operator=(const Mat5Writer&) = delete;
  // Awaits whatever is still in flight (a writer left by an exception).
  ~Mat5Writer();

  // 0 writes plain Matrix elements; 1 to 9 are zlib levels.
  Mat5Writer& setDeflateLevel(int level);
  // NullArgumentError "empty executor service" / "empty buffer allocator".
  Mat5Writer& enableConcurrentCompression(util::TaskPool* pool, BufferAllocator* allocator);
  // Variables in flight at once; 0 means twice the pool's size.
  Mat5Writer& setWindow(std::size_t window);

  // IllegalArgumentError "MatFile does not support the MAT5 format" for
  // anything but a Mat5File, before any byte is written. Failures of the
  // tasks and of writing their results come as IoError carrying the
  // failure (std::throw_with_nested) with its text as message.
  Mat5Writer& writeMat(const types::MatFile* file);
  // IllegalArgumentError "Root Array can't have an empty name".
  Mat5Writer& writeArray(const std::string& name, bool isGlobal, const std::shared_ptr<types::Array>& array);
  // Writes every pending result in order.
  void flush();

  // The most results that were ever waiting at once (for tests).
  std::size_t peakInFlight() const noexcept { return peakInFlight_; }

 private:
  struct Result {
    util::BufferPtr buffer;  // the finished compressed element, position 0 to limit
  };
  struct Pending {
    std::future<Result> future;
    // Plain variables queued behind compressed ones.
    std::string name;
    bool global = false;
    std::shared_ptr<types::Array> array;
    bool plain = false;
  };

  void writeOldest();
  void drain() noexcept;
  std::size_t window() const;

  types::Sink& sink_;
  int level_ = 1;
  util::TaskPool* pool_ = nullptr;
  BufferAllocator* allocator_ = nullptr;
  std::size_t window_ = 0;
  std::deque<Pending> flushActions_;
  std::unique_ptr<util::Deflater> deflater_;  // single-threaded mode only, reused
  std::size_t peakInFlight_ = 0;
};

// Bytes a compressed element of a matrix element of uncompressed bytes can
// take at most, from either deflater, computed in 64 bits, plus the tag.
std::int64_t compressedElementBound(std::int64_t uncompressed);

}  // namespace vaxo::matlab::mat::format
