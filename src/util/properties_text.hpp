#pragma once
// The key/value properties text format of app.properties, the built-in
// lumetra.properties resource and the preference store.
//
// Input is bytes, one ISO-8859-1 character each; other characters are
// written as \uXXXX escapes. Lines ending in an odd number of backslashes
// continue; "#" and "!" open comment lines; the key ends at the first
// unescaped "=", ":" or blank. Keys and values come back as UTF-8.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaxo::util {

using PropertyList = std::vector<std::pair<std::string, std::string>>;

// Every key and value in file order; a later duplicate key wins when the
// list is applied in order. A malformed \u escape raises
// IllegalArgumentError "Malformed \uxxxx encoding.".
PropertyList parseProperties(std::string_view bytes);

// The text that parseProperties reads back as the same pairs (ASCII only,
// other characters as \uXXXX escapes).
std::string formatProperties(const PropertyList& entries);

}  // namespace vaxo::util
