/*
 * Classifies input paths by what stat reports, and keeps regular input files open under a shared
 * lock. Both the output-name decision and the locking start from that classification, so a path
 * that cannot be examined counts as missing and is passed over.
 */
#include "core/util/run_inputs.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace vaxo::core::util {

namespace {

bool underDescriptorFolders(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // The root must end the text or be followed by a slash: /dev and /dev/stdin match, /device does
  // not.
  for (const std::string_view root : {std::string_view("/dev"), std::string_view("/proc")}) {
    if (text.starts_with(root) && (text.size() == root.size() || text[root.size()] == '/')) return true;
  }
  return false;
}

}  // namespace

EntryKind entryKind(const std::filesystem::path& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return EntryKind::Missing;
  if (S_ISREG(status.st_mode)) return EntryKind::File;
  if (S_ISDIR(status.st_mode)) return EntryKind::Folder;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return EntryKind::Device;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return EntryKind::Stream;
  return EntryKind::Other;
}

bool needsOutputName(const std::filesystem::path& input) {
  const EntryKind kind = entryKind(input);
  if (kind == EntryKind::Missing || kind == EntryKind::Folder) return false;
  if (kind != EntryKind::File) return true;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(input, error);
  // Tested before links are resolved, since /dev/stdin can resolve to a regular file in an
  // ordinary folder.
  if (error || underDescriptorFolders(absolute.lexically_normal())) return true;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error || underDescriptorFolders(resolved);
}

InputLocks::~InputLocks() {
  for (const int fd : fds_) ::close(fd);
}

void InputLocks::hold(const std::filesystem::path& path) {
  if (entryKind(path) != EntryKind::File) return;
  // The entry may have been replaced since it was classified: O_NONBLOCK keeps a FIFO from
  // stalling the open, and the fstat below repeats the check on what was really opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  // A live run's temporary file holds an exclusive lock: no clean-up takes it either.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  // The descriptor stays open because closing it would drop the flock.
  fds_.push_back(fd);
}

}  // namespace vaxo::core::util
