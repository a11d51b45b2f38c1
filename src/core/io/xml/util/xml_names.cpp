/*
 * Compares names byte by byte through two ASCII case folds, stopping at the first mismatch.
 */
#include "core/io/xml/util/xml_names.hpp"

namespace vaxo::core::io::xml::util {
namespace {

constexpr char upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool namesMatch(std::string_view a, std::string_view b) noexcept {
  // Keeps b[i] in range below; two empty names match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i];
    const char y = b[i];
    // Bytes from 0x80 up pass both folds unchanged, so accented UTF-8 letters match only in the
    // same case.
    if (x != y && upper(x) != upper(y) && lower(x) != lower(y)) return false;
  }
  return true;
}

}  // namespace vaxo::core::io::xml::util
