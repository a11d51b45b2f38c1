#include "gui/tools/cli/parser/value_converters.hpp"

#include <fmt/format.h>

#include <charconv>

#include "util/int_text.hpp"

namespace vaxo::gui::tools::cli::parser {
namespace {

// from_chars takes no "+"; the command line may.
std::string_view withoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

}  // namespace

std::string toText(std::string_view text) { return std::string(text); }

std::int32_t toInt32(std::string_view text) {
  const auto value = vaxo::util::int_text::parseInt(text, 10);
  if (!value) throw ConversionError(fmt::format("'{}' is not a 32-bit integer", text));
  return *value;
}

std::int64_t toInt64(std::string_view text) {
  const std::string_view digits = withoutPlus(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw ConversionError(fmt::format("'{}' is not a 64-bit integer", text));
  }
  return value;
}

double toDouble(std::string_view text) {
  const std::string_view digits = withoutPlus(text);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Out of range is refused too: a huge number silently becoming infinity
  // would change what the user asked for.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw ConversionError(fmt::format("'{}' is not a number", text));
  }
  return value;
}

std::filesystem::path toPath(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string choicesMessage(const std::vector<std::string>& words, std::string_view text) {
  return fmt::format("expected one of [{}] but was '{}'", fmt::join(words, ", "), text);
}

}  // namespace vaxo::gui::tools::cli::parser
