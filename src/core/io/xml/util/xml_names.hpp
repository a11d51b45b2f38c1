#pragma once
// The comparison of element and attribute names: the binding matches names
// ignoring letter case and writes them exactly as declared. Two names match
// when they have the same length and each pair of characters is equal, or
// equal after ASCII upper-casing, or equal after ASCII lower-casing; nothing
// depends on the locale, and nothing is trimmed.

#include <string_view>

namespace vaxo::core::io::xml::util {

bool namesMatch(std::string_view a, std::string_view b) noexcept;

}  // namespace vaxo::core::io::xml::util
