#pragma once
// Value semantics of the records that formats read into: equality, the hash
// and the diagnostic text over optional fields, written the same way for
// every record. Doubles compare and hash by their bits with every NaN taken
// as the one canonical NaN, so NaN equals NaN and 0.0 differs from -0.0.
// The hash is h = h * 59 + (field hash, or 43 for an absent field), from 1,
// in 32-bit arithmetic that wraps around.
//
//   bool equals(const Xml& o) const { return sameFields(a, o.a) && sameFields(b, o.b); }
//   std::int32_t hashCode() const { return RecordHash().add(a).add(b).value(); }
//   std::string toString() const { return RecordText("Format.Xml").add("a", a).add("b", b).done(); }

#include "wirelet/proto_enum.hpp"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::core::io::xml::util {

inline std::uint64_t canonicalBits(double value) noexcept {
  return value != value ? 0x7FF8000000000000ULL : std::bit_cast<std::uint64_t>(value);
}

inline bool sameValue(double a, double b) noexcept { return canonicalBits(a) == canonicalBits(b); }
inline bool sameValue(std::int32_t a, std::int32_t b) noexcept { return a == b; }
inline bool sameValue(bool a, bool b) noexcept { return a == b; }
inline bool sameValue(const std::string& a, const std::string& b) noexcept { return a == b; }
inline bool sameValue(const wirelet::ProtoEnum* a, const wirelet::ProtoEnum* b) noexcept { return a == b; }
template <typename R>
auto sameValue(const R& a, const R& b) -> decltype(a.equals(b)) {
  return a.equals(b);
}
template <typename V>
bool sameValue(const std::vector<V>& a, const std::vector<V>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameValue(a[i], b[i])) return false;
  }
  return true;
}

template <typename V>
bool sameFields(const std::optional<V>& a, const std::optional<V>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || sameValue(*a, *b);
}

inline std::int32_t hashValue(double value) noexcept {
  const std::uint64_t bits = canonicalBits(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}
inline std::int32_t hashValue(std::int32_t value) noexcept { return value; }
inline std::int32_t hashValue(bool value) noexcept { return value ? 1231 : 1237; }
std::int32_t hashValue(const std::string& value) noexcept;
// A constant hashes by which constant it is: its wire number, stable for the run.
inline std::int32_t hashValue(const wirelet::ProtoEnum* value) noexcept { return value->getNumber(); }
template <typename R>
auto hashValue(const R& record) -> decltype(record.hashCode()) {
  return record.hashCode();
}

class RecordHash {
 public:
  template <typename V>
  RecordHash& add(const std::optional<V>& field) {
    return mix(field ? static_cast<std::uint32_t>(hashValue(*field)) : 43u);
  }
  RecordHash& mix(std::uint32_t fieldHash) noexcept {
    hash_ = hash_ * 59u + fieldHash;
    return *this;
  }
  std::int32_t value() const noexcept { return static_cast<std::int32_t>(hash_); }

 private:
  std::uint32_t hash_ = 1;
};

// Shortest round-trip digits; "NaN", "Infinity", "-Infinity".
std::string doubleText(double value);

inline std::string valueText(double value) { return doubleText(value); }
inline std::string valueText(std::int32_t value) { return std::to_string(value); }
inline std::string valueText(bool value) { return value ? "true" : "false"; }
inline std::string valueText(const std::string& value) { return value; }
inline std::string valueText(const wirelet::ProtoEnum* value) { return std::string(value->getName()); }
template <typename R>
auto valueText(const R& record) -> decltype(record.toString()) {
  return record.toString();
}

class RecordText {
 public:
  explicit RecordText(std::string_view type) : text_(type) { text_.push_back('('); }
  template <typename V>
  RecordText& add(std::string_view name, const std::optional<V>& field) {
    return addText(name, field ? valueText(*field) : std::string("null"));
  }
  RecordText& addText(std::string_view name, std::string_view text) {
    if (!first_) text_.append(", ");
    first_ = false;
    text_.append(name);
    text_.push_back('=');
    text_.append(text);
    return *this;
  }
  std::string done() {
    text_.push_back(')');
    return std::move(text_);
  }

 private:
  std::string text_;
  bool first_ = true;
};

}  // namespace vaxo::core::io::xml::util
