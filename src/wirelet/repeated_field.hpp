#pragma once
// Growable, reusable containers of repeated message fields. A message creates
// each container once and keeps it for its whole life: clear() sets the
// length back to 0 and keeps the storage, so a message that is cleared and
// refilled with as many values as before allocates nothing. A container that
// was never grown owns no storage at all.
//
// `RepeatedByte` is also the output buffer of the JSON writer, which reserves
// room and then writes straight into array() past length(), ending with
// setLength(). array() is valid until the next growth.
//
// Growth: add/addLength/addAll grow by half the capacity (at least to 10);
// reserve(n) grows to the larger of length + n and one and a half times the
// capacity, so a container that starts empty gets exactly the counted run;
// setLength and copyFrom grow to exactly the size needed, and only when the
// capacity is too small. A count beyond
// 2^31 - 1 elements fails (std::bad_alloc for appends, NegativeSizeError for
// sizes), as does a negative size; a failure leaves length and storage as
// they were. Index errors are IndexOutOfBoundsError without text.
//
// A container belongs to one thread at a time; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wirelet/proto_enum.hpp"

namespace vaxo::wirelet {

class RepeatedField {
 public:
  // Walks the values that were there when it was made: values appended
  // later are not visited. Container is the concrete (possibly const) class.
  template <class Container>
  class GenericIterator {
   public:
    explicit GenericIterator(Container& container) noexcept : container_(&container), end_(container.length()) {}
    bool hasNext() const noexcept { return position_ < end_; }
    decltype(auto) next() {
      decltype(auto) value = container_->getValueAt(position_);
      ++position_;
      return value;
    }

   private:
    Container* container_;
    std::int32_t position_ = 0;
    std::int32_t end_;
  };

  virtual ~RepeatedField() = default;
  RepeatedField(const RepeatedField&) = delete;
  RepeatedField& operator=(const RepeatedField&) = delete;

  std::int32_t length() const noexcept { return length_; }
  virtual std::int32_t capacity() const noexcept = 0;
  // Room for n more values; a count of 0 or less does nothing.
  RepeatedField& reserve(std::int32_t n);
  // Replaces the storage by one of exactly n elements.
  virtual void extendCapacityTo(std::int32_t n) = 0;
  virtual void clear() { length_ = 0; }
  void checkIndex(std::int32_t i) const;
  // True only for a container of exactly the same class with equal values.
  virtual bool equals(const RepeatedField& other) const = 0;
  std::int32_t hashCode() const noexcept { return 0; }
  virtual std::string toString() const = 0;
  bool operator==(const RepeatedField& other) const { return equals(other); }

 protected:
  RepeatedField() = default;
  // The capacity reserve() grows to for `needed` elements.
  static std::int32_t reservedCapacity(std::int32_t capacity, std::int64_t needed);
  // The capacity the appending operations grow to for `needed` elements.
  static std::int32_t amortisedCapacity(std::int32_t capacity, std::int64_t needed);

  std::int32_t length_ = 0;
};

// Storage of one primitive element type: contiguous, owned, zero past what
// was written.
template <class T>
class RepeatedPrimitive : public RepeatedField {
 public:
  std::int32_t capacity() const noexcept final { return capacity_; }
  // Keeps the first min(capacity, n) elements; the rest are zero. A size
  // below the length shortens the container to it.
  void extendCapacityTo(std::int32_t n) final;
  // As RepeatedField::reserve, with the common case inline.
  RepeatedPrimitive& reserve(std::int32_t n) {
    if (n > capacity_ - length_) RepeatedField::reserve(n);
    return *this;
  }
  // The storage itself, for readers and writers that fill it directly.
  T* array() noexcept { return array_.get(); }
  const T* array() const noexcept { return array_.get(); }
  // The current values; valid until the next growth.
  std::span<const T> values() const noexcept { return {array_.get(), static_cast<std::size_t>(length_)}; }
  // Grows to exactly n when n exceeds the capacity, then sets the length.
  void setLength(std::int32_t n) {
    if (n < 0 || n > capacity_) setLengthSlow(n);
    length_ = n;
  }
  std::vector<T> toArray() const { return {array_.get(), array_.get() + length_}; }

 protected:
  RepeatedPrimitive() = default;
  void setLengthSlow(std::int32_t n);
  // Makes the storage hold a copy of values (which may be this storage).
  void assign(const T* values, std::int32_t count);

  std::unique_ptr<T[]> array_;
  std::int32_t capacity_ = 0;
};

extern template class RepeatedPrimitive<std::int8_t>;
extern template class RepeatedPrimitive<std::int32_t>;
extern template class RepeatedPrimitive<std::int64_t>;
extern template class RepeatedPrimitive<float>;
extern template class RepeatedPrimitive<double>;

class RepeatedByte;
class RepeatedInt;
class RepeatedLong;
class RepeatedFloat;
class RepeatedDouble;

// The five numeric containers; Derived is the concrete class.
template <class T, class Derived>
class RepeatedNumeric : public RepeatedPrimitive<T> {
 public:
  using Iterator = RepeatedField::GenericIterator<const Derived>;

  void add(T value) {
    const std::int32_t at = addLength(1);
    this->array_[static_cast<std::size_t>(at)] = value;
  }
  // Extends the length by n and returns the old length: the index where the
  // caller writes the n new values.
  std::int32_t addLength(std::int32_t n) {
    const std::int32_t old = this->length_;
    if (n >= 0 && n <= this->capacity_ - old) {
      this->length_ = old + n;
      return old;
    }
    return addLengthSlow(n);
  }
  Derived& addAll(std::span<const T> values);
  Derived& addAll(const Derived& other) { return addAll(other.values()); }
  T get(std::int32_t i) const {
    this->checkIndex(i);
    return this->array_[static_cast<std::size_t>(i)];
  }
  T getValueAt(std::int32_t i) const { return get(i); }
  // Makes this hold the other's values; the storage is replaced by one of
  // exactly the other's length only when it is too small.
  Derived& copyFrom(const Derived& other);
  Iterator iterator() const { return Iterator(static_cast<const Derived&>(*this)); }
  template <class Action>
  void forEach(Action&& action) const {
    for (Iterator it = iterator(); it.hasNext();) action(it.next());
  }
  bool equals(const RepeatedField& other) const final;
  std::string toString() const final;

 protected:
  RepeatedNumeric() = default;
  std::int32_t addLengthSlow(std::int32_t n);
};

extern template class RepeatedNumeric<std::int8_t, RepeatedByte>;
extern template class RepeatedNumeric<std::int32_t, RepeatedInt>;
extern template class RepeatedNumeric<std::int64_t, RepeatedLong>;
extern template class RepeatedNumeric<float, RepeatedFloat>;
extern template class RepeatedNumeric<double, RepeatedDouble>;

// Signed bytes: a bytes field value, and the JSON writer's output buffer.
class RepeatedByte final : public RepeatedNumeric<std::int8_t, RepeatedByte> {
 public:
  RepeatedByte() = default;
  using RepeatedNumeric::addAll;
  using RepeatedNumeric::copyFrom;
  RepeatedByte& addAll(std::span<const std::byte> bytes);
  // Holds a copy of bytes; grows to exactly their size when the capacity is
  // smaller, else keeps the storage.
  RepeatedByte& copyFrom(std::span<const std::byte> bytes);
  std::span<const std::byte> asBytes() const noexcept {
    return std::as_bytes(values());
  }
  std::string_view asChars() const noexcept {
    return {reinterpret_cast<const char*>(array_.get()), static_cast<std::size_t>(length_)};
  }
};

class RepeatedInt final : public RepeatedNumeric<std::int32_t, RepeatedInt> {
 public:
  RepeatedInt() = default;
};

class RepeatedLong final : public RepeatedNumeric<std::int64_t, RepeatedLong> {
 public:
  RepeatedLong() = default;
};

// Floats and doubles compare by bit pattern with every NaN taken as one
// value, so +0.0 and -0.0 differ.
class RepeatedFloat final : public RepeatedNumeric<float, RepeatedFloat> {
 public:
  RepeatedFloat() = default;
};

class RepeatedDouble final : public RepeatedNumeric<double, RepeatedDouble> {
 public:
  RepeatedDouble() = default;
};

// Values of one protocol enum, held as wire numbers: a number the enum does
// not declare is held like any other. The converter is borrowed for the
// container's life (converters are process-wide singletons) and compared by
// identity.
class RepeatedEnum final : public RepeatedPrimitive<std::int32_t> {
 public:
  using Iterator = GenericIterator<const RepeatedEnum>;

  explicit RepeatedEnum(const ProtoEnum::EnumConverter& converter) noexcept : converter_(&converter) {}

  const ProtoEnum::EnumConverter& converter() const noexcept { return *converter_; }
  RepeatedEnum& addValue(std::int32_t number) {
    if (length_ == capacity_) reserve(1);
    array_[static_cast<std::size_t>(length_++)] = number;
    return *this;
  }
  // Extends the length by n (growing as reserve does) and returns the old length.
  std::int32_t addLength(std::int32_t n);
  // Appends the other's numbers; the converters are not compared.
  RepeatedEnum& addAll(const RepeatedEnum& other);
  std::int32_t getValue(std::int32_t i) const {
    checkIndex(i);
    return array_[static_cast<std::size_t>(i)];
  }
  // The constant of number i, or nullptr when the enum declares none.
  const ProtoEnum* get(std::int32_t i) const { return converter_->forNumber(getValue(i)); }
  const ProtoEnum* getValueAt(std::int32_t i) const { return get(i); }
  // IllegalArgumentError "Enum types do not match" for another enum's container.
  RepeatedEnum& copyFrom(const RepeatedEnum& other);
  Iterator iterator() const { return Iterator(*this); }
  template <class Action>
  void forEach(Action&& action) const {
    for (Iterator it = iterator(); it.hasNext();) action(it.next());
  }
  bool equals(const RepeatedField& other) const override;
  std::string toString() const override;

 private:
  const ProtoEnum::EnumConverter* converter_;
};

}  // namespace vaxo::wirelet
