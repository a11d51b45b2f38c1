#include "util/conveyor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

#include "util/configuration.hpp"
#include "util/errors.hpp"
#include "util/os.hpp"
#include "util/process_properties.hpp"
#include "util/properties_text.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"
#include "util/throwables.hpp"

namespace vaxo::util {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The whole file as bytes; IoError "<path> (<reason>)" on failure.
std::string readWhole(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError(shown(file.native()) + " (" + std::strerror(errno) + ")");
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw IoError(shown(file.native()) + " (" + std::strerror(error) + ")");
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) throw IoError(shown(file.native()) + " (" + std::strerror(errno) + ")");
  return bytes;
}

void loadFromExecutable(const std::string& executablePath) {
  const fs::path binDir = fs::path(executablePath).parent_path();
  // A relative path says nothing about where the installation lies: taken
  // against the working directory it would load whatever lib/app/ happens to
  // sit there. Only the launcher's resolved, absolute path is trusted.
  if (binDir.empty() || !binDir.is_absolute()) {
    // No directory to derive the installation from: nothing to load.
    Configuration::printDebug("No app.dir found at {}", shown(executablePath));
    return;
  }
  ProcessProperties::set("app.binDir", binDir.string());
  Configuration::printDebug("Set app.binDir to {}", shown(binDir.native()));

  fs::path appDir;
  if (contains(OS::NAME(), "mac")) {
    appDir = binDir.parent_path() / "Resources";
  } else if (contains(OS::NAME(), "win")) {
    appDir = binDir / "app";
  } else if (OS::isUnix()) {
    if (binDir.parent_path() == binDir) {  // the file-system root has no parent
      Configuration::printDebug("No app.dir found at {}", shown(binDir.native()));
      return;
    }
    appDir = binDir.parent_path() / "lib" / "app";
  } else {
    throw UnsupportedOperationError("Unsupported operating system: " +
                                    std::string(OS::constantName(OS::getFamily())));
  }

  std::error_code ec;
  if (!fs::is_directory(appDir, ec)) {
    Configuration::printDebug("No app.dir found at {}", shown(appDir.native()));
    return;
  }
  Configuration::printDebug("Set app.dir to {}", shown(appDir.native()));
  ProcessProperties::set("app.dir", appDir.string());

  const fs::path file = appDir / "app.properties";
  if (!fs::exists(file, ec)) return;
  Configuration::printDebug("Loading properties from {}", shown(file.native()));
  try {
    // The whole file is parsed before the first copy, so a failure copies nothing.
    const PropertyList entries = parseProperties(readWhole(file));
    for (const auto& [key, value] : entries) ProcessProperties::set(key, value);
    if (auto name = ProcessProperties::get("launcher.displayName")) ProcessProperties::set("app.displayName", *name);
  } catch (const IoError& error) {
    report::err(throwables::getLocalizedMessageHierarchy(error) + "\n");
  } catch (const IllegalArgumentError& error) {
    // A malformed escape is a fault of this file, reported like its I/O errors.
    report::err(throwables::getLocalizedMessageHierarchy(error) + "\n");
  }
}

void loadFromAppDir(const std::string& appDirText) {
  std::string binRelative;
  if (contains(OS::NAME(), "win")) {
    binRelative = "../bin/";
  } else if (contains(OS::NAME(), "mac")) {
    binRelative = "../MacOS/";
  } else if (OS::isUnix()) {
    binRelative = "../../bin/";
  } else {
    throw UnsupportedOperationError("unknown OS: " + ProcessProperties::get("os.name", "null"));
  }
  std::error_code ec;
  fs::path appDir = fs::absolute(fs::path(appDirText), ec);
  if (ec) return;
  fs::path binDir = (appDir / binRelative).lexically_normal();
  if (!binDir.has_filename() && binDir.has_parent_path() && binDir != binDir.root_path()) {
    binDir = binDir.parent_path();  // no trailing separator
  }
  Configuration::printDebug("Set app.binDir to {}", shown(binDir.native()));
  ProcessProperties::set("app.binDir", binDir.string());
}

void ensureLoaded() {
  static const bool loaded = [] {
    Conveyor::loadProperties();
    return true;
  }();
  (void)loaded;
}

}  // namespace

void Conveyor::loadProperties() {
  if (auto appDir = ProcessProperties::get("app.dir")) {
    loadFromAppDir(*appDir);
  } else if (auto executable = ProcessProperties::get("launcher.executablePath")) {
    loadFromExecutable(*executable);
  }
}

std::string Conveyor::getRevisionSuffix() {
  ensureLoaded();
  auto revision = ProcessProperties::get("app.revision");
  if (!revision) return "-SNAPSHOT";
  if (*revision == "0") return "";
  return "-" + *revision;
}

std::string Conveyor::getVersionWithRevision() {
  ensureLoaded();
  auto version = ProcessProperties::get("app.version");
  if (!version) return "SNAPSHOT";
  return *version + getRevisionSuffix();
}

}  // namespace vaxo::util
