#include "importers/resource_url.hpp"

namespace vaxo::importers {

std::string fileUrl(const std::filesystem::path& path) {
  return "file:" + std::filesystem::absolute(path).lexically_normal().string();
}

std::string folderOf(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(url.substr(0, slash + 1));
}

bool staysInside(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  long depth = 0;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = name.find('/', at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(at, end - at);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    at = end + 1;
  }
  return true;
}

std::optional<std::filesystem::path> pathOfUrl(std::string_view url) {
  constexpr std::string_view kScheme = "file:";
  if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  // file://host/path: only the local host (empty or "localhost").
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return std::filesystem::path(std::string(rest));
}

}  // namespace vaxo::importers
