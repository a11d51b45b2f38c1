/*
 * Answers questions about the host and fills message templates. The host probes read a process
 * property first and ask uname only when it is absent, then pass the texts to a rule that depends
 * on its arguments alone. Results sit in function-local statics, so a property changed after the
 * first call has no effect.
 */
#include "matlab/mat/util/platform.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <cctype>

#include "util/errors.hpp"
#include "util/process_properties.hpp"

namespace vaxo::matlab::mat::util {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return out;
}

std::optional<std::string> property(std::string_view key) {
  return vaxo::util::ProcessProperties::get(std::string(key));
}

}  // namespace

bool UnsafeAccess::isAvailable() { return true; }

bool UnsafeAccess::isArm(const std::optional<std::string>& declared, const std::optional<std::string>& arch) {
  // Only "true", in any letter case, decides here. Other values, "false" included, fall through to
  // the architecture name.
  if (declared && lower(*declared) == "true") return true;
  const std::string name = arch ? *arch : "N/A";
  // The prefix test is case-sensitive: "arm64" and "aarch64" match, "x86_64" does not.
  return name.rfind("arm", 0) == 0 || name.rfind("aarch", 0) == 0;
}

bool UnsafeAccess::isArm() {
  static const bool arm = [] {
    std::optional<std::string> arch = property("os.arch");
    if (!arch) {
      utsname name{};
      if (::uname(&name) == 0) arch = std::string(name.machine);
    }
    return isArm(property(kArmProperty), arch);
  }();
  return arm;
}

std::string Preconditions::format(std::string_view templateText, const std::vector<std::optional<std::string>>& args) {
  std::string out;
  out.reserve(templateText.size() + 16 * args.size());
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < args.size()) {
    // The search runs over the template, not the output, so a "%s" inside an argument is copied as
    // it stands. "%s of %s" with a, b and c gives "a of b [c]".
    const std::size_t at = templateText.find("%s", start);
    if (at == std::string_view::npos) break;
    out.append(templateText.substr(start, at - start));
    out += args[i] ? *args[i] : "null";
    ++i;
    start = at + 2;
  }
  // With too few arguments, the placeholders left over stay in the text as "%s".
  out.append(templateText.substr(start));
  if (i < args.size()) {
    out += " [";
    out += args[i] ? *args[i] : "null";
    for (++i; i < args.size(); ++i) {
      out += ", ";
      out += args[i] ? *args[i] : "null";
    }
    out += ']';
  }
  return out;
}

PlatformInfo::Values PlatformInfo::probe(std::string_view osName, const std::optional<std::string>& version) {
  Values values{lower(osName).find("win") != std::string::npos, 6};
  // "0.9" skips parsing and keeps the default major version 6, the same result as an absent
  // version.
  if (version && *version == "0.9") return values;
  std::string text = version ? *version : "6";
  // "1.8" becomes "8", while "25" is left alone.
  if (text.rfind("1.", 0) == 0) text = text.substr(2);
  std::int32_t major = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), major);
  // The whole text must be consumed: "11.0.2" stops at the first point and is refused, as are an
  // empty rest after "1." and a number beyond 32 bits.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw vaxo::util::NumberFormatError("For input string: \"" + text + "\"");
  }
  values.majorVersion = major;
  return values;
}

namespace {

const PlatformInfo::Values& platformValues() {
  static const PlatformInfo::Values values = [] {
    std::optional<std::string> os = property("os.name");
    if (!os) {
      utsname name{};
      os = ::uname(&name) == 0 ? std::string(name.sysname) : std::string("Linux");
    }
    // The version is the library's own constant, so the parse in probe succeeds and the major
    // version is 25 on every host.
    return PlatformInfo::probe(*os, std::string(PlatformInfo::kRuntimeSpecificationVersion));
  }();
  return values;
}

}  // namespace

bool PlatformInfo::isWindows() { return platformValues().windows; }
std::int32_t PlatformInfo::getMajorRuntimeVersion() { return platformValues().majorVersion; }

}  // namespace vaxo::matlab::mat::util
