#pragma once
// A version number major.minor.patch, read from text such as "1.1" or
// "1.2.3" and compared with a minimum. A number missing from the text is 0,
// so "1.2" and "1.2.0" are the same version. A plain trivially copyable
// value; any thread.
//
//   SemanticVersion("1.1.0").isAtLeast(1, 0, 0)  // true

#include <cstdint>
#include <string>
#include <string_view>

namespace vaxo::util {

class SemanticVersion {
 public:
  constexpr SemanticVersion(std::int32_t major, std::int32_t minor, std::int32_t patch)
      : major_(major), minor_(minor), patch_(patch) {}
  // Up to three dot-separated decimal numbers; parts after the third are
  // not read. IllegalArgumentError "Version must be a semantic version
  // string, e.g., 'major.minor'. Found: " + text for anything else.
  explicit SemanticVersion(std::string_view text);
  // As above; a null text is the same error, naming it "null".
  explicit SemanticVersion(const char* text);

  constexpr std::int32_t getMajor() const { return major_; }
  constexpr std::int32_t getMinor() const { return minor_; }
  constexpr std::int32_t getPatch() const { return patch_; }

  // Ordered by major, then minor, then patch.
  constexpr bool isAtLeast(std::int32_t major, std::int32_t minor, std::int32_t patch) const {
    if (major_ != major) return major_ > major;
    if (minor_ != minor) return minor_ > minor;
    return patch_ >= patch;
  }

  // "major.minor", with ".patch" when patch is not 0.
  std::string toString() const;
  // With false as toString(); with true the patch number is always written.
  std::string toString(bool alwaysWritePatch) const;

  // 31 * (31 * major + minor) + patch, wrapping.
  constexpr std::int32_t hashCode() const {
    const auto mix = 31U * (31U * static_cast<std::uint32_t>(major_) + static_cast<std::uint32_t>(minor_)) +
                     static_cast<std::uint32_t>(patch_);
    return static_cast<std::int32_t>(mix);
  }
  constexpr friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;

 private:
  std::int32_t major_;
  std::int32_t minor_;
  std::int32_t patch_;
};

}  // namespace vaxo::util

template <>
struct std::hash<vaxo::util::SemanticVersion> {
  std::size_t operator()(const vaxo::util::SemanticVersion& version) const noexcept {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(version.hashCode()));
  }
};
