#pragma once
// Containers of repeated fields whose values are objects: texts
// (RepeatedString of Utf8String), byte strings (RepeatedBytes of
// RepeatedByte) and messages (RepeatedMessage<T>).
//
// A container owns one element object per slot of its storage and reuses
// them: next() hands out the element after the last value, cleared, for the
// caller (or the binary reader) to fill in place; clear() clears the values
// and keeps every element object. Elements never move in memory (the slots
// hold pointers), so a reference from get() or next() stays valid until the
// container shrinks below it. Growth is geometric (reserve of
// RepeatedField): a run read from the wire is counted and reserved at once,
// and next() on a full container grows by half the capacity, never one slot
// at a time. Spare elements past the length are kept when the storage grows.
// One thread at a time; nothing is locked.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "util/errors.hpp"
#include "wirelet/repeated_field.hpp"
#include "wirelet/utf8_string.hpp"

namespace vaxo::wirelet {

class ProtoMessage;

// T is the element type: Utf8String, RepeatedByte or a message class. Each
// offers clear(), copyFrom(const T&), equals and a text form.
template <class T>
class RepeatedObject : public RepeatedField {
 public:
  // Range-for over the values, as element objects.
  template <class E, class Slot>
  class Iterator {
   public:
    explicit Iterator(Slot slot) noexcept : slot_(slot) {}
    E& operator*() const noexcept { return **slot_; }
    E* operator->() const noexcept { return slot_->get(); }
    Iterator& operator++() noexcept {
      ++slot_;
      return *this;
    }
    bool operator==(const Iterator& other) const noexcept { return slot_ == other.slot_; }

   private:
    Slot slot_;
  };
  using iterator = Iterator<T, typename std::vector<std::unique_ptr<T>>::iterator>;
  using const_iterator = Iterator<const T, typename std::vector<std::unique_ptr<T>>::const_iterator>;

  std::int32_t capacity() const noexcept final { return static_cast<std::int32_t>(elements_.size()); }

  // Storage of exactly n slots: the element objects in slots below n stay,
  // new empty ones fill the rest. A size below the length shortens the
  // container to it. NegativeSizeError for a negative n.
  void extendCapacityTo(std::int32_t n) final {
    if (n < 0) throw vaxo::util::NegativeSizeError("");
    const auto size = static_cast<std::size_t>(n);
    if (size < elements_.size()) {
      elements_.resize(size);
    } else {
      elements_.reserve(size);
      while (elements_.size() < size) elements_.push_back(createEmpty());
    }
    if (length_ > n) length_ = n;
  }

  // The element after the last value, cleared, now counted as a value.
  T& next() {
    if (length_ == capacity()) reserve(1);
    T& element = *elements_[static_cast<std::size_t>(length_)];
    element.clear();
    ++length_;
    return element;
  }

  // Element i as an object; IndexOutOfBoundsError unless 0 <= i < length.
  T& element(std::int32_t i) {
    checkIndex(i);
    return *elements_[static_cast<std::size_t>(i)];
  }
  const T& element(std::int32_t i) const {
    checkIndex(i);
    return *elements_[static_cast<std::size_t>(i)];
  }

  // Clears the values (their objects stay for reuse) and sets the length to 0.
  void clear() override {
    for (std::int32_t i = 0; i < length_; ++i) elements_[static_cast<std::size_t>(i)]->clear();
    length_ = 0;
  }

  // Appends copies of the other's values (the other may be this container).
  RepeatedObject& addAll(const RepeatedObject& other) {
    const std::int32_t count = other.length_;
    reserve(count);
    for (std::int32_t i = 0; i < count; ++i) {
      copyElement(*elements_[static_cast<std::size_t>(length_ + i)], *other.elements_[static_cast<std::size_t>(i)]);
    }
    length_ += count;
    return *this;
  }

  // Makes the values copies of the other's, in this container's own objects.
  RepeatedObject& copyFrom(const RepeatedObject& other) {
    if (&other == this) return *this;
    if (capacity() < other.length_) reserve(other.length_ - length_);
    length_ = other.length_;
    for (std::int32_t i = 0; i < length_; ++i) {
      copyElement(*elements_[static_cast<std::size_t>(i)], *other.elements_[static_cast<std::size_t>(i)]);
    }
    return *this;
  }

  // Same class, same length, elements equal in order.
  bool equals(const RepeatedField& other) const final {
    if (&other == this) return true;
    if (typeid(other) != typeid(*this)) return false;
    const auto& that = static_cast<const RepeatedObject&>(other);
    if (that.length_ != length_) return false;
    for (std::int32_t i = 0; i < length_; ++i) {
      if (!equalElements(*elements_[static_cast<std::size_t>(i)], *that.elements_[static_cast<std::size_t>(i)])) {
        return false;
      }
    }
    return true;
  }

  // "[" the elements' texts separated by ", " "]".
  std::string toString() const final {
    std::string out = "[";
    for (std::int32_t i = 0; i < length_; ++i) {
      if (i != 0) out += ", ";
      out += elementText(*elements_[static_cast<std::size_t>(i)]);
    }
    out += "]";
    return out;
  }

  iterator begin() noexcept { return iterator(elements_.begin()); }
  iterator end() noexcept { return iterator(elements_.begin() + length_); }
  const_iterator begin() const noexcept { return const_iterator(elements_.begin()); }
  const_iterator end() const noexcept { return const_iterator(elements_.begin() + length_); }

 protected:
  RepeatedObject() = default;
  virtual std::unique_ptr<T> createEmpty() const { return std::make_unique<T>(); }

  static void copyElement(T& store, const T& source) { store.copyFrom(source); }
  static bool equalElements(const T& a, const T& b) { return &a == &b || a.equals(b); }
  static std::string elementText(const T& element) {
    if constexpr (std::is_same_v<T, Utf8String>) {
      return element.getString();
    } else {
      return element.toString();
    }
  }

  // One element object per slot; slots from length_ on hold spares.
  std::vector<std::unique_ptr<T>> elements_;
};

// Repeated string fields.
class RepeatedString final : public RepeatedObject<Utf8String> {
 public:
  RepeatedString() = default;
  // The text of value i (decoded on first request and cached in the element).
  const std::string& get(std::int32_t i) const { return element(i).getString(); }
  const std::string& getValueAt(std::int32_t i) const { return get(i); }
  // Appends a text.
  RepeatedString& add(std::string_view text) {
    next().copyFrom(text);
    return *this;
  }
  RepeatedString& copyFrom(const RepeatedString& other) {
    RepeatedObject::copyFrom(other);
    return *this;
  }
  RepeatedString& addAll(const RepeatedString& other) {
    RepeatedObject::addAll(other);
    return *this;
  }
};

// Repeated bytes fields.
class RepeatedBytes final : public RepeatedObject<RepeatedByte> {
 public:
  RepeatedBytes() = default;
  RepeatedByte& get(std::int32_t i) { return element(i); }
  const RepeatedByte& get(std::int32_t i) const { return element(i); }
  const RepeatedByte& getValueAt(std::int32_t i) const { return get(i); }
  RepeatedBytes& add(std::span<const std::byte> bytes) {
    next().copyFrom(bytes);
    return *this;
  }
  RepeatedBytes& copyFrom(const RepeatedBytes& other) {
    RepeatedObject::copyFrom(other);
    return *this;
  }
  RepeatedBytes& addAll(const RepeatedBytes& other) {
    RepeatedObject::addAll(other);
    return *this;
  }
};

// Repeated message fields of message class T (default-constructible, the
// way every generated message is built with its whole tree).
template <class T>
class RepeatedMessage final : public RepeatedObject<T> {
 public:
  RepeatedMessage() = default;
  T& get(std::int32_t i) { return this->element(i); }
  const T& get(std::int32_t i) const { return this->element(i); }
  const T& getValueAt(std::int32_t i) const { return get(i); }
  // Quick-clears the values (their scalars are left as they are) and sets the length to 0.
  void clearQuick() {
    for (std::int32_t i = 0; i < this->length_; ++i) this->elements_[static_cast<std::size_t>(i)]->clearQuick();
    this->length_ = 0;
  }
  RepeatedMessage& copyFrom(const RepeatedMessage& other) {
    RepeatedObject<T>::copyFrom(other);
    return *this;
  }
  RepeatedMessage& addAll(const RepeatedMessage& other) {
    RepeatedObject<T>::addAll(other);
    return *this;
  }
};

extern template class RepeatedObject<Utf8String>;
extern template class RepeatedObject<RepeatedByte>;

}  // namespace vaxo::wirelet
