#pragma once
// The one reader of the process environment. Names may hold any character
// but '=' and NUL ("vaxo.debug" is a valid name here).

#include <optional>
#include <string>
#include <string_view>

namespace vaxo::util::environment {

// The variable's value; empty optional when it is not set (set to the empty
// text is a value).
std::optional<std::string> get(std::string_view name);
// The same, nothing also when the value cannot be had (memory is short):
// for the test seams, read where nothing may throw.
std::optional<std::string> getQuietly(std::string_view name) noexcept;

}  // namespace vaxo::util::environment
