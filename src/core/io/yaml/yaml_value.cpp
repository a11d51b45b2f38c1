/*
 * Holds a YAML tree in one variant per node and supplies its copying, destruction, checked access,
 * printing, equality and hashing. Accessors compare the stored kind first and throw YamlTypeError
 * on a mismatch, while int64Value reports failure as an empty optional. Printing, comparing and
 * hashing descend through the list and map helpers, which call back into each child, so their
 * stack use grows with nesting. Equality and hashing must change together: values that compare
 * equal have to hash equal.
 */
#include "core/io/yaml/yaml_value.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/io/yaml/yaml_errors.hpp"
#include "core/messages/double_text.hpp"

namespace vaxo::core::io::yaml {
namespace {

constexpr std::uint64_t kCanonicalNaN = 0x7ff8000000000000ULL;

// Gives every NaN the same bits, so a NaN equals itself and hashes consistently. Zero and negative
// zero keep different bits and therefore count as different values.
std::uint64_t bitsOf(double value) { return std::isnan(value) ? kCanonicalNaN : std::bit_cast<std::uint64_t>(value); }

// Mixes the upper half into the lower before truncating, so both halves count. For example, 1
// gives 1, while -1 has all bits set in both halves and gives 0.
std::int32_t foldHash(std::uint64_t bits) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32))); }

// Unsigned arithmetic lets long texts wrap without undefined behaviour, and the cast makes bytes
// above 127 count alike whether char is signed or not. "ab" gives 31 * 97 + 98 = 3105.
std::int32_t textHash(std::string_view text) {
  std::uint32_t h = 0;
  for (const char c : text) h = 31U * h + static_cast<unsigned char>(c);
  return static_cast<std::int32_t>(h);
}

// A text value passed to list() yields "Expected list, but found: text".
[[noreturn]] void wrongKind(const YamlValue& value, std::string_view wanted) {
  throw YamlTypeError("Expected " + std::string(wanted) + ", but found: " + std::string(value.kindName()));
}

}  // namespace

YamlValue::YamlValue() = default;
YamlValue::YamlValue(bool value) : data_(value) {}
YamlValue::YamlValue(double value) : data_(value) {}
YamlValue::YamlValue(std::string text) : data_(std::move(text)) {}
YamlValue::YamlValue(const char* text) : data_(std::string(text)) {}
YamlValue::YamlValue(YamlList list) : data_(std::move(list)) {}
YamlValue::YamlValue(YamlMap map) : data_(std::move(map)) {}
// A tree may nest as deep as the loader allows, and an alias may copy it
// many times: copying and destroying walk it with a list of pending nodes
// instead of recursing once per level, so neither costs native stack.

YamlValue::~YamlValue() {
  if (hasChildren()) dismantle();
}

YamlValue::YamlValue(const YamlValue& other) {
  // Scalars and empty containers have nothing to walk, so they skip allocating the pending list.
  if (!other.hasChildren()) {
    data_ = other.data_;
    return;
  }
  struct Pending {
    const YamlValue* from;
    YamlValue* to;
  };
  std::vector<Pending> pending{{&other, this}};
  while (!pending.empty()) {
    // Taken by value because the pushes below may reallocate the vector. Taking the last node
    // first is harmless, as each one carries its own destination.
    const Pending next = pending.back();
    pending.pop_back();
    const auto& from = next.from->data_;
    auto& to = next.to->data_;
    if (const auto* list = std::get_if<YamlList>(&from)) {
      // Sized once: the pending targets point into it.
      to = YamlList(list->size());
      auto& copy = std::get<YamlList>(to);
      for (std::size_t i = 0; i < list->size(); ++i) pending.push_back({&(*list)[i], &copy[i]});
    } else if (const auto* map = std::get_if<YamlMap>(&from)) {
      // Keys are walked like values, since a key may itself be a list or map.
      to = YamlMap(map->size());
      auto& copy = std::get<YamlMap>(to);
      for (std::size_t i = 0; i < map->size(); ++i) {
        pending.push_back({&(*map)[i].key, &copy[i].key});
        pending.push_back({&(*map)[i].value, &copy[i].value});
      }
    } else {
      to = from;
    }
  }
}

// Being noexcept, this lets a growing std::vector<YamlValue>, such as the pending list in
// dismantle, move its elements instead of copying whole trees.
YamlValue::YamlValue(YamlValue&& other) noexcept = default;

YamlValue& YamlValue::operator=(const YamlValue& other) {
  // The copy is finished before the old content is released, so a value can be assigned from one
  // of its own descendants, and a failed copy leaves it unchanged.
  if (this != &other) *this = YamlValue(other);
  return *this;
}

// What this held is destroyed by its own destructor, which does not recurse.
YamlValue& YamlValue::operator=(YamlValue&& other) noexcept = default;

bool YamlValue::hasChildren() const {
  if (const auto* list = std::get_if<YamlList>(&data_)) return !list->empty();
  if (const auto* map = std::get_if<YamlMap>(&data_)) return !map->empty();
  return false;
}

// Moves out just the children that have children of their own, then clears the container, which
// destroys the remaining leaves in place. For [1, [2, 3]], the inner list goes to the pending
// vector and 1 dies in clear().
void YamlValue::takeChildren(std::vector<YamlValue>& into) {
  const auto take = [&](YamlValue& child) {
    if (child.hasChildren()) into.push_back(std::move(child));
  };
  if (auto* list = std::get_if<YamlList>(&data_)) {
    for (YamlValue& item : *list) take(item);
    list->clear();
  } else if (auto* map = std::get_if<YamlMap>(&data_)) {
    for (YamlEntry& entry : *map) {
      take(entry.key);
      take(entry.value);
    }
    map->clear();
  }
}

// Every node reaches its destructor with no children left, so that one
// destroys nothing but its own storage.
void YamlValue::dismantle() noexcept {
  std::vector<YamlValue> pending;
  takeChildren(pending);
  while (!pending.empty()) {
    // Moved out before pop_back, because takeChildren appends to the same vector. At the end of
    // each round this node is childless, so its destructor does not start another dismantle.
    YamlValue next = std::move(pending.back());
    pending.pop_back();
    next.takeChildren(pending);
  }
}

// The digits are stored unchecked and may be of any length. Callers must pass one canonical form,
// because equality compares the strings: "7" and "007" would be different integers.
YamlValue YamlValue::integer(std::string decimal) {
  YamlValue value;
  value.data_ = Integer{std::move(decimal)};
  return value;
}

YamlValue YamlValue::integer(std::int64_t value) { return integer(std::to_string(value)); }

bool YamlValue::boolValue() const {
  if (kind() != Kind::Bool) wrongKind(*this, "boolean");
  return std::get<bool>(data_);
}

const std::string& YamlValue::text() const {
  if (kind() != Kind::Text) wrongKind(*this, "text");
  return std::get<std::string>(data_);
}

const YamlList& YamlValue::list() const {
  if (kind() != Kind::List) wrongKind(*this, "list");
  return std::get<YamlList>(data_);
}

YamlList& YamlValue::list() {
  if (kind() != Kind::List) wrongKind(*this, "list");
  return std::get<YamlList>(data_);
}

const YamlMap& YamlValue::map() const {
  if (kind() != Kind::Map) wrongKind(*this, "map");
  return std::get<YamlMap>(data_);
}

YamlMap& YamlValue::map() {
  if (kind() != Kind::Map) wrongKind(*this, "map");
  return std::get<YamlMap>(data_);
}

const std::string& YamlValue::integerDigits() const {
  if (kind() != Kind::Integer) wrongKind(*this, "integer");
  return std::get<Integer>(data_).digits;
}

// Empty for other kinds and for integers outside the 64-bit range, such as 9223372036854775808,
// which is one too large.
std::optional<std::int64_t> YamlValue::int64Value() const {
  if (kind() != Kind::Integer) return std::nullopt;
  const std::string& digits = std::get<Integer>(data_).digits;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check rejects digits that were parsed only in part.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

double YamlValue::numberValue() const {
  if (kind() == Kind::Float) return std::get<double>(data_);
  // Correctly rounded for every length; overflow gives an infinity.
  const std::string& digits = integerDigits();
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // std::from_chars leaves the value untouched when out of range, so the sign has to come from the
  // text. A 1 followed by 400 zeros becomes positive infinity.
  if (error == std::errc::result_out_of_range) return digits.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  (void)end;
  return value;
}

// Text is written without quotes or escapes, so the text "1" and the integer 1 print alike; the
// output is not meant to be parsed back.
void YamlValue::appendTo(std::string& out) const {
  switch (kind()) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += std::get<bool>(data_) ? "true" : "false";
      return;
    case Kind::Integer:
      out += std::get<Integer>(data_).digits;
      return;
    case Kind::Float:
      messages::appendDouble(out, std::get<double>(data_));
      return;
    case Kind::Text:
      out += std::get<std::string>(data_);
      return;
    case Kind::List:
      out += listText(std::get<YamlList>(data_));
      return;
    case Kind::Map:
      out += mapText(std::get<YamlMap>(data_));
      return;
  }
}

std::string YamlValue::toString() const {
  std::string out;
  appendTo(out);
  return out;
}

std::string_view YamlValue::kindName() const {
  switch (kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "boolean";
    case Kind::Integer:
      return "integer";
    case Kind::Float:
      return "floating-point number";
    case Kind::Text:
      return "text";
    case Kind::List:
      return "list";
    case Kind::Map:
      return "map";
  }
  return "value";
}

// Kinds are never converted: the integer 1 differs from the floating-point 1.0. Lists compare in
// order, maps regardless of order.
bool operator==(const YamlValue& a, const YamlValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case YamlValue::Kind::Null:
      return true;
    case YamlValue::Kind::Bool:
      return std::get<bool>(a.data_) == std::get<bool>(b.data_);
    case YamlValue::Kind::Integer:
      return std::get<YamlValue::Integer>(a.data_).digits == std::get<YamlValue::Integer>(b.data_).digits;
    case YamlValue::Kind::Float:
      return bitsOf(std::get<double>(a.data_)) == bitsOf(std::get<double>(b.data_));
    case YamlValue::Kind::Text:
      return std::get<std::string>(a.data_) == std::get<std::string>(b.data_);
    case YamlValue::Kind::List:
      return std::get<YamlList>(a.data_) == std::get<YamlList>(b.data_);
    case YamlValue::Kind::Map:
      return mapsEqual(std::get<YamlMap>(a.data_), std::get<YamlMap>(b.data_));
  }
  return false;
}

std::int32_t YamlValue::hashCode() const {
  switch (kind()) {
    case Kind::Null:
      return 0;
    case Kind::Bool:
      return std::get<bool>(data_) ? 1231 : 1237;
    case Kind::Integer: {
      // Equal digits always take the same branch, so the two hashing methods cannot separate equal
      // integers.
      if (const auto small = int64Value()) return foldHash(static_cast<std::uint64_t>(*small));
      return textHash(std::get<Integer>(data_).digits);
    }
    case Kind::Float:
      return foldHash(bitsOf(std::get<double>(data_)));
    case Kind::Text:
      return textHash(std::get<std::string>(data_));
    case Kind::List:
      return listHash(std::get<YamlList>(data_));
    case Kind::Map:
      return mapHash(std::get<YamlMap>(data_));
  }
  return 0;
}

// Scans linearly and matches text keys only, so "1" does not find an integer key 1. The pointer
// refers into the map and lasts only as long as that entry stays in place.
const YamlValue* findEntry(const YamlMap& map, std::string_view key) {
  for (const YamlEntry& entry : map) {
    if (entry.key.isText() && entry.key.text() == key) return &entry.value;
  }
  return nullptr;
}

// Entries keep their stored order, as in {a=1, b=2}; an empty map gives {}.
std::string mapText(const YamlMap& map) {
  std::string out = "{";
  bool first = true;
  for (const YamlEntry& entry : map) {
    if (!first) out += ", ";
    first = false;
    entry.key.appendTo(out);
    out += '=';
    entry.value.appendTo(out);
  }
  out += '}';
  return out;
}

std::string listText(const YamlList& list) {
  std::string out = "[";
  bool first = true;
  for (const YamlValue& item : list) {
    if (!first) out += ", ";
    first = false;
    item.appendTo(out);
  }
  out += ']';
  return out;
}

// Relies on keys being unique within each map: with equal sizes, finding every entry of one in the
// other is then enough. The cost grows with the product of the sizes.
bool mapsEqual(const YamlMap& a, const YamlMap& b) {
  if (a.size() != b.size()) return false;
  for (const YamlEntry& entry : a) {
    bool found = false;
    for (const YamlEntry& other : b) {
      if (other.key == entry.key) {
        // A key matches at most one entry, so the search ends here even when the values differ.
        found = other.value == entry.value;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// Addition makes the order of entries irrelevant, as mapsEqual requires. With integers, {1=2, 3=4}
// gives (1 ^ 2) + (3 ^ 4) = 3 + 7 = 10 either way round.
std::int32_t mapHash(const YamlMap& map) {
  std::uint32_t h = 0;
  for (const YamlEntry& entry : map) {
    h += static_cast<std::uint32_t>(entry.key.hashCode() ^ entry.value.hashCode());
  }
  return static_cast<std::int32_t>(h);
}

// Multiplying at each step makes order count: [1, 2] gives 994 and [2, 1] gives 1024. Starting
// from 1 lets leading nulls, which hash to 0, still change the result.
std::int32_t listHash(const YamlList& list) {
  std::uint32_t h = 1;
  for (const YamlValue& item : list) h = 31U * h + static_cast<std::uint32_t>(item.hashCode());
  return static_cast<std::int32_t>(h);
}

}  // namespace vaxo::core::io::yaml
