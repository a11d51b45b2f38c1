/*
 * Keeps an array's dimensions with the column-major strides computed from them, and answers
 * element counts, index lookups, equality, hash and text from that state. The constructor sets
 * both vectors and nothing here changes them later. Equality and hash handle the dimensions
 * themselves and leave the contents to the subclass hooks.
 */
#include "matlab/mat/types/array.hpp"

#include <typeinfo>

#include "matlab/mat/types/string_helper.hpp"
#include "util/errors.hpp"

namespace vaxo::matlab::mat::types {

using vaxo::util::IllegalArgumentError;

namespace {

// 32-bit products that wrap, as the element count and strides are defined.
std::int32_t wrappingMultiply(std::int32_t a, std::int32_t b) {
  // Signed overflow is undefined in C++, so the product is taken unsigned: 65536 * 65536 gives 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

AbstractArray::AbstractArray(std::vector<std::int32_t> dimensions) : dims_(std::move(dimensions)) {
  if (dims_.size() < 2) throw IllegalArgumentError("Every array must have at least two dimensions");
  strides_.resize(dims_.size());
  strides_[0] = 1;
  // Dimensions {2, 3, 4} give strides {1, 2, 6}; the last dimension never enters a stride.
  for (std::size_t i = 0; i + 1 < dims_.size(); ++i) strides_[i + 1] = wrappingMultiply(strides_[i], dims_[i]);
}

std::int32_t AbstractArray::getNumElements() const {
  std::int32_t n = 1;
  for (std::int32_t d : dims_) n = wrappingMultiply(n, d);
  return n;
}

// For 65536 x 65536 this returns 4294967296, where getNumElements wraps to 0.
std::int64_t AbstractArray::getNumElementsLong() const {
  std::int64_t n = 1;
  for (std::int32_t d : dims_) n *= d;
  return n;
}

void AbstractArray::checkNumDimensions(std::size_t expected) const {
  if (dims_.size() != expected) {
    throw IllegalArgumentError("Expected " + std::to_string(dims_.size()) + " dimensions. Found: " +
                               std::to_string(expected));
  }
}

// A dimension of size 0 rejects every index. The dimension argument itself must already be valid,
// which is why getColumnMajorIndex checks the count first.
void AbstractArray::checkIndexBounds(std::int32_t index, std::size_t dimension) const {
  if (index < 0 || index >= dims_[dimension]) {
    throw IllegalArgumentError("Index exceeds matrix dimension " + std::to_string(dimension) + ". " +
                               std::to_string(index) + "/" + std::to_string(dims_[dimension] - 1));
  }
}

std::int32_t AbstractArray::getColumnMajorIndex(std::int32_t row, std::int32_t col) const {
  checkNumDimensions(2);
  checkIndexBounds(row, 0);
  checkIndexBounds(col, 1);
  // In a 2 x 3 array, row 1 and column 2 give 1 * 1 + 2 * 2 = 5, the last element.
  return row * strides_[0] + col * strides_[1];
}

bool AbstractArray::equals(const Array& other) const {
  if (this == &other) return true;
  // Exact dynamic types are compared, so the subclass hook may cast other to its own class.
  if (typeid(*this) != typeid(other)) return false;
  if (dims_ != other.getDimensions()) return false;
  return subEqualsGuaranteedSameClass(other);
}

std::int32_t AbstractArray::hashCode() const {
  std::uint32_t h = 1;
  for (std::int32_t d : dims_) h = 31 * h + static_cast<std::uint32_t>(d);
  return static_cast<std::int32_t>(31 * (31 + h) + static_cast<std::uint32_t>(subHashCode()));
}

std::string AbstractArray::toString() const {
  std::string text;
  util::IndentingAppendable out(text);
  StringHelper::appendValue(*this, out);
  return text;
}

}  // namespace vaxo::matlab::mat::types
