#include "core/util/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/util/errors.hpp"

namespace vaxo::core::util {

namespace {

constexpr std::string_view kSuffix = ".tmp";

std::string reason(int error) { return std::generic_category().message(error); }

}  // namespace

bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
  if (!ca.empty() && ca == cb) return true;
  std::error_code unused;
  return std::filesystem::equivalent(a, b, unused);
}

std::filesystem::path normalPath(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : canonical;
}

ReplacingFile::ReplacingFile(std::filesystem::path target) : target_(std::move(target)) {
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
      throw IoError("Could not create output directory: " + folder.string());
    }
  }
  const std::string prefix = "." + target_.filename().string() + ".";
  removeLeftovers(LockedTemporary::Kind::File, folder, prefix, kSuffix);
  temporary_ = LockedTemporary::create(LockedTemporary::Kind::File, folder, prefix, kSuffix, target_.string());
  // mkstemp makes the file private; an output gets the mode any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temporary_.path().c_str(), static_cast<mode_t>(0666 & ~mask));
}

ReplacingFile::~ReplacingFile() {
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_.path(), ignored);
}

void ReplacingFile::commit() {
  if (::rename(temporary_.path().c_str(), target_.c_str()) != 0) {
    throw IoError("Could not write " + target_.string() + " (" + reason(errno) + ")");
  }
  committed_ = true;
  temporary_.unlock();
  // The rename itself survives a crash only once the folder is on storage.
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace vaxo::core::util
