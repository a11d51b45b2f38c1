#pragma once
// The URL texts through which the OBJ reader names its MTL libraries and the
// MTL reader its images: "file:" followed by an absolute path, unescaped. A
// name from a file is appended to the folder of the OBJ file's URL as it is
// written, ".." steps included, so the usual layouts of shared textures and
// libraries (../materials/textures/x.png) are read; since that folder ends in
// "/", a name with a leading "/" stays below it. The file system resolves the
// path when the file is opened.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaxo::importers {

// "file:" + the absolute form of the path.
std::string fileUrl(const std::filesystem::path& path);
// The URL text up to and including its last '/', or the empty text.
std::string folderOf(std::string_view url);
// The local path that a "file:" URL text names; nothing for another scheme
// or a text without one.
std::optional<std::filesystem::path> pathOfUrl(std::string_view url);

}  // namespace vaxo::importers
