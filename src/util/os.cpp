#include "util/os.hpp"

#include "util/ascii.hpp"
#include "util/errors.hpp"
#include "util/process_properties.hpp"

namespace vaxo::util {
namespace {

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

const OsInfo& processInfo() {
  static const OsInfo info = [] {
    OsInfo i = OsInfo::fromTexts(ProcessProperties::get("os.name", ""), ProcessProperties::get("os.version", ""),
                                 ProcessProperties::get("os.arch", ""),
                                 ProcessProperties::get(OS::kPlatformProperty, "Desktop"));
    i.rawArch = ProcessProperties::get("os.arch", "null");
    return i;
  }();
  return info;
}

}  // namespace

OsInfo OsInfo::fromTexts(std::string_view name, std::string_view version, std::string_view arch,
                         std::string_view platform) {
  return OsInfo{ascii::toLower(name), ascii::toLower(version), ascii::toLower(arch), ascii::toLower(platform),
                std::string(arch)};
}

bool OsInfo::isUnix() const { return has(name, "nix") || has(name, "nux") || has(name, "aix"); }

OS::Family OsInfo::family() const {
  if (has(name, "win")) return OS::Family::Windows;
  if (has(name, "mac")) return OS::Family::MacOS;
  if (isUnix()) return OS::Family::Linux;
  if (has(platform, "android")) return OS::Family::Android;
  if (has(platform, "ios")) return OS::Family::iOS;
  throw UnsupportedOperationError("Unsupported OS: " + name);
}

OS::Architecture OsInfo::architecture() const {
  if (arch == "aarch64") return OS::Architecture::aarch_64;
  if (arch == "arm") return OS::Architecture::aarch_32;
  if (arch == "amd64" || arch == "x86_64" || arch == "ia64") return OS::Architecture::x86_64;
  if (arch == "x86" || arch == "i386" || arch == "i486" || arch == "i586" || arch == "i686") {
    return OS::Architecture::x86_32;
  }
  throw UnsupportedOperationError("Unsupported arch: " + rawArch);
}

const std::string& OS::NAME() { return processInfo().name; }
const std::string& OS::VERSION() { return processInfo().version; }
const std::string& OS::ARCH() { return processInfo().arch; }
const std::string& OS::PLATFORM() { return processInfo().platform; }
OS::Family OS::getFamily() { return processInfo().family(); }
OS::Architecture OS::getArch() { return processInfo().architecture(); }
bool OS::isUnix() { return processInfo().isUnix(); }

std::string_view OS::displayName(Family family) {
  switch (family) {
    case Family::Windows: return "Windows";
    case Family::Linux: return "Linux";
    case Family::MacOS: return "macOS";
    case Family::Android: return "Android";
    case Family::iOS: return "iOS";
  }
  return {};
}

std::string_view OS::constantName(Family family) {
  switch (family) {
    case Family::Windows: return "Windows";
    case Family::Linux: return "Linux";
    case Family::MacOS: return "MacOS";
    case Family::Android: return "Android";
    case Family::iOS: return "iOS";
  }
  return {};
}

std::string_view OS::constantName(Architecture arch) {
  switch (arch) {
    case Architecture::x86_32: return "x86_32";
    case Architecture::x86_64: return "x86_64";
    case Architecture::aarch_32: return "aarch_32";
    case Architecture::aarch_64: return "aarch_64";
  }
  return {};
}

std::string_view name(FeedbackView view) {
  switch (view) {
    case FeedbackView::Simple: return "Simple";
    case FeedbackView::Full: return "Full";
    case FeedbackView::Debug: return "Debug";
    case FeedbackView::IO: return "IO";
    case FeedbackView::Mobile: return "Mobile";
  }
  return {};
}

}  // namespace vaxo::util
