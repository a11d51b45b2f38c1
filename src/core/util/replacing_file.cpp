#include "core/util/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "core/util/errors.hpp"

namespace vaxo::core::util {

namespace {

constexpr std::string_view kSuffix = ".tmp";

// Opens the device or FIFO at the output for writing, checking that it is
// still what was found there: a file put in its place would be written
// into without being emptied.
int openStream(const std::filesystem::path& file, const std::filesystem::path& target) {
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) failWrite(target, errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    ::close(fd);
    failWrite(target, EAGAIN);
  }
  return fd;
}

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

ReplacingFile::ReplacingFile(std::filesystem::path target, OutputAccess access, OutputFolder folderRule)
    : target_(std::move(target)), place_(locateOutput(target_, access)) {
  if (place_.kind == OutputPlace::Kind::Descriptor) {
    direct_ = ::fcntl(place_.descriptor, F_DUPFD_CLOEXEC, 0);
    if (direct_ < 0) failWrite(target_, errno);
    return;
  }
  if (place_.kind == OutputPlace::Kind::Stream) {
    direct_ = openStream(place_.file, target_);
    return;
  }
  const std::filesystem::path folder = folderOf(place_.file);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    if (folderRule == OutputFolder::Existing) failWrite(target_, ENOENT);
    // Only a plain name gets its folder made: a link's target folder exists (locateOutput).
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
      throw IoError("Could not create output directory: " + folder.string());
    }
    madeFolder_ = true;
  }
  const std::string prefix = "." + place_.file.filename().string() + ".";
  removeLeftovers(LockedTemporary::Kind::File, folder, prefix, kSuffix);
  // A new file is made as creating it in place would make it; a replaced
  // one stays private until it takes the old file's mode at commit().
  const mode_t mode = replaces() ? 0600 : 0666;
  temporary_ = LockedTemporary::create(LockedTemporary::Kind::File, folder, prefix, kSuffix, target_.string(), mode);
}

ReplacingFile::~ReplacingFile() {
  if (direct_ >= 0) ::close(direct_);
  if (committed_ || temporary_.path().empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_.path(), ignored);
}

int ReplacingFile::takeDescriptor() {
  if (direct()) {
    if (direct_ < 0) failWrite(target_, EBADF);
    return std::exchange(direct_, -1);
  }
  const int fd = ::fcntl(temporary_.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) failWrite(target_, errno);
  return fd;
}

void ReplacingFile::keepMode() const {
  const struct stat& old = place_.existing;
  const int fd = temporary_.descriptor();
  mode_t mode = old.st_mode & 07777;
  // chown clears the set-id bits, so the mode follows it. Only root may give
  // a file away; anyone may set a group they belong to.
  const bool owner = old.st_uid == ::geteuid() || ::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) == 0;
  if (!owner) mode &= ~static_cast<mode_t>(S_ISUID);
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  ::fchmod(fd, mode);
}

void ReplacingFile::commit() {
  if (direct()) {
    committed_ = true;
    return;
  }
  if (replaces()) keepMode();
  if (::rename(temporary_.path().c_str(), place_.file.c_str()) != 0) failWrite(target_, errno);
  committed_ = true;
  temporary_.unlock();
  // The rename itself survives a crash only once the folder is on storage.
  const int dir = ::open(folderOf(place_.file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace vaxo::core::util
