#pragma once
// A module's 48-bit Ethernet hardware address, packed in the low 48 bits of
// a signed 64-bit value (the first byte of the text is bits 40-47). A plain
// trivially copyable value: used as a map key and list element, shared
// freely between threads. Its text is produced on request.
//
//   MacAddress::fromString("01:23:45:67:89:AB").toLong() == 0x0123456789AB

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vaxo::util {

class MacAddress {
 public:
  // 00:00:00:00:00:00.
  constexpr MacAddress() = default;
  // IllegalArgumentError "Expected upper 2 bytes to be zero" when any of
  // bits 48-63 is set, a negative value included.
  explicit MacAddress(std::int64_t value);

  // Six colon-separated hexadecimal fields of 0 to FF each, trailing colons
  // ignored. IllegalArgumentError for another field count, NumberFormatError
  // for a field that is no hexadecimal number, IllegalArgumentError
  // "out of range" for a field outside 0 to FF (a negative one included).
  static MacAddress fromString(std::string_view text);
  // As above; NullArgumentError for a null text.
  static MacAddress fromString(const char* text);

  constexpr std::int64_t toLong() const { return value_; }
  // Six bytes, most significant first, two upper-case digits each, joined by ":".
  std::string toString() const;

  constexpr std::int32_t hashCode() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value_ ^ (value_ >> 32)));
  }
  // -1, 0 or 1 by numeric order.
  constexpr int compareTo(const MacAddress& other) const {
    return value_ < other.value_ ? -1 : (value_ == other.value_ ? 0 : 1);
  }
  constexpr friend bool operator==(const MacAddress&, const MacAddress&) = default;
  constexpr friend std::strong_ordering operator<=>(const MacAddress&, const MacAddress&) = default;

 private:
  std::int64_t value_ = 0;  // the upper 16 bits are always zero
};

}  // namespace vaxo::util

template <>
struct std::hash<vaxo::util::MacAddress> {
  std::size_t operator()(const vaxo::util::MacAddress& address) const noexcept {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(address.hashCode()));
  }
};
