#pragma once
// A module's 64-bit identifier, the key of the device registry; all 64 bits
// are significant. A plain trivially copyable value, ordered by signed
// comparison (identifiers with the top bit set sort first, although their
// texts are the largest). Shared freely between threads.
//
//   UniqueIdentifier(255).toString() == "ff"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace vaxo::util {

class UniqueIdentifier {
 public:
  constexpr explicit UniqueIdentifier(std::int64_t value) : value_(value) {}

  constexpr std::int64_t toLong() const { return value_; }
  // Lower-case hexadecimal digits of the value read as unsigned, without
  // leading zeros or prefix: "0", "ff", "ffffffffffffffff".
  std::string toString() const;

  constexpr std::int32_t hashCode() const {
    const auto bits = static_cast<std::uint64_t>(value_);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
  }
  // -1, 0 or 1 by signed comparison.
  constexpr int compareTo(const UniqueIdentifier& other) const {
    return value_ < other.value_ ? -1 : (value_ == other.value_ ? 0 : 1);
  }
  constexpr friend bool operator==(const UniqueIdentifier&, const UniqueIdentifier&) = default;
  constexpr friend std::strong_ordering operator<=>(const UniqueIdentifier&, const UniqueIdentifier&) = default;

 private:
  std::int64_t value_;
};

}  // namespace vaxo::util

template <>
struct std::hash<vaxo::util::UniqueIdentifier> {
  std::size_t operator()(const vaxo::util::UniqueIdentifier& id) const noexcept {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(id.hashCode()));
  }
};
