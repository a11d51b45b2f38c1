#pragma once
// The value of a string field: UTF-8 bytes or text, whichever it last
// received, with the other form made only when asked for.
//
// Bytes read from the wire are decoded into text on the first getString();
// text set by the program is checked and copied into the byte store on the
// first size(), bytes() or write. Each form, once made, stays cached until the
// value changes. Messages create one Utf8String per string field and reuse
// it: clear() keeps the byte store and the text's capacity, so refilling a
// message allocates nothing for strings that fit.
//
// Forms: size() >= 0 means the first size() bytes of the store are the value;
// size -1 (text only) means the text is the value. Equality compares the
// UTF-8 content byte for byte, so values whose malformed bytes decode to the
// same U+FFFD text are still told apart.
//
// Not thread-safe: even the const readers fill caches, so one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "wirelet/utf8.hpp"

namespace vaxo::wirelet {

class Utf8String {
 public:
  Utf8String() noexcept = default;
  explicit Utf8String(std::string_view text) { copyFrom(text); }
  Utf8String(const Utf8String& other) { copyFrom(other); }
  Utf8String& operator=(const Utf8String& other) { return copyFrom(other); }
  // A moved-from value is empty.
  Utf8String(Utf8String&& other) noexcept { swap(other); }
  Utf8String& operator=(Utf8String&& other) noexcept {
    Utf8String taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~Utf8String() = default;

  // The empty value; the byte store and its capacity stay.
  void clear() noexcept;
  // Takes the text; nothing is encoded until the bytes are needed.
  Utf8String& copyFrom(std::string_view text);
  // Takes the text and makes its bytes at once (the cached text is dropped).
  Utf8String& copyFromEncoded(std::string_view text);
  // Takes the other value's forms; its bytes are copied when they are current.
  Utf8String& copyFrom(const Utf8String& other);

  // Makes room for n bytes and marks them as the value (text dropped); the
  // caller fills the returned span. IllegalArgumentError for a negative n.
  std::span<std::byte> setSize(std::int32_t n) {
    if (n < 0 || n > capacity_) growForSize(n);
    hasText_ = false;
    size_ = n;
    return {bytes_.get(), static_cast<std::size_t>(n)};
  }

  // The UTF-8 bytes of the value, made from the text first when stale.
  std::span<const std::byte> bytes() const {
    if (size_ < 0) [[unlikely]] ensureSerialized();
    return {bytes_.get(), static_cast<std::size_t>(size_)};
  }
  // The UTF-8 byte count, made from the text first when stale.
  std::int32_t size() const {
    if (size_ < 0) [[unlikely]] ensureSerialized();
    return size_;
  }
  // Makes the bytes from the text when stale. A malformed text fails with
  // IllegalArgumentError "Invalid UTF-8 at index N" and stays text-only.
  void ensureSerialized() const;
  // Grows the byte store to at least n bytes (doubling plus two).
  void ensureCapacity(std::int32_t n) { if (n > 0) ensureCapacityInternal(n); }
  std::int32_t capacity() const noexcept { return capacity_; }

  // The text, decoded with the decoder on first request and cached.
  const std::string& getString(const Utf8Decoder& decoder) const;
  // The text, decoded leniently (malformed bytes become U+FFFD).
  const std::string& getString() const { return getString(DefaultUtf8Decoder::instance()); }
  const std::string& toString() const { return getString(); }

  // Whether the bytes are current (size() would not encode) / a text is cached.
  bool hasBytes() const noexcept { return size_ >= 0; }
  bool hasText() const noexcept { return hasText_; }

  bool equals(const Utf8String& other) const noexcept;
  friend bool operator==(const Utf8String& a, const Utf8String& b) noexcept { return a.equals(b); }
  std::int32_t hashCode() const noexcept { return 0; }

 private:
  void growForSize(std::int32_t n);
  void swap(Utf8String& other) noexcept {
    bytes_.swap(other.bytes_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
    text_.swap(other.text_);
    std::swap(hasText_, other.hasText_);
  }
  void ensureCapacityInternal(std::int64_t n) const;
  // The value's UTF-8 content without encoding: the bytes when current, else the text.
  std::span<const std::byte> content() const noexcept;

  // UTF-8 bytes of the value, valid up to size_ when size_ >= 0.
  mutable std::unique_ptr<std::byte[]> bytes_;
  mutable std::int32_t capacity_ = 0;
  // Count of valid bytes; -1 while the text alone is the value.
  mutable std::int32_t size_ = 0;
  // The value as text, meaningful while hasText_.
  mutable std::string text_;
  mutable bool hasText_ = true;
};

}  // namespace vaxo::wirelet
