#pragma once
// The value rules that the model classes of the robot formats share:
// equality of doubles by their canonical bits (every NaN equal to every
// other, 0.0 unequal to -0.0), the hash codes (start 1; times 59 plus each
// field's hash: 43 for an unset field, 0 for an unset array; arrays and lists
// 31-based from 1; a double as the exclusive-or of the halves of its
// canonical bits; a flag 79 or 97), and the diagnostic texts (numbers in
// their shortest round-trip form with a fraction or an E exponent, arrays and
// lists as "[a, b]", unset as "null"). Stateless; any thread.

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::core::io::xml::kinml::values {

inline std::uint64_t canonicalBits(double d) {
  return std::isnan(d) ? 0x7ff8000000000000u : std::bit_cast<std::uint64_t>(d);
}
inline bool same(double a, double b) { return canonicalBits(a) == canonicalBits(b); }
inline bool same(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}
inline bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}
inline bool same(const std::optional<std::vector<double>>& a, const std::optional<std::vector<double>>& b) {
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// Java's int arithmetic: wraps.
inline std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xffffffff)); }

inline std::int32_t hashOf(double d) {
  const std::uint64_t bits = canonicalBits(d);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}
inline std::int32_t hashOf(const std::vector<double>& values) {
  std::int32_t h = 1;
  for (double v : values) h = wrap(std::int64_t{31} * h + hashOf(v));
  return h;
}
inline std::int32_t hashOf(std::string_view text) {
  std::int32_t h = 0;
  for (char c : text) h = wrap(std::int64_t{31} * h + static_cast<unsigned char>(c));
  return h;
}

// The running hash of one object, field by field.
class Hash {
 public:
  Hash& add(std::int32_t fieldHash) {
    value_ = wrap(std::int64_t{59} * value_ + fieldHash);
    return *this;
  }
  Hash& add(const std::optional<double>& v) { return add(v ? hashOf(*v) : 43); }
  Hash& add(const std::optional<std::vector<double>>& v) { return add(v ? hashOf(*v) : 0); }
  Hash& add(const std::optional<std::string>& v) { return add(v ? hashOf(*v) : 43); }
  Hash& addFlag(bool v) { return add(v ? 79 : 97); }
  template <typename E>
  Hash& addEnum(const std::optional<E>& v) {
    return add(v ? static_cast<std::int32_t>(*v) + 1 : 43);
  }
  std::int32_t value() const { return value_; }

 private:
  std::int32_t value_ = 1;
};

// 1.0, 0.25, 1.0E-4, 1.5E7, -0.0, NaN, Infinity, -Infinity.
std::string numberText(double value);
void appendNumber(std::string& out, double value);

inline std::string text(const std::optional<double>& v) { return v ? numberText(*v) : "null"; }
inline std::string text(const std::optional<std::string>& v) { return v ? *v : "null"; }
std::string text(const std::vector<double>& values);
inline std::string text(const std::optional<std::vector<double>>& v) { return v ? text(*v) : "null"; }
inline const char* text(bool v) { return v ? "true" : "false"; }

}  // namespace vaxo::core::io::xml::kinml::values
