#pragma once
// The operating system and processor, classified once per process from the
// process properties os.name, os.version and os.arch (lower-cased by ASCII
// rules). OsInfo holds the texts and answers the questions; OS answers them
// for the running process.

#include <array>
#include <string>
#include <string_view>

namespace vaxo::util {

class OS {
 public:
  enum class Family { Windows, Linux, MacOS, Android, iOS };
  enum class Architecture { x86_32, x86_64, aarch_32, aarch_64 };

  // Always compiled machine code here.
  static constexpr bool IS_COMPILED_IMAGE = true;
  // The process property naming a mobile platform variant; never set here.
  static constexpr std::string_view kPlatformProperty = "vaxo.platform";

  static const std::string& NAME();
  static const std::string& VERSION();
  static const std::string& ARCH();
  static const std::string& PLATFORM();

  // UnsupportedOperationError "Unsupported OS: " + NAME when nothing fits.
  static Family getFamily();
  // UnsupportedOperationError "Unsupported arch: " + os.arch unchanged.
  static Architecture getArch();
  static bool isUnix();

  static std::string_view displayName(Family family);
  static std::string_view constantName(Family family);
  static std::string_view constantName(Architecture arch);
};

// The classification over given texts; OS uses the process's own.
struct OsInfo {
  std::string name;      // lower-cased os.name
  std::string version;   // lower-cased os.version
  std::string arch;      // lower-cased os.arch
  std::string platform;  // lower-cased platform name, "desktop" when unset
  std::string rawArch;   // os.arch as the property holds it, "null" when unset

  static OsInfo fromTexts(std::string_view name, std::string_view version, std::string_view arch,
                          std::string_view platform);
  OS::Family family() const;
  OS::Architecture architecture() const;
  bool isUnix() const;
};

enum class FeedbackView { Simple, Full, Debug, IO, Mobile };
inline constexpr std::array kFeedbackViews = {FeedbackView::Simple, FeedbackView::Full, FeedbackView::Debug,
                                              FeedbackView::IO, FeedbackView::Mobile};
std::string_view name(FeedbackView view);

}  // namespace vaxo::util
