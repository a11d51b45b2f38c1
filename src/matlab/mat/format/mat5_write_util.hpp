#pragma once
// The array header that opens every matrix element (array flags,
// dimensions, name), the matrix tag, and one variable written as a
// compressed element.

#include <cstdint>
#include <string>

#include "matlab/mat/format/mat5_serializable.hpp"
#include "matlab/mat/types/array.hpp"
#include "matlab/mat/types/sink.hpp"
#include "matlab/mat/util/byte_buffer.hpp"
#include "matlab/mat/util/deflater.hpp"
#include "matlab/mat/util/whole_deflater.hpp"

namespace vaxo::matlab::mat::format {

class Mat5WriteUtil {
 public:
  static std::int32_t computeArrayHeaderSize(const std::string& name, const types::Array& array);
  // IllegalArgumentError "Opaque types do not share the same format as
  // other types" before anything is written. A name of 64 characters or
  // more is cut to 63 with a warning line on standard error.
  static void writeArrayHeader(const std::string& name, bool isGlobal, const types::Array& array, types::Sink& sink);
  static void writeMatrixTag(const std::string& name, const types::Array& array, types::Sink& sink);
  // IllegalArgumentError "Array does not support the MAT5 format".
  static std::int32_t computeArraySize(const std::string& name, const types::Array* array);
  // One Compressed element at the sink's position: a placeholder tag, the
  // zlib stream of the array's matrix element, then the tag again with the
  // stream's length. The sink must be able to move back.
  static void writeArrayDeflated(const std::string& name, bool isGlobal, types::Array* array, types::Sink& sink,
                                 util::Deflater& deflater);
  // The same element at the buffer's position, which it moves past the
  // element: the matrix element is compressed in one call, its bulk read
  // where the array holds it. BufferOverflowError when the buffer has less
  // room than compressedElementBound of the array's size.
  static void writeArrayDeflatedWhole(const std::string& name, bool isGlobal, types::Array* array,
                                      const util::BufferPtr& buffer, util::WholeDeflater& deflater);
};

}  // namespace vaxo::matlab::mat::format
