#pragma once
// The array model: any MAT array (dimensions, MATLAB class, element count,
// close), the two-dimensional numeric matrix, and the base that keeps the
// dimensions with their column-major strides and answers equality, hash and
// the text form.
//
// Arrays are shared by reference (std::shared_ptr) between the file model
// that owns them and the writer's tasks that read them. An array is not
// changed while it is written; nothing locks.

#include <cstdint>
#include <string>
#include <vector>

#include "matlab/mat/types/matlab_type.hpp"

namespace vaxo::matlab::mat::types {

class Array {
 public:
  virtual ~Array() = default;
  virtual const std::vector<std::int32_t>& getDimensions() const = 0;
  virtual MatlabType getType() const = 0;
  virtual bool isLogical() const { return false; }
  virtual std::int32_t getNumElements() const = 0;
  virtual std::int64_t getNumElementsLong() const = 0;
  // Releases the array's memory; IoError when that fails.
  virtual void close() = 0;
  virtual bool equals(const Array& other) const = 0;
  virtual std::int32_t hashCode() const = 0;
  virtual std::string toString() const = 0;
};

class Matrix : public virtual Array {
 public:
  // The element at a column-major linear index, as a double.
  virtual double getDouble(std::int32_t index) const = 0;
};

class AbstractArray : public virtual Array {
 public:
  // IllegalArgumentError "Every array must have at least two dimensions".
  explicit AbstractArray(std::vector<std::int32_t> dimensions);

  const std::vector<std::int32_t>& getDimensions() const override { return dims_; }
  std::int32_t getNumElements() const override;
  std::int64_t getNumElementsLong() const override;

  // IllegalArgumentError "Expected <n> dimensions. Found: 2" or "Index
  // exceeds matrix dimension <d>. <index>/<size - 1>".
  std::int32_t getColumnMajorIndex(std::int32_t row, std::int32_t col) const;
  void checkNumDimensions(std::size_t expected) const;
  void checkIndexBounds(std::int32_t index, std::size_t dimension) const;

  bool equals(const Array& other) const final;
  std::int32_t hashCode() const final;
  std::string toString() const override;

 protected:
  // Called with an array of this concrete class and equal dimensions.
  virtual bool subEqualsGuaranteedSameClass(const Array& other) const = 0;
  virtual std::int32_t subHashCode() const = 0;
  const std::vector<std::int32_t>& strides() const noexcept { return strides_; }

 private:
  std::vector<std::int32_t> dims_;
  std::vector<std::int32_t> strides_;  // column-major, computed once
};

}  // namespace vaxo::matlab::mat::types
