#include "core/io/xml/kinml/kinml_value_forms.hpp"

#include <limits>
#include <stdexcept>
#include <string>

#include "core/io/xml/kinml/model_values.hpp"
#include "core/io/xml/util/text_formats.hpp"

namespace vaxo::core::io::xml::kinml::forms {
namespace {

using util::TextFormats;

std::optional<std::string> join(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ' ';
    values::appendNumber(out, values[i]);
  }
  return out;
}

std::vector<double> parseCount(std::string_view text, std::size_t count) {
  const std::vector<std::string> tokens = TextFormats::splitWhitespaceSeparatedValues(text);
  if (tokens.size() != count) {
    throw std::invalid_argument("Value is expected to contain " + std::to_string(count) +
                                " numbers separated by whitespace");
  }
  std::vector<double> out;
  out.reserve(count);
  for (const std::string& token : tokens) out.push_back(TextFormats::parseDecimal(token));
  return out;
}

class Number final : public util::XmlAdapter<double> {
 public:
  std::optional<std::string> marshal(const double& value) const override { return values::numberText(value); }
  std::optional<double> unmarshal(std::string_view text) const override {
    auto is = [text](std::string_view word) {
      if (text.size() != word.size()) return false;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] | 0x20) != word[i]) return false;
      }
      return true;
    };
    if (text != "NaN" && is("nan")) return std::nullopt;
    if (is("inf") || is("infinity")) return std::numeric_limits<double>::infinity();
    if (is("-inf") || is("-infinity")) return -std::numeric_limits<double>::infinity();
    return TextFormats::parseDecimal(text);
  }
};

class Rotation final : public util::XmlAdapter<std::vector<double>> {
 public:
  std::optional<std::string> marshal(const std::vector<double>& value) const override { return join(value); }
  std::optional<std::vector<double>> unmarshal(std::string_view text) const override { return parseCount(text, 9); }
};

class Translation final : public util::XmlAdapter<std::vector<double>> {
 public:
  std::optional<std::string> marshal(const std::vector<double>& value) const override { return join(value); }
  std::optional<std::vector<double>> unmarshal(std::string_view text) const override { return parseCount(text, 3); }
};

const Number kNumber;
const Rotation kRotation;
const Translation kTranslation;

}  // namespace

const util::AttributeAdapter<double>& number() { return kNumber; }
const util::AttributeAdapter<std::vector<double>>& rotation() { return kRotation; }
const util::AttributeAdapter<std::vector<double>>& vector() { return kTranslation; }

}  // namespace vaxo::core::io::xml::kinml::forms
