#pragma once
// Size check of a byte buffer with the system's fixed message.

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/errors.hpp"

namespace vaxo::util {

class BufferChecks {
 public:
  // IndexOutOfBoundsError "Buffer is not large enough for <size> bytes" when
  // length < size; any size of zero or less passes.
  static void checkBufferSize(std::size_t length, std::int64_t size) {
    if (size > 0 && static_cast<std::uint64_t>(size) > length) {
      throw IndexOutOfBoundsError("Buffer is not large enough for " + std::to_string(size) + " bytes");
    }
  }
};

}  // namespace vaxo::util
