#pragma once
// The contracts between arrays, allocators and the writer: an array that
// knows the exact size of its matrix element and writes it to a sink, and an
// allocator that hands out byte buffers and takes them back.

#include <cstdint>
#include <string>

#include "matlab/mat/types/sink.hpp"
#include "matlab/mat/util/byte_buffer.hpp"

namespace vaxo::matlab::mat::format {

class Mat5Serializable {
 public:
  virtual ~Mat5Serializable() = default;
  // Bytes of the whole uncompressed matrix element, its tag included.
  virtual std::int32_t getMat5Size(const std::string& name) const = 0;
  // Writes exactly getMat5Size(name) bytes at the sink's position.
  virtual void writeMat5(const std::string& name, bool isGlobal, types::Sink& sink) = 0;
  // Whether writeMat5 ends with the bulk of the element as one buffer of the
  // array's own memory, left unchanged until the array is closed, so that a
  // compressing writer may read it there instead of copying it.
  virtual bool writesBulkInPlace() const noexcept { return false; }
};

// Called from several threads at once (the writer's tasks allocate, its own
// thread releases): an implementation is thread-safe.
class BufferAllocator {
 public:
  virtual ~BufferAllocator() = default;
  // A buffer at position 0 with at least numBytes between position and limit.
  virtual util::BufferPtr allocate(std::int32_t numBytes) = 0;
  // Takes back a buffer this allocator handed out; the caller is done with it.
  virtual void release(const util::BufferPtr& buffer) = 0;
};

}  // namespace vaxo::matlab::mat::format
