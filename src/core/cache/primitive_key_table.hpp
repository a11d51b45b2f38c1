#pragma once
// An insert-only hash table from a primitive number to an immutable value
// object, for the per-thread caches: open addressing with linear probing
// over a power-of-two slot array, grown at load factor 0.5. Values live in a
// deque, so a reference handed out stays valid for the table's whole life
// (rehashing moves slot indexes, never values). A hit allocates nothing.
//
// No locks: each thread owns its own table (thread_local in the caches).
//
//   PrimitiveKeyTable<std::uint64_t, MacAddress> table;
//   const MacAddress& mac = table.getOrCreate(key, [&] { return MacAddress(key); });

#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <vector>

namespace vaxo::core::cache {

template <class Key, class Value>
  requires std::is_unsigned_v<Key>
class PrimitiveKeyTable {
 public:
  // Room for this many entries before the first growth.
  static constexpr std::size_t kInitialEntries = 10;

  PrimitiveKeyTable() : keys_(kInitialSlots), slots_(kInitialSlots, kEmpty) {}
  PrimitiveKeyTable(const PrimitiveKeyTable&) = delete;
  PrimitiveKeyTable& operator=(const PrimitiveKeyTable&) = delete;

  // The value stored under key; on a miss make() builds it and it is stored.
  template <class Make>
  const Value& getOrCreate(Key key, Make&& make) {
    std::size_t slot = find(key);
    if (slots_[slot] != kEmpty) return values_[slots_[slot]];
    values_.push_back(make());
    keys_[slot] = key;
    slots_[slot] = static_cast<std::uint32_t>(values_.size() - 1);
    if (values_.size() * 2 > slots_.size()) grow();
    return values_.back();
  }

  std::size_t size() const { return values_.size(); }

 private:
  static constexpr std::size_t kInitialSlots = std::bit_ceil(kInitialEntries * 2);
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFU;

  // A 64-bit finaliser (splitmix64): packed addresses differ mostly in a few
  // bits, which a plain modulo would crowd into neighbouring slots.
  static std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  }

  // The slot holding key, else the empty slot where it belongs.
  std::size_t find(Key key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(mix(key)) & mask;
    while (slots_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & mask;
    return slot;
  }

  void grow() {
    std::vector<Key> oldKeys(slots_.size() * 2);
    std::vector<std::uint32_t> oldSlots(slots_.size() * 2, kEmpty);
    oldKeys.swap(keys_);
    oldSlots.swap(slots_);
    for (std::size_t i = 0; i < oldSlots.size(); ++i) {
      if (oldSlots[i] == kEmpty) continue;
      const std::size_t slot = find(oldKeys[i]);
      keys_[slot] = oldKeys[i];
      slots_[slot] = oldSlots[i];
    }
  }

  std::vector<Key> keys_;             // the key of each occupied slot
  std::vector<std::uint32_t> slots_;  // index into values_, kEmpty for a free slot
  std::deque<Value> values_;          // insertion order; never moved
};

}  // namespace vaxo::core::cache
