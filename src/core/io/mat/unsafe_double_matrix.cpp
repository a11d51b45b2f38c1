/*
 * Values arrive row by row but are stored column by column in a pool buffer, so the finished
 * memory can go into the MAT element as it stands. The constructor checks the size, takes the
 * buffer and caches its address for the inline addValue. writeMat5 demands a completely filled
 * matrix, then emits the matrix tag, the array header, the Double tag and the raw buffer. close
 * ends the matrix's use by handing the buffer back to the pool.
 */
#include "core/io/mat/unsafe_double_matrix.hpp"

#include "matlab/mat/format/mat5_type.hpp"
#include "matlab/mat/format/mat5_write_util.hpp"
#include "matlab/mat/util/casts.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::mat {

using matlab::mat::format::Mat5Type;
using matlab::mat::format::Mat5WriteUtil;

namespace {

std::int32_t checkedBytes(std::int32_t rows, std::int32_t cols) {
  if (rows < 0 || cols < 0) throw util::IllegalArgumentError("Matrix dimensions can't be negative");
  const std::int64_t numBytes = static_cast<std::int64_t>(rows) * cols * 8;
  // 16384 x 16384 doubles make exactly 2147483648 bytes and are refused; 16384 x 16383 make
  // 2147352576 and pass.
  if (numBytes >= 2147483648LL) throw util::IllegalArgumentError("Individual matrices can't be larger than 2 GB");
  return static_cast<std::int32_t>(numBytes);
}

}  // namespace

UnsafeDoubleMatrix::UnsafeDoubleMatrix(std::int32_t rows, std::int32_t cols, MappedBufferPool& pool)
    : AbstractArray({rows, cols}),
      pool_(pool),
      rows_(rows),
      cols_(cols),
      rowCount_(static_cast<std::size_t>(rows)),
      buffer_(pool.allocate(checkedBytes(rows, cols))),
      address_(buffer_->data()) {
  if (!buffer_->isDirect()) throw util::IllegalStateError("Buffer is non-direct");
  if (buffer_->order() != matlab::mat::util::nativeOrder()) {
    throw util::IllegalStateError("Buffer has non-native order");
  }
}

void UnsafeDoubleMatrix::outOfBounds() const {
  throw util::IllegalArgumentError("Index exceeds matrix dimension 0. " + std::to_string(rowIndex_) + "/" +
                                   std::to_string(rows_ - 1));
}

std::int32_t UnsafeDoubleMatrix::getMat5Size(const std::string& name) const {
  return matlab::mat::util::Casts::sint32(static_cast<std::int64_t>(Mat5WriteUtil::computeArrayHeaderSize(name, *this)) +
                                          8 + Mat5Type(Mat5Type::Double).computeSerializedSize(
                                                  static_cast<std::int64_t>(rows_) * cols_));
}

void UnsafeDoubleMatrix::writeMat5(const std::string& name, bool isGlobal, matlab::mat::types::Sink& sink) {
  if (sink.order() != matlab::mat::util::nativeOrder()) throw util::IoError("Expected sink to be in native order");
  // addValue moves to the next row only when that row's first value arrives, so a full 2x3 matrix
  // rests at row 1, column 3. After four values it stands at row 1, column 1, reported as
  // "Expected 2x3 but got 2x1".
  if (rowIndex_ != rows_ - 1 || columnIndex_ != cols_) {
    throw util::IllegalStateError("Matrix " + name + " has an unexpected size. Expected " + std::to_string(rows_) +
                                  "x" + std::to_string(cols_) + " but got " + std::to_string(rowIndex_ + 1) + "x" +
                                  std::to_string(columnIndex_));
  }
  // The size in a tag leaves out the tag's own 8 bytes, which getMat5Size counts.
  Mat5Type(Mat5Type::Matrix).writeTag(static_cast<std::int64_t>(getMat5Size(name)) - 8, true, sink);
  Mat5WriteUtil::writeArrayHeader(name, isGlobal, *this, sink);
  Mat5Type(Mat5Type::Double).writeTag(static_cast<std::int64_t>(rows_) * cols_, false, sink);
  buffer_->position(0);
  sink.writeByteBuffer(*buffer_);
  buffer_->position(0);
}

// buffer_ and address_ stay set, but the pool may now hand the same memory to another matrix, so
// nothing may be added or written afterwards.
void UnsafeDoubleMatrix::close() { pool_.release(buffer_); }

bool UnsafeDoubleMatrix::subEqualsGuaranteedSameClass(const matlab::mat::types::Array& /*other*/) const {
  throw util::UnsupportedOperationError();
}

std::int32_t UnsafeDoubleMatrix::subHashCode() const { throw util::UnsupportedOperationError(); }

}  // namespace vaxo::core::io::mat
