#pragma once
// The buffer allocator of the group feedback MAT export: 64-byte aligned
// native blocks for buffers of up to 2 MiB (with the 128 bytes of headroom
// added), larger ones as memory-mapped temporary files "vaxo~k.tmp" in a
// folder of this pool alone, created on the first mapped allocation: a new
// tagged folder (LockedTemporary: prefix + "vaxo~XXXXXX" in the given
// directory; the export's is ".<base>.mat-tmp.vaxo~XXXXXX" beside its
// output), held with an flock until close(). Before it is made, the tagged
// leftovers of that pattern that no live pool holds (those of a killed run)
// are removed, of their contents only the pool's own files; nothing else is
// ever deleted or reused. Released buffers are reused first-fit in release
// order; close() frees every block and mapping the pool ever made, deletes
// the files and the folder. While the folder lives, an end signal deletes
// it with its files (InterruptCleanup).
//
// Every file is given its full length with posix_fallocate before it is
// mapped, so a full disk fails the allocation with an error instead of a
// SIGBUS when a page is first touched. Thread-safe: one lock guards the
// lists, the folder preparation and close(); blocks and mappings are made
// outside it. close() runs after every buffer is out of use.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "matlab/mat/format/mat5_serializable.hpp"
#include "matlab/mat/util/byte_buffer.hpp"
#include "util/interrupt_cleanup.hpp"
#include "util/locked_temporary.hpp"

namespace vaxo::core::io::mat {

class MappedBufferPool final : public matlab::mat::format::BufferAllocator {
 public:
  static constexpr std::int32_t kMaxBufferSize = 2147483520;   // 2^31 - 128
  static constexpr std::int64_t kMaxNativeSize = 2 * 1024 * 1024;

  // subject: what the storage is for (the export's output), which the
  // errors of its files name; without one they name the file.
  MappedBufferPool(std::filesystem::path directory, std::string prefix, std::string subject = {});
  MappedBufferPool(const MappedBufferPool&) = delete;
  MappedBufferPool& operator=(const MappedBufferPool&) = delete;
  // Whatever close() has not freed goes now, quietly.
  ~MappedBufferPool() override;

  // IllegalArgumentError "Exceeds maximum buffer size"; IllegalStateError
  // "Failed to create temporary folder: <directory>/<prefix>XXXXXX";
  // std::runtime_error "Could not write <subject> (<reason>)" when a
  // temporary file cannot be made, sized or mapped; std::bad_alloc when the
  // memory for a block or the address space for a mapping runs out.
  matlab::mat::util::BufferPtr allocate(std::int32_t numBytes) override;
  void release(const matlab::mat::util::BufferPtr& buffer) override;
  // Runs every clean-up, then deletes the folder; the first failure of a
  // clean-up is raised after all have run.
  void close();

  // The folder, empty until the first mapped allocation made it.
  const std::filesystem::path& folder() const noexcept { return folder_.path(); }
  // Removes the leftovers of the pool's pattern that no live pool holds, as
  // the first mapped allocation does, for a writer that may never make one.
  void removeLeftovers() const;
  // Mapped files numbered so far.
  std::int32_t fileCount() const noexcept { return fileCounter_.load(); }

 private:
  class Cleanup {
   public:
    virtual ~Cleanup() = default;
    virtual void close() = 0;
  };
  class NativeBlockCleanup;
  class MappedFileCleanup;

  matlab::mat::util::BufferPtr allocateMapped(std::int64_t size);
  void createTempFolder();

  const std::filesystem::path directory_;
  const std::string prefix_;
  const std::string subject_;
  vaxo::util::LockedTemporary folder_;
  std::atomic<std::int32_t> fileCounter_{0};
  vaxo::util::InterruptCleanup interruptCleanup_;  // the folder's removal on an end signal while it lives
  std::mutex mutex_;
  std::vector<matlab::mat::util::BufferPtr> freeBuffers_;  // released, in release order
  std::vector<std::unique_ptr<Cleanup>> cleanups_;         // one per block or file, in creation order
};

}  // namespace vaxo::core::io::mat
