/*
 * Converts between attribute or element text and typed values, one adapter per value type. A
 * schema binding calls unmarshal while reading and marshal while writing; std::nullopt stands for
 * no value or no text. Failures are thrown without a position, and XSchema::bindAttributes adds
 * the place when it catches a std::exception.
 */
#include "core/io/xml/util/xml_adapters.hpp"

#include "core/io/xml/util/text_formats.hpp"
#include "util/errors.hpp"

#include <fmt/format.h>

#include <charconv>

namespace vaxo::core::io::xml::util {

const StringAdapter XmlAdapters::STRING{};
const IntegerAdapter XmlAdapters::INTEGER{};
const BooleanAdapter XmlAdapters::BOOLEAN{};
const StringVectorAdapter XmlAdapters::STRING_VECTOR{};
// Defined after STRING_VECTOR, which it is constructed from: objects in one source file are
// initialised in order of definition.
const NumberVectorAdapter XmlAdapters::NUMBER_VECTOR{XmlAdapters::STRING_VECTOR};

std::optional<std::string> StringAdapter::marshal(const std::string& value) const { return value; }
std::optional<std::string> StringAdapter::unmarshal(std::string_view text) const { return std::string(text); }

std::optional<std::string> IntegerAdapter::marshal(const std::int32_t& value) const { return fmt::format("{}", value); }

std::optional<std::int32_t> IntegerAdapter::unmarshal(std::string_view text) const {
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
  // A lone sign or empty text leaves no digits and is refused, which also keeps text[0] below from
  // being read on empty text.
  bool digits = i < text.size();
  // Checking every character after the sign refuses "+-5", which from_chars would otherwise accept
  // as -5 once the plus is skipped.
  for (std::size_t k = i; k < text.size(); ++k) digits = digits && text[k] >= '0' && text[k] <= '9';
  std::int32_t value = 0;
  if (digits) {
    // from_chars takes a "-" but no "+".
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    // Out-of-range numbers such as 2147483648 pass the digit check but fail here and reach the
    // same throw.
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  throw vaxo::util::NumberFormatError(fmt::format("For input string: \"{}\"", text));
}

std::optional<std::string> BooleanAdapter::marshal(const bool& value) const {
  return std::string(value ? "true" : "false");
}

// Never fails: "TRUE" gives true, while "1", "yes" and " true" all give false.
std::optional<bool> BooleanAdapter::unmarshal(std::string_view text) const {
  if (text.size() != 4) return false;
  constexpr std::string_view kTrue = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != kTrue[i]) return false;
  }
  return true;
}

std::optional<std::string> StringVectorAdapter::marshal(const std::vector<std::string>& value) const {
  std::string text;
  for (const std::string& item : value) {
    // The address test marks the first item, so an empty first item still gets its separator: {"",
    // "a"} becomes " a".
    if (!text.empty() || &item != &value.front()) text.push_back(' ');
    text.append(item);
  }
  return text;
}

std::optional<std::vector<std::string>> StringVectorAdapter::unmarshal(std::string_view text) const {
  return TextFormats::splitWhitespaceSeparatedValues(text);
}

std::optional<std::string> NumberVectorAdapter::marshal(const std::vector<double>& value) const {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) text.push_back(' ');
    TextFormats::formatDouble(value[i], text);
  }
  // An empty vector gives empty text rather than std::nullopt, so its attribute is still written.
  return text;
}

std::optional<std::vector<double>> NumberVectorAdapter::unmarshal(std::string_view text) const {
  std::vector<double> values;
  TextFormats::parseDoubles(text, values);
  return values;
}

void refuseEnumLabel(std::string_view token) { XSchemaBase::exception("Unknown enum label: {}", token); }

std::optional<std::string> ProtoEnumAdapter::marshal(const wirelet::ProtoEnum* const& value) const {
  // With no text, XSchema::writeNoTag leaves out an optional attribute and throws for a required
  // one.
  if (value == nullptr) return std::nullopt;
  return std::string(value->getName());
}

std::optional<const wirelet::ProtoEnum*> ProtoEnumAdapter::unmarshal(std::string_view text) const {
  const wirelet::ProtoEnum* constant = converter_->forName(text);
  // An unknown name does not throw here; the setter receives std::nullopt.
  if (constant == nullptr) return std::nullopt;
  return constant;
}

}  // namespace vaxo::core::io::xml::util
