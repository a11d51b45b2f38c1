/*
 * Hashes strings and formats doubles for the record helpers, independent of locale.
 */
#include "core/io/xml/util/record_values.hpp"

#include <charconv>
#include <cmath>

namespace vaxo::core::io::xml::util {

std::int32_t hashValue(const std::string& value) noexcept {
  std::uint32_t hash = 0;
  // Unsigned bytes keep the hash the same whether char is signed or not; "ab" gives 97 * 31 + 98 =
  // 3105.
  for (char c : value) hash = hash * 31u + static_cast<unsigned char>(c);
  return static_cast<std::int32_t>(hash);
}

std::string doubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Room for every finite double: the shortest form takes at most 24 characters.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

}  // namespace vaxo::core::io::xml::util
