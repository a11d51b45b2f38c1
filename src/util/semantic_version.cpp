#include "util/semantic_version.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "util/errors.hpp"
#include "util/int_text.hpp"

namespace vaxo::util {
namespace {

[[noreturn]] void throwVersionError(std::string_view text) {
  throw IllegalArgumentError(
      fmt::format("Version must be a semantic version string, e.g., 'major.minor'. Found: {}", text));
}

std::int32_t readNumber(std::string_view part, std::string_view text) {
  const std::optional<std::int32_t> number = int_text::parseInt(part, 10);
  if (!number) throwVersionError(text);
  return *number;
}

std::string_view nonNullText(const char* text) {
  if (text == nullptr) throwVersionError("null");
  return text;
}

}  // namespace

SemanticVersion::SemanticVersion(const char* text) : SemanticVersion(nonNullText(text)) {}

SemanticVersion::SemanticVersion(std::string_view text) : major_(0), minor_(0), patch_(0) {
  // Empty parts at the end do not count, so only the dots before the last
  // other character split the text.
  const std::size_t kept = text.find_last_not_of('.');
  if (kept == std::string_view::npos && !text.empty()) throwVersionError(text);  // only dots
  const std::string_view body = kept == std::string_view::npos ? text : text.substr(0, kept + 1);

  std::array<std::int32_t*, 3> numbers = {&major_, &minor_, &patch_};
  std::size_t start = 0;
  for (std::int32_t* number : numbers) {
    const std::size_t dot = body.find('.', start);
    const std::string_view part =
        body.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    *number = readNumber(part, text);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

std::string SemanticVersion::toString() const { return toString(false); }

std::string SemanticVersion::toString(bool alwaysWritePatch) const {
  if (patch_ == 0 && !alwaysWritePatch) return fmt::format("{}.{}", major_, minor_);
  return fmt::format("{}.{}.{}", major_, minor_, patch_);
}

}  // namespace vaxo::util
