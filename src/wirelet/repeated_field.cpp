/*
 * Holds the growth, bulk copy, comparison and text code behind the repeated containers, whose
 * inline methods handle the cases with enough room. Appends and reserves compute a new capacity in
 * 64-bit arithmetic, then pass it to extendCapacityTo, which swaps the storage; assign replaces
 * the content and allocates only when the capacity is too small. Sizes are checked and storage is
 * allocated before length, capacity or array change, so a throw leaves the container as it was.
 * Any growth invalidates pointers into the old storage, which is why the self-append paths fetch
 * them again afterwards.
 */
#include "wirelet/repeated_field.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>

#include "util/errors.hpp"
#include "wirelet/schubfach.hpp"

namespace vaxo::wirelet {
namespace {

using vaxo::util::IndexOutOfBoundsError;
using vaxo::util::NegativeSizeError;

constexpr std::int64_t kMaxLength = std::numeric_limits<std::int32_t>::max();
// Growth stops short of the largest count unless that much is asked for.
constexpr std::int64_t kSoftMaxCapacity = kMaxLength - 8;

// Both callers have already rejected a minimum above kMaxLength and pass grown >= minimum, so the
// result fits 32 bits and still holds the minimum. Capacity 1500000000 with one more element
// needed would grow to 2250000000 and is cut to 2147483639; a minimum of 2147483640 gets
// 2147483647.
std::int32_t clampedCapacity(std::int64_t grown, std::int64_t minimum) {
  if (grown > kSoftMaxCapacity) grown = minimum > kSoftMaxCapacity ? kMaxLength : kSoftMaxCapacity;
  return static_cast<std::int32_t>(grown);
}

template <class T>
void appendValue(std::string& out, T value) {
  if constexpr (std::is_floating_point_v<T>) {
    Schubfach::appendText(out, value);
  } else {
    // Widening gives one integer overload for every element type, so a byte of 65 prints as 65 and
    // not as a character.
    out += std::to_string(static_cast<std::int64_t>(value));
  }
}

// Comparing floating-point values directly would make a container with a NaN unequal to its own
// copy and would treat the two zeros as equal; integer bit patterns avoid both.
template <class T>
auto comparableBits(T value) {
  if constexpr (std::is_same_v<T, float>) {
    return std::isnan(value) ? std::uint32_t{0x7fc00000} : std::bit_cast<std::uint32_t>(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::isnan(value) ? std::uint64_t{0x7ff8000000000000} : std::bit_cast<std::uint64_t>(value);
  } else {
    return value;
  }
}

// Whether p points into the count elements from base on.
template <class T>
bool inside(const T* p, const T* base, std::int32_t count) {
  // std::less orders pointers into unrelated arrays too, where the built-in < gives no guaranteed
  // answer. A null base means there is no storage to point into.
  return base != nullptr && !std::less<const T*>{}(p, base) && std::less<const T*>{}(p, base + count);
}

}  // namespace

// ---------------------------------------------------------------------------
// RepeatedField

RepeatedField& RepeatedField::reserve(std::int32_t n) {
  if (n <= 0) return *this;
  // The sum is taken in 64 bits, so a length near the 32-bit maximum cannot wrap to a negative
  // value before the limit check.
  const std::int64_t needed = std::int64_t{length_} + n;
  const std::int32_t have = capacity();
  if (needed > have) extendCapacityTo(reservedCapacity(have, needed));
  return *this;
}

void RepeatedField::checkIndex(std::int32_t i) const {
  if (i < 0 || i >= length_) throw IndexOutOfBoundsError("");
}

// Half again the capacity, at least what is needed: a counted run into an
// empty container gets exactly its count, and runs that arrive one value at
// a time still cost amortised constant time.
std::int32_t RepeatedField::reservedCapacity(std::int32_t capacity, std::int64_t needed) {
  if (needed > kMaxLength) throw NegativeSizeError(std::to_string(needed));
  const std::int64_t grown = std::max(needed, std::int64_t{capacity} + capacity / 2);
  return clampedCapacity(grown, needed);
}

// From empty, single appends give capacities 10, 15, 22, 33. Taking the maximum with what is
// needed also covers capacity 1, where half rounds down to 0 and growth would otherwise stall.
std::int32_t RepeatedField::amortisedCapacity(std::int32_t capacity, std::int64_t needed) {
  if (needed > kMaxLength) throw std::bad_alloc();
  const std::int64_t minimum = capacity == 0 ? std::max<std::int64_t>(10, needed) : needed;
  const std::int64_t grown = std::max(minimum, std::int64_t{capacity} + capacity / 2);
  return clampedCapacity(grown, minimum);
}

// ---------------------------------------------------------------------------
// RepeatedPrimitive

template <class T>
void RepeatedPrimitive<T>::extendCapacityTo(std::int32_t n) {
  if (n < 0) throw NegativeSizeError(std::to_string(n));
  std::unique_ptr<T[]> fresh;
  if (n > 0) {
    fresh = std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(n));
    // Copies up to the old capacity, not the length, so values written straight into array() past
    // the length survive growth. The new array starts uninitialised, hence the memset of the rest:
    // going from 4 to 6 copies four elements and zeroes two. With n of 0 the storage is released.
    const auto keep = static_cast<std::size_t>(std::min(capacity_, n));
    if (keep > 0) std::memcpy(fresh.get(), array_.get(), keep * sizeof(T));
    std::memset(static_cast<void*>(fresh.get() + keep), 0, (static_cast<std::size_t>(n) - keep) * sizeof(T));
  }
  array_ = std::move(fresh);
  capacity_ = n;
  length_ = std::min(length_, n);
}

// Reached from setLength for a negative n or one above the capacity; the caller sets the length
// after this returns.
template <class T>
void RepeatedPrimitive<T>::setLengthSlow(std::int32_t n) {
  if (n < 0) throw NegativeSizeError(std::to_string(n));
  extendCapacityTo(n);
}

template <class T>
void RepeatedPrimitive<T>::assign(const T* values, std::int32_t count) {
  // Self-copy, or two containers without storage: the elements are already in place and only the
  // length is set.
  if (values == array_.get()) {
    length_ = count;
    return;
  }
  // The old content is not carried over and nothing is zeroed, because count elements fill the new
  // array completely.
  if (count > capacity_) {
    // Copy from outside first: values may be this storage.
    std::unique_ptr<T[]> fresh = std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(count));
    std::memcpy(fresh.get(), values, static_cast<std::size_t>(count) * sizeof(T));
    array_ = std::move(fresh);
    capacity_ = count;
  } else if (count > 0) {
    // memmove, since values may overlap this storage at another offset.
    std::memmove(array_.get(), values, static_cast<std::size_t>(count) * sizeof(T));
  }
  length_ = count;
}

// ---------------------------------------------------------------------------
// RepeatedNumeric

template <class T, class Derived>
std::int32_t RepeatedNumeric<T, Derived>::addLengthSlow(std::int32_t n) {
  // The inline addLength sends negative counts here too, along with those that do not fit.
  if (n < 0) throw NegativeSizeError(std::to_string(n));
  const std::int32_t old = this->length_;
  const std::int64_t needed = std::int64_t{old} + n;
  this->extendCapacityTo(RepeatedField::amortisedCapacity(this->capacity_, needed));
  // The length changes only after growth succeeded, and amortisedCapacity has bounded needed, so
  // the cast keeps its value. With length and capacity 10, adding 1 grows to 15, sets length 11
  // and returns 10.
  this->length_ = static_cast<std::int32_t>(needed);
  return old;
}

template <class T, class Derived>
Derived& RepeatedNumeric<T, Derived>::addAll(std::span<const T> values) {
  if (values.size() > static_cast<std::size_t>(kMaxLength)) throw std::bad_alloc();
  const auto count = static_cast<std::int32_t>(values.size());
  const T* source = values.data();
  // Appending a container to itself: growth moves the source.
  const bool own = inside(source, this->array_.get(), this->capacity_);
  // The offset must be taken before addLength, which may free the array that source points into;
  // afterwards it is applied to the current array.
  const std::ptrdiff_t offset = own ? source - this->array_.get() : 0;
  const std::int32_t at = addLength(count);
  if (own) source = this->array_.get() + offset;
  if (count > 0) {
    std::memmove(this->array_.get() + at, source, static_cast<std::size_t>(count) * sizeof(T));
  }
  return static_cast<Derived&>(*this);
}

template <class T, class Derived>
Derived& RepeatedNumeric<T, Derived>::copyFrom(const Derived& other) {
  this->assign(other.array(), other.length());
  return static_cast<Derived&>(*this);
}

template <class T, class Derived>
bool RepeatedNumeric<T, Derived>::equals(const RepeatedField& other) const {
  if (&other == this) return true;
  // The concrete classes are final, so the cast succeeds only for the same class: a RepeatedInt
  // never equals a RepeatedFloat, even when both are empty.
  const auto* same = dynamic_cast<const Derived*>(&other);
  if (same == nullptr || same->length() != this->length_) return false;
  const T* mine = this->array_.get();
  const T* theirs = same->array();
  for (std::int32_t i = 0; i < this->length_; ++i) {
    if (comparableBits(mine[i]) != comparableBits(theirs[i])) return false;
  }
  return true;
}

template <class T, class Derived>
std::string RepeatedNumeric<T, Derived>::toString() const {
  std::string out = "[";
  for (std::int32_t i = 0; i < this->length_; ++i) {
    if (i > 0) out += ", ";
    appendValue(out, this->array_[static_cast<std::size_t>(i)]);
  }
  out += ']';
  return out;
}

// ---------------------------------------------------------------------------
// RepeatedByte

RepeatedByte& RepeatedByte::addAll(std::span<const std::byte> bytes) {
  return addAll(std::span<const std::int8_t>(reinterpret_cast<const std::int8_t*>(bytes.data()), bytes.size()));
}

RepeatedByte& RepeatedByte::copyFrom(std::span<const std::byte> bytes) {
  // Checked before the narrowing cast, which would otherwise turn a larger size into a wrong
  // count.
  if (bytes.size() > static_cast<std::size_t>(kMaxLength)) throw NegativeSizeError(std::to_string(bytes.size()));
  assign(reinterpret_cast<const std::int8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
  return *this;
}

// ---------------------------------------------------------------------------
// RepeatedEnum

std::int32_t RepeatedEnum::addLength(std::int32_t n) {
  if (n < 0) throw NegativeSizeError(std::to_string(n));
  const std::int32_t old = length_;
  // Throws when old + n would pass the 32-bit maximum, so the sum below cannot overflow.
  reserve(n);
  length_ = old + n;
  return old;
}

RepeatedEnum& RepeatedEnum::addAll(const RepeatedEnum& other) {
  // Read before addLength, which also changes other's length when a container is appended to
  // itself: three values then become six.
  const std::int32_t count = other.length_;
  const std::int32_t at = addLength(count);
  // After growth, other may be this container with its new storage.
  if (count > 0) {
    std::memmove(array_.get() + at, other.array_.get(), static_cast<std::size_t>(count) * sizeof(std::int32_t));
  }
  return *this;
}

RepeatedEnum& RepeatedEnum::copyFrom(const RepeatedEnum& other) {
  // Tested before assign, so a mismatch leaves this container unchanged.
  if (other.converter_ != converter_) throw vaxo::util::IllegalArgumentError("Enum types do not match");
  assign(other.array_.get(), other.length_);
  return *this;
}

bool RepeatedEnum::equals(const RepeatedField& other) const {
  if (&other == this) return true;
  const auto* same = dynamic_cast<const RepeatedEnum*>(&other);
  if (same == nullptr || same->converter_ != converter_ || same->length_ != length_) return false;
  // Two empty containers may have no storage, and memcmp must not be given null pointers.
  return length_ == 0 ||
         std::memcmp(array_.get(), same->array_.get(), static_cast<std::size_t>(length_) * sizeof(std::int32_t)) == 0;
}

std::string RepeatedEnum::toString() const {
  std::string out = "[";
  for (std::int32_t i = 0; i < length_; ++i) {
    if (i > 0) out += ", ";
    // Prints wire numbers, so values the enum does not declare appear as well.
    out += std::to_string(array_[static_cast<std::size_t>(i)]);
  }
  out += ']';
  return out;
}

// The header declares these instantiations extern and the member bodies exist only here, so a new
// element type needs a line in both places or it fails to link. The std::int32_t storage serves
// RepeatedEnum as well as RepeatedInt.
template class RepeatedPrimitive<std::int8_t>;
template class RepeatedPrimitive<std::int32_t>;
template class RepeatedPrimitive<std::int64_t>;
template class RepeatedPrimitive<float>;
template class RepeatedPrimitive<double>;
template class RepeatedNumeric<std::int8_t, RepeatedByte>;
template class RepeatedNumeric<std::int32_t, RepeatedInt>;
template class RepeatedNumeric<std::int64_t, RepeatedLong>;
template class RepeatedNumeric<float, RepeatedFloat>;
template class RepeatedNumeric<double, RepeatedDouble>;

}  // namespace vaxo::wirelet
