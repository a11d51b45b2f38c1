/*
 * Turns the bytes of one YAML document into a YamlValue. utf8Of picks the encoding by the byte
 * order mark, libyaml splits the text into events, and Builder assembles lists and maps from them
 * on its own stack, handing each finished value to the enclosing frame. Untagged plain scalars get
 * their kind from resolvePlain; a quoted one stays text unless a tag says otherwise. Parser refers
 * to the text without owning it, and an Event holds one libyaml result at a time, so what is
 * needed later is copied out before the next read.
 */
#include "core/io/yaml/yaml_loader.hpp"

#include <yaml.h>

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/io/yaml/yaml_errors.hpp"
#include "util/shown.hpp"
#include "wirelet/utf8.hpp"

// Invariants: every read of the input checks its bounds first; a scalar is
// only scanned, never indexed past its end; the node count and depth are
// checked before a value is built, an alias counting all that it copies, so
// a hostile document ends in an error, not in exhausted memory or stack.

namespace vaxo::core::io::yaml {
namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";
// Longer integers are refused: their base conversion grows with the square
// of the length.
constexpr std::size_t kMaxIntegerText = 10'000;

[[noreturn]] void syntaxError(const std::string& message) { throw YamlSyntaxError(message); }

// ---- Text decoding -------------------------------------------------------

void appendUtf8(std::string& out, std::uint32_t cp) {
  // Expects a code point up to 0x10FFFF that is no surrogate; both decoders check this before
  // calling. The lead byte carries the top bits and each further byte six more: U+00E9 becomes C3
  // A9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::uint32_t byteAt(std::span<const std::byte> bytes, std::size_t i) { return std::to_integer<std::uint32_t>(bytes[i]); }

std::string decodeUtf16(std::span<const std::byte> bytes, std::size_t start, bool bigEndian) {
  if ((bytes.size() - start) % 2 != 0) syntaxError("Invalid UTF-16: odd number of bytes");
  const auto unitAt = [&](std::size_t i) {
    return bigEndian ? (byteAt(bytes, i) << 8) | byteAt(bytes, i + 1) : byteAt(bytes, i) | (byteAt(bytes, i + 1) << 8);
  };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = start; i < bytes.size(); i += 2) {
    std::uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (i + 4 > bytes.size()) syntaxError("Invalid UTF-16: unpaired surrogate at byte " + std::to_string(i));
      const std::uint32_t low = unitAt(i + 2);
      if (low < 0xDC00 || low >= 0xE000) syntaxError("Invalid UTF-16: unpaired surrogate at byte " + std::to_string(i));
      // A pair carries ten bits in each half above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10)
      // + 0x200 = 0x1F600. The extra step of two then skips the low half.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      syntaxError("Invalid UTF-16: unpaired surrogate at byte " + std::to_string(i));
    }
    appendUtf8(out, unit);
  }
  return out;
}

std::string decodeUtf32(std::span<const std::byte> bytes, std::size_t start, bool bigEndian) {
  if ((bytes.size() - start) % 4 != 0) syntaxError("Invalid UTF-32: byte count not a multiple of four");
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = start; i < bytes.size(); i += 4) {
    const std::uint32_t cp =
        bigEndian ? (byteAt(bytes, i) << 24) | (byteAt(bytes, i + 1) << 16) | (byteAt(bytes, i + 2) << 8) | byteAt(bytes, i + 3)
                  : byteAt(bytes, i) | (byteAt(bytes, i + 1) << 8) | (byteAt(bytes, i + 2) << 16) | (byteAt(bytes, i + 3) << 24);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      syntaxError("Invalid UTF-32: no character at byte " + std::to_string(i));
    }
    appendUtf8(out, cp);
  }
  return out;
}

bool startsWith(std::span<const std::byte> bytes, std::initializer_list<unsigned> prefix) {
  if (bytes.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (const unsigned b : prefix) {
    if (byteAt(bytes, i++) != b) return false;
  }
  return true;
}

// ---- Plain scalars -------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base in use (2, 8, 10, 16), so the comparison with the base in allDigits
  // refuses the character without a separate test.
  return 99;
}

// A non-negative integer in base-10^9 limbs, least significant first.
class BigNatural {
 public:
  // Replaces the number by number * factor + addend. Limb and factor are 32 bits wide, so the
  // product and carry fit in 64. A limb is added only for a remaining carry, hence zero has no
  // limbs and the top limb is never 0.
  void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t v = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(v % kBase);
      carry = v / kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }
  std::string decimal() const {
    if (limbs_.empty()) return "0";
    std::string out = std::to_string(limbs_.back());
    // Every limb below the top one stands for nine digits and needs its leading zeros back:
    // 1000000005 is held as the limbs 5 and 1 and printed as "1" followed by "000000005".
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      const std::string part = std::to_string(limbs_[i]);
      out.append(9 - part.size(), '0');
      out += part;
    }
    return out;
  }

 private:
  static constexpr std::uint64_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// Digits of one base with "_" between them; at least one digit.
bool allDigits(std::string_view text, int base) {
  bool any = false;
  for (const char c : text) {
    if (c == '_') continue;
    if (digitValue(c) >= base) return false;
    any = true;
  }
  return any;
}

void checkConvertible(std::string_view digits) {
  if (digits.size() > kMaxIntegerText) {
    syntaxError("Integer too long: " + std::to_string(digits.size()) + " characters, at most " +
                std::to_string(kMaxIntegerText));
  }
}

void accumulate(BigNatural& n, std::string_view text, int base) {
  // Expects text that has passed the digit check for this base, since a stray character would be
  // added as 99. The limit counts "_" too, as it measures characters.
  checkConvertible(text);
  for (const char c : text) {
    if (c != '_') n.multiplyAdd(static_cast<std::uint32_t>(base), static_cast<std::uint32_t>(digitValue(c)));
  }
}

// [0-5]?[0-9]
bool isSexagesimalPart(std::string_view part) {
  if (part.size() == 1) return isDigit(part[0]);
  return part.size() == 2 && part[0] >= '0' && part[0] <= '5' && isDigit(part[1]);
}

std::vector<std::string_view> splitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return parts;
    start = colon + 1;
  }
}

std::optional<YamlValue> resolveInteger(std::string_view text) {
  // An empty result means that the text is not an integer and may be something else; an integer
  // that is too long throws instead. The prefix selects the base: 0b101 is 5, 0x1F is 31, 010 is
  // 8, and 1:30 is 90 in base 60.
  if (text.empty()) return std::nullopt;
  const bool negative = text[0] == '-';
  const std::string_view body = text[0] == '-' || text[0] == '+' ? text.substr(1) : text;
  if (body.empty()) return std::nullopt;
  BigNatural n;
  if (body.starts_with("0b")) {
    if (!allDigits(body.substr(2), 2)) return std::nullopt;
    accumulate(n, body.substr(2), 2);
  } else if (body.starts_with("0x")) {
    if (!allDigits(body.substr(2), 16)) return std::nullopt;
    accumulate(n, body.substr(2), 16);
  } else if (body == "0") {
  } else if (body[0] == '0') {
    // Octal, with "09" left for later rules or text. The second test lets a zero followed by
    // nothing but underscores through: allDigits finds no digit in "_", yet "0_" is an integer,
    // and with nothing to accumulate it stays 0.
    if (!allDigits(body.substr(1), 8) && body.find_first_not_of('_', 1) != std::string_view::npos) return std::nullopt;
    accumulate(n, body.substr(1), 8);
  } else if (body[0] >= '1' && body[0] <= '9') {
    const auto parts = splitColons(body);
    if (!allDigits(parts[0], 10)) return std::nullopt;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (!isSexagesimalPart(parts[i])) return std::nullopt;
    }
    // The whole text is measured, not just the first part, because each part after a colon
    // enlarges the number as well. accumulate on its own would see parts[0] alone.
    checkConvertible(body);
    accumulate(n, parts[0], 10);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      std::uint32_t part = 0;
      for (const char c : parts[i]) part = part * 10 + static_cast<std::uint32_t>(c - '0');
      // Each part shifts the earlier ones up by a factor of 60: 1:30:05 goes from 1 to 90 and then
      // to 5405.
      n.multiplyAdd(60, part);
    }
  } else {
    return std::nullopt;
  }
  std::string digits = n.decimal();
  if (negative && digits != "0") digits.insert(0, 1, '-');
  return YamlValue::integer(std::move(digits));
}

// The magnitude of digits with "_" removed, read as a decimal; the text
// has the shape [0-9]*.[0-9]*(e[-+][0-9]+)? with at least one digit.
// Beyond the double range it is an infinity or a zero.
double decimalValue(const std::string& clean) {
  // A fixed C locale, made once, so that the point is the decimal mark whatever locale the process
  // has set.
  static const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(clean.c_str(), nullptr, plain);
}

std::optional<YamlValue> resolveFloat(std::string_view text) {
  // Compared with the whole text, sign included: "-.nan" is not a number here and ends up as text,
  // whereas "-.inf" is handled below.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return YamlValue(std::nan(""));
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view body = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
  const double sign = negative ? -1.0 : 1.0;
  if (body == ".inf" || body == ".Inf" || body == ".INF") return YamlValue(sign * HUGE_VAL);
  if (body.empty()) return std::nullopt;

  // Base 60: [0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*
  if (body.find(':') != std::string_view::npos) {
    const auto parts = splitColons(body);
    if (parts[0].empty() || !isDigit(parts[0][0]) || !allDigits(parts[0], 10)) return std::nullopt;
    const std::string_view last = parts.back();
    const std::size_t point = last.find('.');
    if (point == std::string_view::npos || !isSexagesimalPart(last.substr(0, point))) return std::nullopt;
    const std::string_view fraction = last.substr(point + 1);
    if (!fraction.empty() && fraction.find_first_not_of("0123456789_") != std::string_view::npos) return std::nullopt;
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
      if (!isSexagesimalPart(parts[i])) return std::nullopt;
    }
    double value = 0;
    double base = 1;
    // Runs from the last part to the first while the weight grows by 60: 1:30.5 gives 30.5 * 1 + 1
    // * 60 = 90.5. Underscores go first, as strtod would stop at them.
    for (std::size_t i = parts.size(); i-- > 0;) {
      std::string clean;
      for (const char c : parts[i]) {
        if (c != '_') clean += c;
      }
      if (clean.empty() || clean == ".") clean = "0";
      value += decimalValue(clean) * base;
      base *= 60;
    }
    return YamlValue(sign * value);
  }

  // ([0-9][0-9_]*)?\.[0-9_]*([eE][-+][0-9]+)?, with a digit somewhere before the exponent.
  std::size_t i = 0;
  std::string clean;
  bool digits = false;
  while (i < body.size() && (isDigit(body[i]) || (body[i] == '_' && i > 0))) {
    if (body[i] != '_') {
      clean += body[i];
      digits = true;
    }
    ++i;
  }
  // The point is what makes a decimal a float. "12" has already been taken as an integer in
  // resolvePlain, and "1e3" is left as text.
  if (i == body.size() || body[i] != '.') return std::nullopt;
  clean += '.';
  ++i;
  while (i < body.size() && (isDigit(body[i]) || body[i] == '_')) {
    if (body[i] != '_') {
      clean += body[i];
      digits = true;
    }
    ++i;
  }
  if (!digits) return std::nullopt;
  if (i < body.size()) {
    if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
    // The exponent needs a sign and at least one digit: "1.5e+3" is 1500, while "1.5e3" and
    // "1.5e+" are not floats and stay text.
    if (i + 2 >= body.size() || (body[i + 1] != '-' && body[i + 1] != '+')) return std::nullopt;
    clean += 'e';
    clean += body[i + 1];
    for (std::size_t j = i + 2; j < body.size(); ++j) {
      if (!isDigit(body[j])) return std::nullopt;
      clean += body[j];
    }
  }
  return YamlValue(sign * decimalValue(clean));
}

// An empty plain scalar is what a key without a value yields, so "kinml:" gives null. A quoted ""
// is not sent here by an untagged scalar and remains an empty text.
bool isNullText(std::string_view text) { return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL"; }

std::optional<bool> boolOf(std::string_view text) {
  // Just these spellings count: "yEs" and "y" stay text. An unquoted module name such as no or ON
  // becomes a boolean and has to be quoted in the file to remain text.
  static constexpr std::string_view kTrue[] = {"yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"};
  static constexpr std::string_view kFalse[] = {"no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"};
  for (const auto word : kTrue) {
    if (text == word) return true;
  }
  for (const auto word : kFalse) {
    if (text == word) return false;
  }
  return std::nullopt;
}

// ---- Events to values -----------------------------------------------------

// Owns one parser event until the next is read.
class Event {
 public:
  Event() = default;
  ~Event() {
    if (filled_) yaml_event_delete(&event_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  // Releases the event held so far before libyaml writes the next one into the same storage. The
  // flag is set again by filled() only after a successful parse, so the destructor never deletes
  // an event that was not produced.
  yaml_event_t* reset() {
    if (filled_) yaml_event_delete(&event_);
    filled_ = false;
    return &event_;
  }
  void filled() { filled_ = true; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  yaml_event_t event_{};
  bool filled_ = false;
};

class Parser {
 public:
  // text must outlive the parser.
  explicit Parser(std::string_view text) {
    if (yaml_parser_initialize(&parser_) == 0) throw std::bad_alloc();
    // libyaml wants an address even for no bytes.
    const char* start = text.empty() ? "" : text.data();
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(start), text.size());
    // utf8Of has already decoded the input and dropped its mark, so libyaml must not guess the
    // encoding again.
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~Parser() { yaml_parser_delete(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  const yaml_event_t& next(Event& event) {
    // The reference returned below, and the strings it points to, last until the next call with
    // the same Event.
    if (yaml_parser_parse(&parser_, event.reset()) == 0) fail();
    event.filled();
    return *event;
  }

 private:
  [[noreturn]] void fail() const {
    std::string message = "Invalid YAML at line " + std::to_string(parser_.problem_mark.line + 1) + ", column " +
                          std::to_string(parser_.problem_mark.column + 1) + ": ";
    if (parser_.context != nullptr) message += std::string(parser_.context) + ", ";
    message += parser_.problem != nullptr ? parser_.problem : "unknown problem";
    syntaxError(message);
  }

  yaml_parser_t parser_{};
};

std::string textOf(const yaml_char_t* text) { return text == nullptr ? std::string() : reinterpret_cast<const char*>(text); }

// Builds the values of one document from its events, with an explicit
// stack, so nesting costs no native stack.
class Builder {
 public:
  // The document's value; the events from its first node to its end.
  YamlValue build(Parser& parser) {
    Event event;
    for (;;) {
      const yaml_event_t& e = parser.next(event);
      switch (e.type) {
        case YAML_SCALAR_EVENT: {
          const std::string tag = textOf(e.data.scalar.tag);
          // Built with the length, since a double-quoted scalar may contain a NUL through an
          // escape.
          const std::string text(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
          count(1, text.size());
          deliver(scalar(text, tag, e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE), textOf(e.data.scalar.anchor),
                  Size{1, text.size(), 0});
          break;
        }
        case YAML_ALIAS_EVENT: {
          const std::string name = textOf(e.data.alias.anchor);
          // An anchor is registered when its node is complete, so a list cannot contain itself: in
          // "&x [*x]" the alias finds no x, unless an earlier node carried that name, and then it
          // means that node.
          const auto anchor = anchors_.find(name);
          if (anchor == anchors_.end()) syntaxError("Invalid YAML: found undefined alias '" + name + "'");
          const Size size = anchor->second.size;
          // The copy would nest as deep as the original, below the place of the alias.
          if (stack_.size() + size.height > YamlLoader::kMaxDepth) tooDeep();
          // An alias is charged for all that it copies, before copying. A list of ten scalars
          // counts 11 values, so ten aliases to it add 110, which stops repeated doubling long
          // before memory runs out.
          count(size.values, size.bytes);
          deliver(anchor->second.value, std::string(), size);
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          if (stack_.size() >= YamlLoader::kMaxDepth) tooDeep();
          count(1, 0);
          const bool map = e.type == YAML_MAPPING_START_EVENT;
          Frame frame;
          frame.value = map ? YamlValue(YamlMap{}) : YamlValue(YamlList{});
          frame.anchor = textOf(map ? e.data.mapping_start.anchor : e.data.sequence_start.anchor);
          // Taken after the container itself was counted; the + 1 at its end event makes up for
          // that. For [a, b] count_ is 1 here and 3 at the end, so the size is 3 - 1 + 1 = 3
          // values.
          frame.firstValue = count_;
          frame.firstByte = bytes_;
          stack_.push_back(std::move(frame));
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          // Taken off the stack before delivery, so that deliver finds the enclosing container on
          // top, or an empty stack when this value is the root.
          Frame frame = std::move(stack_.back());
          stack_.pop_back();
          deliver(std::move(frame.value), frame.anchor,
                  Size{count_ - frame.firstValue + 1, bytes_ - frame.firstByte, frame.height});
          break;
        }
        case YAML_DOCUMENT_END_EVENT:
          return std::move(root_);
        default:
          syntaxError("Invalid YAML: unexpected event");
      }
    }
  }

 private:
  // What one value adds to the document each time it is used.
  struct Size {
    std::size_t values = 0;
    std::size_t bytes = 0;  // of scalar text
    std::size_t height = 0;  // levels of nesting: 0 for a scalar, 1 for a flat list
  };
  struct Frame {
    YamlValue value;  // the list or map being filled
    std::string anchor;
    std::size_t firstValue = 0;  // count_ when it started
    std::size_t firstByte = 0;  // bytes_ when it started
    std::size_t height = 1;  // its own level and the deepest below it
    std::optional<YamlValue> key;  // a map's key waiting for its value
    // Holds positions in the map, which stay right because entries are only appended.
    std::unordered_multimap<std::int32_t, std::size_t> index;  // a map's keys by hash
  };
  struct Anchored {
    YamlValue value;
    Size size;
  };

  [[noreturn]] static void tooDeep() {
    syntaxError("YAML document nested deeper than " + std::to_string(YamlLoader::kMaxDepth) + " levels");
  }

  void count(std::size_t values, std::size_t bytes) {
    // Has to run before the value is built or copied, so that the limits act first. A copied size
    // was itself within the limits, so the sums cannot overflow.
    count_ += values;
    bytes_ += bytes;
    if (count_ > YamlLoader::kMaxValues) {
      syntaxError("YAML document too large: more than " + std::to_string(YamlLoader::kMaxValues) + " values");
    }
    if (bytes_ > YamlLoader::kMaxBytes) {
      syntaxError("YAML document too large: more than " + std::to_string(YamlLoader::kMaxBytes) + " bytes of text");
    }
  }

  void deliver(YamlValue value, const std::string& anchor, const Size& size) {
    // Stored as a copy, before value is moved on below. A name used again replaces its earlier
    // node, and later aliases get the newer one.
    if (!anchor.empty()) anchors_.insert_or_assign(anchor, Anchored{value, size});
    if (stack_.empty()) {
      root_ = std::move(value);
      return;
    }
    Frame& parent = stack_.back();
    // The child's levels plus the one of this container: a scalar leaves the height at 1, a flat
    // list inside makes it 2. An alias uses this to test its depth without walking the copy.
    parent.height = std::max(parent.height, size.height + 1);
    if (parent.value.isList()) {
      parent.value.list().push_back(std::move(value));
    } else if (!parent.key) {
      // Deliveries to a map alternate: the first is held as the key, the next completes the entry.
      // A list or map may be a key here too.
      parent.key = std::move(value);
    } else {
      put(parent, std::move(*parent.key), std::move(value));
      // Moving out of an optional does not empty it; without the reset the next key would be taken
      // for a value.
      parent.key.reset();
    }
  }

  // A repeated key keeps its first place and takes the new value.
  static void put(Frame& frame, YamlValue key, YamlValue value) {
    YamlMap& map = frame.value.map();
    const std::int32_t hash = key.hashCode();
    // The hash only narrows the search, and full equality decides among collisions. {a: 1, b: 2,
    // a: 3} ends as a: 3, b: 2, which gives the one entry per key that RobotConfig::Plugin relies
    // on.
    for (auto [at, end] = frame.index.equal_range(hash); at != end; ++at) {
      if (map[at->second].key == key) {
        map[at->second].value = std::move(value);
        return;
      }
    }
    frame.index.emplace(hash, map.size());
    map.push_back(YamlEntry{std::move(key), std::move(value)});
  }

  static YamlValue scalar(const std::string& text, const std::string& tag, bool plain) {
    // Only a plain scalar without a tag has its kind worked out from its text. Quoted text stays
    // text, and so does anything marked "!": 10 is an integer, "10" and ! 10 are texts.
    if (tag.empty() || tag == "!") return plain && tag.empty() ? YamlLoader::resolvePlain(text) : YamlValue(text);
    if (!std::string_view(tag).starts_with(kTagPrefix)) return YamlValue(text);
    const std::string_view kind = std::string_view(tag).substr(kTagPrefix.size());
    if (kind == "int") {
      if (auto value = resolveInteger(text)) return std::move(*value);
    } else if (kind == "float") {
      if (auto value = resolveFloat(text)) return std::move(*value);
      // A tagged float may be written without a point: !!float 3 fails resolveFloat, is read as an
      // integer and becomes a number from that.
      if (auto value = resolveInteger(text)) return YamlValue(value->numberValue());
    } else if (kind == "bool") {
      if (auto value = boolOf(text)) return YamlValue(*value);
    } else if (kind == "null") {
      if (isNullText(text)) return YamlValue();
    } else {
      return YamlValue(text);
    }
    syntaxError("Invalid value for !!" + std::string(kind) + ": " + util::shown(text));
  }

  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchored> anchors_;
  YamlValue root_;
  std::size_t count_ = 0;  // values of the document so far, aliases expanded
  std::size_t bytes_ = 0;  // bytes of their scalar text
};

}  // namespace

namespace {

// The bytes as UTF-8: in place when they are UTF-8 already, else decoded
// into decoded.
std::string_view utf8Of(std::span<const std::byte> bytes, std::string& decoded) {
  // The view returned here points into decoded, so the caller must keep that string alive and
  // unchanged while using it. For UTF-8 input decoded stays untouched and the view points into
  // bytes.
  if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return decoded = decodeUtf32(bytes, 4, true);
  // Must be tested before the UTF-16 mark FF FE, which is the beginning of this one; in the other
  // order little-endian UTF-32 would be decoded as UTF-16.
  if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return decoded = decodeUtf32(bytes, 4, false);
  if (startsWith(bytes, {0xFE, 0xFF})) return decoded = decodeUtf16(bytes, 2, true);
  if (startsWith(bytes, {0xFF, 0xFE})) return decoded = decodeUtf16(bytes, 2, false);
  const std::size_t start = startsWith(bytes, {0xEF, 0xBB, 0xBF}) ? 3 : 0;
  const auto text = bytes.subspan(start);
  const std::size_t good = wirelet::Utf8::wellFormedPrefix(text);
  if (good != text.size()) syntaxError("Invalid UTF-8 at byte " + std::to_string(start + good));
  return std::string_view(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace

std::string YamlLoader::decodeText(std::span<const std::byte> bytes) {
  std::string decoded;
  const std::string_view text = utf8Of(bytes, decoded);
  // An empty decoded means UTF-8 input or a file with nothing after its mark. In both cases text
  // is right, and empty in the second.
  return decoded.empty() ? std::string(text) : std::move(decoded);
}

YamlValue YamlLoader::resolvePlain(std::string_view scalar) {
  // No text fits two of these kinds: a float form always has a point and an integer never does.
  // What fits none is text, so this fails only for an integer over the length limit.
  if (isNullText(scalar)) return YamlValue();
  if (const auto value = boolOf(scalar)) return YamlValue(*value);
  if (auto value = resolveInteger(scalar)) return std::move(*value);
  if (auto value = resolveFloat(scalar)) return std::move(*value);
  return YamlValue(std::string(scalar));
}

YamlValue YamlLoader::loadDocument(std::span<const std::byte> bytes) {
  // A configuration is read once: UTF-8 bytes are parsed where they are.
  std::string decoded;
  const std::string_view text = utf8Of(bytes, decoded);
  Parser parser(text);
  Event event;
  YamlValue document;
  bool seen = false;
  for (;;) {
    const yaml_event_t& e = parser.next(event);
    // Without any document the default value comes back, a null, which parseDocument reports as an
    // empty file.
    if (e.type == YAML_STREAM_END_EVENT) return document;
    if (e.type != YAML_DOCUMENT_START_EVENT) continue;
    if (seen) syntaxError("expected a single document in the stream, but found another document");
    seen = true;
    // A Builder serves one document, as build moves its root out; it reads on through the
    // document's end event, so the loop continues behind it.
    document = Builder().build(parser);
  }
}

}  // namespace vaxo::core::io::yaml
