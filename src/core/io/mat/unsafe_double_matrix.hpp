#pragma once
// The column matrix of the export: rows x cols doubles in one buffer of a
// MappedBufferPool, filled value by value in row order and written as one
// MAT matrix element straight from that memory. The buffer is in the
// machine's order and in column-major element order, so it already is the
// data of the matrix's Double element.
//
// One thread fills the matrix; afterwards one compression task writes it;
// close() gives the buffer back to the pool, which outlives the matrix.

#include <cstdint>
#include <cstring>
#include <string>

#include "core/io/mat/mapped_buffer_pool.hpp"
#include "matlab/mat/format/mat5_serializable.hpp"
#include "matlab/mat/types/array.hpp"

namespace vaxo::core::io::mat {

// A column sink: the export hands every value of a variable to one.
class DoubleOutputStream {
 public:
  virtual ~DoubleOutputStream() = default;
  virtual void addValue(double value) = 0;
};

class UnsafeDoubleMatrix final : public matlab::mat::types::AbstractArray,
                                 public matlab::mat::format::Mat5Serializable,
                                 public DoubleOutputStream {
 public:
  // IllegalArgumentError "Individual matrices can't be larger than 2 GB";
  // the pool's own errors; negative sizes are refused.
  UnsafeDoubleMatrix(std::int32_t rows, std::int32_t cols, MappedBufferPool& pool);

  matlab::mat::types::MatlabType getType() const override { return matlab::mat::types::MatlabType::Double; }
  // IllegalArgumentError "Index exceeds matrix dimension 0. <r>/<rows - 1>"
  // past the last value.
  void addValue(double value) override {
    std::int32_t c;
    if (columnIndex_ == cols_) {
      ++rowIndex_;
      c = 0;
      columnIndex_ = 1;
    } else {
      c = columnIndex_++;
    }
    if (rowIndex_ >= rows_) outOfBounds();
    const auto offset = 8 * (static_cast<std::size_t>(rowIndex_) + static_cast<std::size_t>(c) * rowCount_);
    std::memcpy(address_ + offset, &value, 8);
  }
  std::int32_t getMat5Size(const std::string& name) const override;
  // IoError "Expected sink to be in native order"; IllegalStateError
  // "Matrix <name> has an unexpected size. Expected RxC but got rxc".
  void writeMat5(const std::string& name, bool isGlobal, matlab::mat::types::Sink& sink) override;
  // The values go last, from the matrix's own buffer.
  bool writesBulkInPlace() const noexcept override { return true; }
  void close() override;

 protected:
  bool subEqualsGuaranteedSameClass(const matlab::mat::types::Array& other) const override;
  std::int32_t subHashCode() const override;

 private:
  [[noreturn]] void outOfBounds() const;

  MappedBufferPool& pool_;
  std::int32_t rows_;
  std::int32_t cols_;
  std::size_t rowCount_;
  matlab::mat::util::BufferPtr buffer_;
  std::byte* address_;
  std::int32_t rowIndex_ = 0;     // the row receiving values
  std::int32_t columnIndex_ = 0;  // values in that row so far
};

}  // namespace vaxo::core::io::mat
