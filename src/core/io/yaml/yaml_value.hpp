#pragma once
// One value of a loaded YAML document: absent (null), boolean, integer,
// floating-point number, text, list or map. Maps keep their entries in
// document order and hold each key once. A plain value type: copies are deep
// (and, like destruction, take no native stack per level of nesting), and a
// value is read or changed by one thread at a time.
//
// Integers keep their exact decimal digits, so an integer of any size prints
// as written; numberValue() gives them as the nearest double.
//
//   YamlValue v = YamlValue(YamlList{YamlValue("a"), YamlValue::integer("12")});
//   v.toString()   // "[a, 12]"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vaxo::core::io::yaml {

class YamlValue;
struct YamlEntry;
using YamlList = std::vector<YamlValue>;
// Entries in document order; no two keys are equal.
using YamlMap = std::vector<YamlEntry>;

class YamlValue {
 public:
  enum class Kind { Null, Bool, Integer, Float, Text, List, Map };

  // Out of line: the map alternative is complete only after this class.
  YamlValue();
  explicit YamlValue(bool value);
  explicit YamlValue(double value);
  explicit YamlValue(std::string text);
  explicit YamlValue(const char* text);
  explicit YamlValue(YamlList list);
  explicit YamlValue(YamlMap map);
  ~YamlValue();
  YamlValue(const YamlValue& other);
  YamlValue(YamlValue&& other) noexcept;
  YamlValue& operator=(const YamlValue& other);
  YamlValue& operator=(YamlValue&& other) noexcept;
  // decimal: an optional "-" then digits without leading zeros ("0" for zero).
  static YamlValue integer(std::string decimal);
  static YamlValue integer(std::int64_t value);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isText() const { return kind() == Kind::Text; }
  bool isList() const { return kind() == Kind::List; }
  bool isMap() const { return kind() == Kind::Map; }
  bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Float; }

  // The stored value; the wrong kind is a YamlTypeError.
  bool boolValue() const;
  const std::string& text() const;
  const YamlList& list() const;
  YamlList& list();
  const YamlMap& map() const;
  YamlMap& map();
  // An integer's decimal digits.
  const std::string& integerDigits() const;
  // An integer that fits, else empty (also for other kinds).
  std::optional<std::int64_t> int64Value() const;
  // A number as a double (an integer rounded to the nearest); other kinds
  // are a YamlTypeError.
  double numberValue() const;

  // Text unchanged, numbers in decimal (doubles shortest, "1.0E7"), "true" /
  // "false", "null", "[a, b]", "{k=v, k2=v2}".
  std::string toString() const;
  void appendTo(std::string& out) const;
  // A word for the kind, for messages: "text", "integer", "list", ...
  std::string_view kindName() const;

  // By kind and content: doubles by bit pattern (NaN equals NaN, 0.0 is not
  // -0.0), lists item by item, maps entry by entry in any order. An integer
  // never equals a double.
  friend bool operator==(const YamlValue& a, const YamlValue& b);
  // Consistent with ==, wrapping 32-bit arithmetic.
  std::int32_t hashCode() const;

 private:
  struct Integer {
    std::string digits;
  };
  bool hasChildren() const;
  // Moves the items that have items of their own into `into` and empties
  // this list or map.
  void takeChildren(std::vector<YamlValue>& into);
  void dismantle() noexcept;

  std::variant<std::monostate, bool, Integer, double, std::string, YamlList, YamlMap> data_;
};

struct YamlEntry {
  YamlValue key;
  YamlValue value;
};

// The entry under a text key, else nullptr.
const YamlValue* findEntry(const YamlMap& map, std::string_view key);

// Text form of a map: "{k=v, ...}" in entry order.
std::string mapText(const YamlMap& map);
// Text form of a list: "[a, b]".
std::string listText(const YamlList& list);

// Map equality regardless of entry order; list hash as the value's.
bool mapsEqual(const YamlMap& a, const YamlMap& b);
std::int32_t mapHash(const YamlMap& map);
std::int32_t listHash(const YamlList& list);

}  // namespace vaxo::core::io::yaml
