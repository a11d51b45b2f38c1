#pragma once
// Turning one command-line text into a typed field value. A converter
// throws ConversionError with a text that names what was expected; the
// parser puts the option or parameter in front of it. The built-in types are
// text, 32- and 64-bit integers (decimal, optional sign), 64-bit floats
// (decimal or "inf"/"infinity"/"nan", optional sign) and file paths (any
// text, checked only where a command opens it); other types bring their own
// converter, e.g. choices() for an enumeration written as fixed words.
//
//   options.value({"--format"}, "Result format", format_,
//                 choices<Format>({{"csv", Format::csv}, {"mat", Format::mat}}));

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vaxo::gui::tools::cli::parser {

class ConversionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

template <class T>
using Converter = std::function<T(std::string_view)>;

std::string toText(std::string_view text);
std::int32_t toInt32(std::string_view text);
std::int64_t toInt64(std::string_view text);
double toDouble(std::string_view text);
std::filesystem::path toPath(std::string_view text);

// The converter of a built-in type.
template <class T>
Converter<T> defaultConverter() {
  if constexpr (std::is_same_v<T, std::string>) {
    return toText;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return toInt32;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return toInt64;
  } else if constexpr (std::is_same_v<T, double>) {
    return toDouble;
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return toPath;
  } else {
    static_assert(!sizeof(T), "no built-in converter for this type: pass one");
  }
}

// "expected one of [a, b] but was 'x'"
std::string choicesMessage(const std::vector<std::string>& words, std::string_view text);

// The value whose word matches the text exactly.
template <class T>
Converter<T> choices(std::vector<std::pair<std::string, T>> table) {
  return [table = std::move(table)](std::string_view text) -> T {
    std::vector<std::string> words;
    for (const auto& [word, value] : table) {
      if (word == text) return value;
      words.push_back(word);
    }
    throw ConversionError(choicesMessage(words, text));
  };
}

}  // namespace vaxo::gui::tools::cli::parser
