/*
 * Writes variables to a sink one after another, either directly on the calling thread or through
 * compression tasks whose results wait in a queue. writeArray chooses the route from the level,
 * the pool and whether the queue holds entries; writeOldest takes entries off the front, so file
 * order is the order of the calls however the tasks finish. flush writes what is queued, while
 * drain throws it away but still waits for the tasks and returns their buffers. Only the calling
 * thread touches the sink and the queue.
 */
#include "matlab/mat/format/mat5_writer.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "matlab/mat/format/mat5_write_util.hpp"
#include "matlab/mat/types/sinks.hpp"
#include "matlab/mat/util/casts.hpp"
#include "util/errors.hpp"

namespace vaxo::matlab::mat::format {

using vaxo::util::IllegalArgumentError;
using vaxo::util::IoError;

// An uncompressed size of 4096 gives 4096 + 1 + 0 + 0 + 13 = 4110, or the whole-buffer bound if
// larger, plus 8 for the tag: at least 4118. Tasks allocate this much up front, since their
// buffers do not grow.
std::int64_t compressedElementBound(std::int64_t uncompressed) {
  // zlib's compressBound with the default memory level (deflate never grows
  // a stream past this, stored blocks and wrapper included) or the whole
  // buffer deflater's, whichever is larger, and the tag.
  const std::int64_t n = uncompressed;
  const auto whole = static_cast<std::int64_t>(util::WholeDeflater::bound(static_cast<std::size_t>(n)));
  return std::max(n + (n >> 12) + (n >> 14) + (n >> 25) + 13, whole) + 8;
}

namespace {

// Raises the failure in hand as an IoError with its text that carries it.
[[noreturn]] void rethrowAsIoError() {
  try {
    // Rethrows to sort the failure by type. Memory exhaustion and errors that are already IoError
    // pass unchanged, and so does anything not derived from std::exception.
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const IoError&) {
    throw;
  } catch (const std::exception& failure) {
    std::throw_with_nested(IoError(failure.what()));
  }
}

}  // namespace

Mat5Writer::Mat5Writer(types::Sink& sink) : sink_(sink) {}

Mat5Writer::~Mat5Writer() { drain(); }

Mat5Writer& Mat5Writer::setDeflateLevel(int level) {
  if (level < 0 || level > 9) throw IllegalArgumentError("invalid compression level");
  // Read when an array is submitted and copied into its task, so a change affects later arrays
  // only.
  level_ = level;
  return *this;
}

// Tasks allocate from, and on failure release to, the allocator on pool threads while the writer
// releases on its own, so the allocator must stand concurrent calls.
Mat5Writer& Mat5Writer::enableConcurrentCompression(util::TaskPool* pool, BufferAllocator* allocator) {
  if (pool == nullptr) throw vaxo::util::NullArgumentError("empty executor service");
  if (allocator == nullptr) throw vaxo::util::NullArgumentError("empty buffer allocator");
  pool_ = pool;
  allocator_ = allocator;
  return *this;
}

Mat5Writer& Mat5Writer::setWindow(std::size_t window) {
  window_ = window;
  return *this;
}

std::size_t Mat5Writer::window() const {
  // A pool of 4 threads gives a window of 8, so finished results can wait for their turn while the
  // threads stay busy.
  if (window_ > 0) return window_;
  return pool_ != nullptr ? 2 * pool_->size() : 1;
}

Mat5Writer& Mat5Writer::writeMat(const types::MatFile* file) {
  const auto* mat5 = dynamic_cast<const Mat5File*>(file);
  if (mat5 == nullptr) throw IllegalArgumentError("MatFile does not support the MAT5 format");
  try {
    mat5->writeFileHeader(sink_);
    for (const types::MatFile::Entry& entry : mat5->getEntries()) writeArray(entry.name, entry.global, entry.value);
    flush();
  } catch (...) {
    // Nothing may still read the arrays or hold a buffer once the caller
    // starts releasing them.
    drain();
    throw;
  }
  return *this;
}

Mat5Writer& Mat5Writer::writeArray(const std::string& name, bool isGlobal,
                                   const std::shared_ptr<types::Array>& array) {
  if (name.empty()) throw IllegalArgumentError("Root Array can't have an empty name");
  if (level_ == 0) {
    if (!flushActions_.empty()) {
      // Writing now would put this variable ahead of compressed ones still waiting, so it queues
      // behind them. The shared pointer keeps the array alive until then.
      flushActions_.push_back(Pending{{}, name, isGlobal, array, true});
      return *this;
    }
    auto* serial = dynamic_cast<Mat5Serializable*>(array.get());
    if (serial == nullptr) throw IllegalArgumentError("Array does not support the MAT5 format");
    serial->writeMat5(name, isGlobal, sink_);
    return *this;
  }
  if (pool_ == nullptr) {
    // Entries start to queue only in pool mode, and anything written directly here would overtake
    // them.
    if (!flushActions_.empty()) {
      throw vaxo::util::IllegalStateError("Expected flush actions to be empty when writing single threaded");
    }
    if (deflater_) {
      deflater_->reset(level_);
    } else {
      deflater_ = std::make_unique<util::Deflater>(level_);
    }
    Mat5WriteUtil::writeArrayDeflated(name, isGlobal, array.get(), sink_, *deflater_);
    return *this;
  }
  while (flushActions_.size() >= window()) writeOldest();
  // Taken on the writer's thread, so the tasks never touch the sink.
  const util::ByteOrder order = sink_.order();
  BufferAllocator* allocator = allocator_;
  const int level = level_;
  // Captures name and array by value: the task may run after this call has returned, and its share
  // of the array keeps the data alive.
  std::future<Result> future = pool_->submit([name, isGlobal, array, order, allocator, level]() -> Result {
    const std::int64_t size = Mat5WriteUtil::computeArraySize(name, array.get());
    // Allocated outside the try block, because a failed allocation leaves nothing to release.
    util::BufferPtr buffer = allocator->allocate(util::Casts::sint32(compressedElementBound(size)));
    try {
      buffer->order(order);
      // Each task holds its variable whole, so it compresses it in one call,
      // faster than a stream.
      util::WholeDeflater deflater(level);
      Mat5WriteUtil::writeArrayDeflatedWhole(name, isGlobal, array.get(), buffer, deflater);
      // Sets the limit to the end of the element and the position to 0, so that the writer sends
      // exactly the bytes produced.
      buffer->flip();
    } catch (...) {
      allocator->release(buffer);
      throw;
    }
    return Result{std::move(buffer)};
  });
  flushActions_.push_back(Pending{std::move(future), {}, false, {}, false});
  peakInFlight_ = std::max(peakInFlight_, flushActions_.size());
  return *this;
}

void Mat5Writer::writeOldest() {
  // Taken off the queue before anything can fail, so a later drain does not meet this entry again.
  Pending pending = std::move(flushActions_.front());
  flushActions_.pop_front();
  try {
    if (pending.plain) {
      auto* serial = dynamic_cast<Mat5Serializable*>(pending.array.get());
      if (serial == nullptr) throw IllegalArgumentError("Array does not support the MAT5 format");
      serial->writeMat5(pending.name, pending.global, sink_);
      return;
    }
    // Waits for the task if it is still running, and raises here whatever exception it ended with.
    Result result = pending.future.get();
    try {
      sink_.writeByteBuffer(*result.buffer);
    } catch (...) {
      // The buffer goes back to the allocator whether or not the sink accepted it.
      allocator_->release(result.buffer);
      throw;
    }
    allocator_->release(result.buffer);
  } catch (...) {
    rethrowAsIoError();
  }
}

void Mat5Writer::flush() {
  while (!flushActions_.empty()) writeOldest();
}

void Mat5Writer::drain() noexcept {
  while (!flushActions_.empty()) {
    Pending pending = std::move(flushActions_.front());
    flushActions_.pop_front();
    // Plain entries have no task and no buffer; dropping them is enough.
    if (pending.plain || !pending.future.valid()) continue;
    try {
      // Waiting matters even though the result is discarded, since a running task still reads its
      // array and uses the allocator.
      Result result = pending.future.get();
      allocator_->release(result.buffer);
    } catch (...) {
      // the first failure is the one reported; the task has ended either way
    }
  }
}

}  // namespace vaxo::matlab::mat::format
