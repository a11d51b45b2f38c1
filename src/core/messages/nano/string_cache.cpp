/*
 * Looks up a field's bytes by hash and decodes them only when no stored text matches. getCached
 * passes the decoder to the field, which calls back into decodeInto on this cache.
 */
#include "core/messages/nano/string_cache.hpp"

#include <algorithm>


namespace vaxo::core::messages::nano {
namespace {

// Returned by reference, so it must outlive every caller's use.
const std::string kEmpty;

// The size test comes first because std::equal reads as many chars as there are bytes.
bool sameBytes(const std::string& text, std::span<const std::byte> bytes) {
  return text.size() == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), text.begin(),
                    [](std::byte b, char c) { return b == static_cast<std::byte>(c); });
}

}  // namespace

StringCache::StringCache(const hashing::LongHashFunction& hash) : hash_(hash), decoder_(*this) { texts_.reserve(229); }

const std::string& StringCache::getCached(const wirelet::Utf8String& value) {
  value.ensureSerialized();
  if (value.size() == 0) return kEmpty;
  return value.getString(decoder_);
}

void StringCache::CachingDecoder::decode(std::span<const std::byte> bytes, std::string& text) const {
  cache_.decodeInto(bytes, text);
}

void StringCache::decodeInto(std::span<const std::byte> bytes, std::string& text) {
  const std::int64_t key = hash_.hashBytes(bytes);
  if (const auto hit = texts_.find(key); hit != texts_.end()) {
    if (sameBytes(hit->second, bytes)) {
      text.assign(hit->second);
      return;
    }
    // Another byte string under the same key keeps its own text.
    wirelet::Utf8::decodeArray(bytes, text);
    return;
  }
  wirelet::Utf8::decodeArray(bytes, scratch_);
  // A text too big for the space left is skipped, yet a shorter one may still be kept later.
  if (texts_.size() < kMaxEntries && storedBytes_ + scratch_.size() <= kMaxStoredBytes) {
    storedBytes_ += scratch_.size();
    texts_.emplace(key, scratch_);
  }
  text.assign(scratch_);
}

}  // namespace vaxo::core::messages::nano
