/*
 * Turns failed preconditions into the util error types; a check that passes has no effect.
 */
#include "wirelet/proto_util.hpp"

#include "util/errors.hpp"

namespace vaxo::wirelet {

void ProtoUtil::checkArgument(bool condition, const char* message) {
  if (!condition) throw vaxo::util::IllegalArgumentError(message);
}

void ProtoUtil::checkState(bool condition, const char* message) {
  if (!condition) throw vaxo::util::IllegalStateError(message);
}

void ProtoUtil::checkBounds(std::size_t bufferSize, std::int64_t offset, std::int64_t length) {
  // Comparing the room left avoids overflow in offset + length: size 10, offset 4 leaves 6, so
  // length 7 throws.
  if (offset < 0 || length < 0 || static_cast<std::int64_t>(bufferSize) - offset < length) {
    throw vaxo::util::IndexOutOfBoundsError("");
  }
}

}  // namespace vaxo::wirelet
