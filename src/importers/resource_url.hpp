#pragma once
// The URL texts through which the OBJ reader names its MTL libraries and the
// MTL reader its images: "file:" followed by an absolute path, unescaped. A
// name from a file is appended to the folder of the OBJ file's URL as
// written, and is resolved only if it stays inside that folder: names with a
// leading "/" or whose ".." steps climb above the folder are refused, so a
// mesh file cannot make us read /etc/passwd or a sibling project.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaxo::importers {

// "file:" + the absolute form of the path.
std::string fileUrl(const std::filesystem::path& path);
// The URL text up to and including its last '/', or the empty text.
std::string folderOf(std::string_view url);
// True when the relative name stays inside the folder it is appended to.
bool staysInside(std::string_view name);
// The local path that a "file:" URL text names; nothing for another scheme
// or a text without one.
std::optional<std::filesystem::path> pathOfUrl(std::string_view url);

}  // namespace vaxo::importers
