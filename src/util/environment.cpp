#include "util/environment.hpp"

#include <cstdlib>

namespace vaxo::util::environment {

std::optional<std::string> get(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> getQuietly(std::string_view name) noexcept {
  try {
    return get(name);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vaxo::util::environment
