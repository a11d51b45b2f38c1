/*
 * Obtains native memory, either zeroed from the heap or mapped from a file, and gives it back
 * exactly once. The constructors acquire the memory first and then pass its address to the base
 * class, which builds the direct buffer over it. Closing goes the other way: the base empties that
 * buffer, then calls the derived class's release.
 */
#include "glue/native_memory.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "util/errors.hpp"

namespace vaxo::glue {

using vaxo::util::IllegalArgumentError;
using vaxo::util::IoError;

namespace {

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace

// Passing this makes the buffer the owning one, the only one through which the memory can be
// released.
NativeMemory::NativeMemory(std::byte* base, std::int32_t capacity, bool readOnly) noexcept
    : buffer_(base, capacity, true, readOnly, this) {}

void NativeMemory::close() {
  if (!open_) return;
  // Marked first: a failed release is not retried, the memory is given up.
  open_ = false;
  buffer_.base_ = nullptr;
  buffer_.capacity_ = 0;
  // Runs after the capacity is zeroed, because clear() copies the capacity into the limit; the
  // buffer then reads as 0, 0, 0.
  buffer_.clear();
  releaseMemory();
}

void NativeMemory::closeQuietly() noexcept {
  try {
    close();
  } catch (...) {
    // a destructor has nobody to report to
  }
}

// The allocation is made while the arguments are evaluated, so a refused capacity or failed
// allocation throws before any owner exists.
DirectMemory::DirectMemory(std::int32_t capacity) : DirectMemory(allocate(capacity), capacity) {}

DirectMemory::DirectMemory(void* block, std::int32_t capacity) noexcept
    : NativeMemory(static_cast<std::byte*>(block), capacity, false), block_(block) {}

void* DirectMemory::allocate(std::int32_t capacity) {
  if (capacity < 0) throw IllegalArgumentError("negative capacity: " + std::to_string(capacity));
  // No block is needed for an empty buffer, and free() accepts the resulting null at release.
  if (capacity == 0) return nullptr;
  void* block = std::calloc(static_cast<std::size_t>(capacity), 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Closed here and not in the base destructor, where the virtual release of this class could no
// longer be reached.
DirectMemory::~DirectMemory() { closeQuietly(); }

void DirectMemory::releaseMemory() {
  std::free(block_);
  block_ = nullptr;
}

MappedRegion::MappedRegion(int fd, MapMode mode, std::int64_t offset, std::int64_t size)
    : MappedRegion(mapFile(fd, mode, offset, size)) {}

MappedRegion::MappedRegion(const Mapping& mapping) noexcept
    : NativeMemory(mapping.base, mapping.size, mapping.readOnly), start_(mapping.start), length_(mapping.length) {}

MappedRegion::~MappedRegion() { closeQuietly(); }

MappedRegion::Mapping MappedRegion::mapFile(int fd, MapMode mode, std::int64_t offset, std::int64_t size) {
  if (offset < 0) throw IllegalArgumentError("negative mapping offset: " + std::to_string(offset));
  if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
    throw IllegalArgumentError("mapping size out of range: " + std::to_string(size));
  }
  const bool readOnly = mode == MapMode::kReadOnly;
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw IoError("cannot map the file: " + systemReason(errno));
  // Checked before the sum below, which could otherwise overflow a signed 64-bit integer.
  if (offset > std::numeric_limits<std::int64_t>::max() - size) {
    throw IllegalArgumentError("mapping offset out of range: " + std::to_string(offset));
  }
  const std::int64_t end = offset + size;
  if (end > status.st_size) {
    if (readOnly) {
      throw IoError("region " + std::to_string(offset) + "+" + std::to_string(size) + " beyond the end of the file (" +
                    std::to_string(status.st_size) + " bytes)");
    }
    // The file has to reach the end of the region before it is mapped: touching a mapped page
    // wholly beyond the end of a file raises SIGBUS.
    if (::ftruncate(fd, end) != 0) throw IoError("cannot grow the file for mapping: " + systemReason(errno));
  }
  // mmap refuses a length of zero. By this point a read-write request has already grown the file
  // to the offset.
  if (size == 0) return Mapping{nullptr, 0, nullptr, 0, readOnly};

  const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
  // mmap takes only page-aligned offsets, so the mapping starts earlier and the buffer skips the
  // lead. With 4096-byte pages, offset 5000 and size 100 give an aligned offset of 4096, a lead of
  // 904 and a length of 1004.
  const std::int64_t alignedOffset = offset - offset % page;
  const auto lead = static_cast<std::size_t>(offset - alignedOffset);
  const std::size_t length = lead + static_cast<std::size_t>(size);
  void* start = ::mmap(nullptr, length, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                       static_cast<off_t>(alignedOffset));
  if (start == MAP_FAILED) throw IoError("cannot map the file: " + systemReason(errno));
  return Mapping{start, length, static_cast<std::byte*>(start) + lead, static_cast<std::int32_t>(size), readOnly};
}

void MappedRegion::releaseMemory() {
  // An empty region has no mapping to end.
  if (start_ == nullptr) return;
  void* start = start_;
  start_ = nullptr;
  // Needs the page-aligned start and full length kept from mmap, not the buffer's base, which may
  // lie inside a page.
  if (::munmap(start, length_) != 0) throw IoError("Cleaner terminated abnormally: " + systemReason(errno));
}

}  // namespace vaxo::glue
