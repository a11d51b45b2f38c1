#pragma once
// Owners of native memory outside the heap arrays: a directly allocated
// block (DirectMemory) or a mapped file region (MappedRegion). Each owner
// hands out one direct ByteBuffer over all of its memory, its owning buffer.
//
// close() releases the memory at once: the block is freed, the mapping ends.
// It runs once; later calls do nothing. A release that fails is reported to
// the caller of close() (the memory then counts as released all the same);
// the destructor closes and swallows that error. After the release the owning
// buffer is empty and every duplicate or slice of it points at dead memory:
// release only after every user of the memory has finished.
//
// Owners are neither copyable nor movable, because the owning buffer points
// back at its owner; hold one in a std::unique_ptr to pass it around. One
// thread at a time.

#include <cstddef>
#include <cstdint>

#include "glue/byte_buffer.hpp"

namespace vaxo::glue {

class NativeMemory {
 public:
  NativeMemory(const NativeMemory&) = delete;
  NativeMemory& operator=(const NativeMemory&) = delete;
  // Every concrete owner closes quietly in its own destructor, while its
  // release still runs.
  virtual ~NativeMemory() = default;

  ByteBuffer& buffer() noexcept { return buffer_; }
  const ByteBuffer& buffer() const noexcept { return buffer_; }
  bool isOpen() const noexcept { return open_; }

  // Releases the memory now; the error of a failed release passes through.
  void close();

 protected:
  NativeMemory(std::byte* base, std::int32_t capacity, bool readOnly) noexcept;

  // close() for destructors: a failed release is dropped.
  void closeQuietly() noexcept;

 private:
  // Gives the memory back; called at most once.
  virtual void releaseMemory() = 0;

  ByteBuffer buffer_;
  bool open_ = true;
};

// A zero-filled block of native memory.
class DirectMemory final : public NativeMemory {
 public:
  // IllegalArgumentError for a negative capacity; std::bad_alloc when the
  // memory is not there.
  explicit DirectMemory(std::int32_t capacity);
  ~DirectMemory() override;

 private:
  DirectMemory(void* block, std::int32_t capacity) noexcept;
  static void* allocate(std::int32_t capacity);

  void releaseMemory() override;

  // The allocation, freed by the release.
  void* block_;
};

enum class MapMode { kReadOnly, kReadWrite };

// A region of a file mapped into memory, shared with the file: stores through
// a read-write mapping reach the file. The mapping does not need the file
// descriptor afterwards; the file may be closed before or after the region.
class MappedRegion final : public NativeMemory {
 public:
  // Maps size bytes of the open file fd from offset, which need not be page
  // aligned. A read-write mapping grows a shorter file to offset + size; a
  // read-only one refuses a region beyond the end with an IoError. A size of
  // 0 maps nothing and gives an empty buffer. IllegalArgumentError for a
  // negative offset or size, or a size beyond the 32-bit range; IoError when
  // the system refuses the file or the mapping.
  MappedRegion(int fd, MapMode mode, std::int64_t offset, std::int64_t size);
  ~MappedRegion() override;

 private:
  struct Mapping {
    // Page-aligned start and length of what mmap returned.
    void* start;
    std::size_t length;
    // The first byte asked for, inside the mapping.
    std::byte* base;
    std::int32_t size;
    bool readOnly;
  };

  explicit MappedRegion(const Mapping& mapping) noexcept;
  static Mapping mapFile(int fd, MapMode mode, std::int64_t offset, std::int64_t size);

  // IoError "Cleaner terminated abnormally: " + the system's reason.
  void releaseMemory() override;

  void* start_;
  std::size_t length_;
};

}  // namespace vaxo::glue
