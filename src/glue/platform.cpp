/*
 * Gives out a direct buffer's address and releases its memory through its owner, refusing heap
 * buffers in both cases.
 */
#include "glue/platform.hpp"

#include "glue/native_memory.hpp"
#include "util/errors.hpp"

namespace vaxo::glue {

using vaxo::util::IllegalArgumentError;

std::int64_t DirectBuffer6::getAddress(const ByteBuffer& buffer) {
  if (!buffer.isDirect()) throw IllegalArgumentError("buffer is not a direct buffer: " + buffer.toString());
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(buffer.data()));
}

void Unsafe9::invokeCleaner(ByteBuffer& buffer) {
  if (!buffer.isDirect()) throw IllegalArgumentError("Not a direct buffer");
  // The owning buffer keeps this pointer after a release, so a repeated call reaches close(),
  // which returns at once.
  NativeMemory* owner = buffer.owner();
  if (owner == nullptr) throw IllegalArgumentError("duplicate or slice");
  owner->close();
}

}  // namespace vaxo::glue
