#include "importers/resource_url.hpp"

namespace vaxo::importers {

std::string fileUrl(const std::filesystem::path& path) {
  return "file:" + std::filesystem::absolute(path).lexically_normal().string();
}

std::string folderOf(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(url.substr(0, slash + 1));
}

std::optional<std::filesystem::path> pathOfUrl(std::string_view url) {
  constexpr std::string_view kScheme = "file:";
  if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  // The path is the whole rest: a name with a leading "/" appended to the
  // root folder gives "file://name", which names a file below "/" too.
  const std::string_view rest = url.substr(kScheme.size());
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return std::filesystem::path(std::string(rest));
}

}  // namespace vaxo::importers
