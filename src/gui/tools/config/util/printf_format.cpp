#include "gui/tools/config/util/printf_format.hpp"

#include <cctype>
#include <cmath>

namespace vaxo::gui::tools::config::util {
namespace {

bool isFlag(char c) { return c == '-' || c == '#' || c == '+' || c == ' ' || c == '0' || c == ',' || c == '('; }

std::size_t readNumber(std::string_view format, std::size_t& pos) {
  std::size_t value = 0;
  while (pos < format.size() && std::isdigit(static_cast<unsigned char>(format[pos])) != 0) {
    value = value * 10 + static_cast<std::size_t>(format[pos] - '0');
    // A width beyond any line is a malformed format, not a request for gigabytes.
    if (value > 10'000) throw fmt::format_error("Format width or precision too large");
    ++pos;
  }
  return value;
}

// The %s text: cut to the precision, padded to the width.
std::string padded(std::string text, std::string_view flags, std::optional<std::size_t> width,
                   std::optional<std::size_t> precision, bool upper) {
  if (precision && text.size() > *precision) text.resize(*precision);
  if (upper) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (width && text.size() < *width) {
    const std::string fill(*width - text.size(), ' ');
    text = flags.find('-') != std::string_view::npos ? text + fill : fill + text;
  }
  return text;
}

}  // namespace

std::string FormatArgument::floatingText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string formatPrintf(std::string_view format, std::span<const FormatArgument> arguments) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;  // the argument of the next specifier without a position
  for (std::size_t pos = 0; pos < format.size();) {
    const char c = format[pos];
    if (c != '%') {
      out += c;
      ++pos;
      continue;
    }
    const std::size_t start = pos++;
    // An explicit position "%2$s" counts from 1.
    std::optional<std::size_t> position;
    const std::size_t digits = pos;
    const std::size_t number = readNumber(format, pos);
    if (pos < format.size() && format[pos] == '$' && pos > digits) {
      if (number == 0) throw fmt::format_error("Illegal format argument index 0");
      position = number - 1;
      ++pos;
    } else {
      pos = digits;
    }
    const std::size_t flagsStart = pos;
    while (pos < format.size() && isFlag(format[pos])) ++pos;
    const std::string_view flags = format.substr(flagsStart, pos - flagsStart);
    std::optional<std::size_t> width;
    if (pos < format.size() && std::isdigit(static_cast<unsigned char>(format[pos])) != 0) width = readNumber(format, pos);
    std::optional<std::size_t> precision;
    if (pos < format.size() && format[pos] == '.') {
      ++pos;
      precision = readNumber(format, pos);
    }
    if (pos >= format.size()) throw fmt::format_error("Incomplete format specifier '" + std::string(format.substr(start)) + "'");
    const char conversion = format[pos++];
    const std::string spec(format.substr(start, pos - start));

    if (conversion == '%') {
      out += '%';
      continue;
    }
    if (conversion == 'n') {
      out += '\n';
      continue;
    }
    const std::size_t index = position.value_or(next);
    if (!position) ++next;
    if (index >= arguments.size()) throw fmt::format_error("Format specifier '" + spec + "'");
    const FormatArgument& argument = arguments[index];
    switch (conversion) {
      case 's':
      case 'S':
        out += padded(argument.text(), flags, width, precision, conversion == 'S');
        break;
      case 'b':
      case 'B':
        out += padded(argument.truth() ? "true" : "false", flags, width, precision, conversion == 'B');
        break;
      case 'd':
      case 'x':
      case 'X':
      case 'o':
      case 'f':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
      case 'c': {
        // C's conversion text without the position, which fmt's printf does not know.
        std::string cSpec = "%" + std::string(flags);
        if (width) cSpec += std::to_string(*width);
        if (precision) cSpec += "." + std::to_string(*precision);
        cSpec += conversion;
        out += argument.convert(cSpec);
        break;
      }
      default:
        throw fmt::format_error("Unknown format conversion '" + spec + "'");
    }
  }
  return out;
}

}  // namespace vaxo::gui::tools::config::util
