#pragma once
// Writing a file so that it appears whole or not at all: the content goes to
// a temporary file beside the target, is flushed to storage and renamed into
// place. A failure removes the temporary file and leaves any earlier file
// under the final name untouched.

#include <filesystem>
#include <string_view>

namespace vaxo::core::util {

// Raises IoError with the path and the system's reason on failure.
void writeFileAtomically(const std::filesystem::path& target, std::string_view content);

}  // namespace vaxo::core::util
