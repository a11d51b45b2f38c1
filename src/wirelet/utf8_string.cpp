/*
 * Keeps a string value as bytes, text or both, and converts between them on demand. size_ and
 * hasText_ say which forms are current, and at least one must be: size_ is -1 only while hasText_
 * is true. Setters mark the form they do not fill as stale, while ensureSerialized and getString
 * fill the missing one from the other.
 */
#include "wirelet/utf8_string.hpp"

#include <cstring>
#include <new>

#include "wirelet/proto_util.hpp"

namespace vaxo::wirelet {
namespace {

constexpr std::int64_t kMaxArraySize = 2147483639;  // 2^31 - 9

// Takes over when doubling would pass kMaxArraySize: returns that limit, or needed itself when
// larger, up to 2^31 - 1 so that the capacity still fits an int32.
std::int64_t hugeCapacity(std::int64_t needed) {
  if (needed > 2147483647) throw std::bad_alloc();
  return needed > kMaxArraySize ? needed : kMaxArraySize;
}

}  // namespace

void Utf8String::clear() noexcept {
  size_ = 0;
  text_.clear();
  hasText_ = true;
}

Utf8String& Utf8String::copyFrom(std::string_view text) {
  text_.assign(text);
  hasText_ = true;
  size_ = -1;
  return *this;
}

Utf8String& Utf8String::copyFromEncoded(std::string_view text) {
  // Runs before any member changes, so a malformed text throws and leaves the old value intact.
  const std::int32_t length = Utf8::encodedLength(text);
  ensureCapacityInternal(length);
  if (length != 0) std::memcpy(bytes_.get(), text.data(), static_cast<std::size_t>(length));
  size_ = length;
  hasText_ = false;
  return *this;
}

Utf8String& Utf8String::copyFrom(const Utf8String& other) {
  if (&other == this) return *this;
  hasText_ = other.hasText_;
  if (hasText_) text_.assign(other.text_);
  size_ = other.size_;
  if (size_ >= 0) {
    ensureCapacityInternal(size_);
    if (size_ != 0) std::memcpy(bytes_.get(), other.bytes_.get(), static_cast<std::size_t>(size_));
  }
  return *this;
}

void Utf8String::growForSize(std::int32_t n) {
  ProtoUtil::checkArgument(n >= 0, "negative size");
  ensureCapacityInternal(n);
}

void Utf8String::ensureSerialized() const {
  if (size_ >= 0) return;
  const std::int32_t length = Utf8::encodedLength(text_);
  ensureCapacityInternal(length);
  if (length != 0) std::memcpy(bytes_.get(), text_.data(), static_cast<std::size_t>(length));
  size_ = length;
}

const std::string& Utf8String::getString(const Utf8Decoder& decoder) const {
  if (!hasText_) {
    // Without text the bytes are current, so size_ is not negative here.
    decoder.decode({bytes_.get(), static_cast<std::size_t>(size_)}, text_);
    hasText_ = true;
  }
  return text_;
}

std::span<const std::byte> Utf8String::content() const noexcept {
  if (size_ >= 0) return {bytes_.get(), static_cast<std::size_t>(size_)};
  return std::as_bytes(std::span<const char>(text_.data(), text_.size()));
}

// Compares without encoding, so a malformed text can be compared and nothing throws.
bool Utf8String::equals(const Utf8String& other) const noexcept {
  if (&other == this) return true;
  const std::span<const std::byte> a = content();
  const std::span<const std::byte> b = other.content();
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

void Utf8String::ensureCapacityInternal(std::int64_t n) const {
  if (n - capacity_ <= 0) return;
  // Computed in 64 bits, as doubling an int32 could overflow. From capacity 10, a need of 11 gives
  // 22 and a need of 30 gives 30.
  std::int64_t grown = 2 * static_cast<std::int64_t>(capacity_) + 2;
  if (grown < n) grown = n;
  if (grown > kMaxArraySize) grown = hugeCapacity(n);
  auto store = std::make_unique<std::byte[]>(static_cast<std::size_t>(grown));
  if (capacity_ != 0) std::memcpy(store.get(), bytes_.get(), static_cast<std::size_t>(capacity_));
  bytes_ = std::move(store);
  capacity_ = static_cast<std::int32_t>(grown);
}

}  // namespace vaxo::wirelet
