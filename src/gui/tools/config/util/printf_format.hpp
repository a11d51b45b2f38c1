#pragma once
// printf-style formatting as the commands' messages use it: "%s" takes any
// value with a text form (text, numbers, booleans, paths, optionals with
// "null" for empty, lists as "[a, b]", anything with toString()), "%d",
// "%x", "%f", "%e", "%g", "%o", "%c" take numbers (with flags, width and
// precision as in C), "%b" a boolean, "%n" is a line break, "%%" a percent
// sign, and "%2$s" picks an argument by position. Values left over are
// ignored.
//
// A format that does not fit its values (a missing value, "%d" for a text,
// an unknown conversion) throws fmt::format_error.
//
//   formatPrintf("Found %d devices at %s", 2, address.toString())

#include <fmt/format.h>
#include <fmt/printf.h>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vaxo::gui::tools::config::util {

// One value of a format, borrowed for the duration of the call.
class FormatArgument {
 public:
  template <class V>
  FormatArgument(const V& value)  // implicit: built from each value of a call
      : value_(&value), text_(&erasedText<V>), convert_(&erasedConvert<V>), truth_(&erasedTruth<V>) {}

  // The %s text.
  std::string text() const { return text_(value_); }
  // A numeric or character conversion with C's conversion text, e.g. "%08.3f".
  std::string convert(const std::string& spec) const { return convert_(value_, spec); }
  // The %b text.
  bool truth() const { return truth_(value_); }

  template <class V>
  static std::string textOf(const V& value) {
    if constexpr (std::same_as<std::decay_t<V>, const char*> || std::same_as<std::decay_t<V>, char*>) {
      const char* text = value;
      return text == nullptr ? "null" : text;
    } else if constexpr (std::convertible_to<const V&, std::string_view>) {
      return std::string(std::string_view(value));
    } else if constexpr (std::same_as<V, bool>) {
      return value ? "true" : "false";
    } else if constexpr (std::same_as<V, char>) {
      return std::string(1, value);
    } else if constexpr (std::is_floating_point_v<V>) {
      return floatingText(static_cast<double>(value));
    } else if constexpr (std::is_arithmetic_v<V>) {
      return fmt::format("{}", value);
    } else if constexpr (std::is_pointer_v<V> || std::same_as<V, std::nullptr_t>) {
      return value == nullptr ? "null" : fmt::format("{}", static_cast<const void*>(value));
    } else if constexpr (std::same_as<V, std::filesystem::path>) {
      return value.string();
    } else if constexpr (requires { value.has_value(); *value; }) {
      return value.has_value() ? textOf(*value) : "null";
    } else if constexpr (requires { value.toString(); }) {
      return std::string(value.toString());
    } else if constexpr (std::ranges::input_range<V>) {
      std::string text = "[";
      bool first = true;
      for (const auto& element : value) {
        if (!first) text += ", ";
        first = false;
        text += textOf(element);
      }
      return text + "]";
    } else if constexpr (requires { toString(value); }) {
      return std::string(toString(value));
    } else {
      return fmt::format("{}", value);
    }
  }

 private:
  using Erased = const void*;

  // Java's text of a double: "1.0", "0.5", "NaN", "Infinity".
  static std::string floatingText(double value);

  template <class V>
  static std::string erasedText(Erased value) {
    return textOf(*static_cast<const V*>(value));
  }
  template <class V>
  static std::string erasedConvert(Erased value, const std::string& spec) {
    if constexpr (std::is_arithmetic_v<V> && !std::same_as<V, bool>) {
      return fmt::sprintf(spec, *static_cast<const V*>(value));
    } else {
      throw fmt::format_error("Format specifier '" + spec + "' does not fit a " +
                              (std::same_as<V, bool> ? "boolean" : "non-numeric value"));
    }
  }
  template <class V>
  static bool erasedTruth(Erased value) {
    const V& v = *static_cast<const V*>(value);
    if constexpr (std::same_as<V, bool>) {
      return v;
    } else if constexpr (requires { v.has_value(); }) {
      return v.has_value() && erasedTruth<std::remove_cvref_t<decltype(*v)>>(&*v);
    } else if constexpr (std::is_pointer_v<V>) {
      return v != nullptr;
    } else {
      return true;
    }
  }

  Erased value_;
  std::string (*text_)(Erased);
  std::string (*convert_)(Erased, const std::string&);
  bool (*truth_)(Erased);
};

std::string formatPrintf(std::string_view format, std::span<const FormatArgument> arguments);

template <class... Args>
std::string formatPrintf(std::string_view format, const Args&... values) {
  if constexpr (sizeof...(Args) == 0) {
    return formatPrintf(format, std::span<const FormatArgument>());
  } else {
    const FormatArgument arguments[] = {FormatArgument(values)...};
    return formatPrintf(format, std::span<const FormatArgument>(arguments));
  }
}

}  // namespace vaxo::gui::tools::config::util
