#pragma once
// The texts of the string fields that one view has decoded, keyed by the
// CityHash64 of their UTF-8 bytes, so that a name or version string that
// arrives in datagram after datagram is decoded once.
//
// A hit is confirmed by comparing the bytes with the stored text (which,
// being strict UTF-8, is those very bytes): a crafted collision gets its own
// decoding, never another module's text. The cache is bounded in entries and
// in stored bytes; once full, new texts are decoded without being kept, so a
// sender of ever-new strings cannot grow it. Entries are never removed.
//
// Decoding is strict: bytes that are not UTF-8 fail with IllegalArgumentError
// "Invalid UTF-8..." and nothing is stored. One owning thread, no locks.
//
//   const std::string& text = cache.getCached(root.getHardwareInfo().getSerialNumber());

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "hashing/long_hash_function.hpp"
#include "wirelet/utf8.hpp"
#include "wirelet/utf8_string.hpp"

namespace vaxo::core::messages::nano {

class StringCache {
 public:
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::size_t kMaxStoredBytes = std::size_t{1} << 20;

  // The hash is a parameter so that tests can force collisions.
  explicit StringCache(const hashing::LongHashFunction& hash = hashing::LongHashFunction::city_1_1());
  StringCache(const StringCache&) = delete;
  StringCache& operator=(const StringCache&) = delete;

  // The text of a string field: "" for no bytes, the field's own text when
  // it holds one (a text set by the program is encoded first), else the
  // cached or newly decoded text, which is also stored into the field so the
  // next read of the same value needs no look-up. The reference is the
  // field's text and lives until the field changes.
  const std::string& getCached(const wirelet::Utf8String& value);

  // The decoder that looks texts up here; for Utf8String::getString.
  const wirelet::Utf8Decoder& decoder() const noexcept { return decoder_; }

  std::size_t size() const noexcept { return texts_.size(); }

 private:
  class CachingDecoder final : public wirelet::Utf8Decoder {
   public:
    explicit CachingDecoder(StringCache& cache) : cache_(cache) {}
    void decode(std::span<const std::byte> bytes, std::string& text) const override;

   private:
    StringCache& cache_;
  };

  void decodeInto(std::span<const std::byte> bytes, std::string& text);

  const hashing::LongHashFunction& hash_;
  std::unordered_map<std::int64_t, std::string> texts_;  // hash of the bytes -> their text
  std::size_t storedBytes_ = 0;                          // sum of the stored texts' sizes
  std::string scratch_;                                  // receives each decoding before it is kept
  CachingDecoder decoder_;
};

}  // namespace vaxo::core::messages::nano
