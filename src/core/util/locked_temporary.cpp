/*
 * Makes temporaries that hold a lock from the start, and clears away those whose lock nobody holds
 * any more. Creating and clearing derive one name pattern through temporaryPrefix and follow one
 * protocol: open the entry, take its flock without waiting, then confirm that the name still leads
 * to what was opened. The open descriptor carries the lock, so closing it is what hands an entry
 * over to later cleaners.
 */
#include "core/util/locked_temporary.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/util/errors.hpp"

namespace vaxo::core::util {

namespace {

constexpr std::size_t kRandomLength = 6;
// A cleaner of another run may take a fresh entry's lock before its creator
// does and remove it; the creator then simply makes another one.
constexpr int kAttempts = 64;

std::string reason(int error) { return std::generic_category().message(error); }

// While fd is open its inode number cannot be reused, so equal device and inode prove that the
// name still leads to the opened entry. lstat keeps a symbolic link put under that name from
// passing as its target.
bool sameEntry(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A flock needs no write access, so reading suffices. O_NONBLOCK keeps the open from hanging on a
// FIFO, O_NOFOLLOW refuses a link, and O_CLOEXEC stops an executed child from inheriting the
// descriptor and with it the lock.
int openLockable(LockedTemporary::Kind kind, const std::filesystem::path& path) {
  const int flags = kind == LockedTemporary::Kind::Folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK;
  return ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

bool tryLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Only an interrupted call is repeated; a lock held elsewhere gives EWOULDBLOCK and returns
    // false at once.
    if (errno != EINTR) return false;
  }
  return true;
}

std::size_t nameMax(const std::filesystem::path& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both for no limit and for an error; 255 is used then.
  return max > 0 ? static_cast<std::size_t>(max) : 255;
}

bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool matches(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The exact length comes first: it keeps the substr calls in range and prefix and suffix from
  // overlapping. A prefix of 3 and a suffix of 4 characters admit only names of 13.
  if (name.size() != prefix.size() + kRandomLength + suffix.size()) return false;
  if (name.substr(0, prefix.size()) != prefix || name.substr(name.size() - suffix.size()) != suffix) return false;
  for (const char c : name.substr(prefix.size(), kRandomLength)) {
    if (!isNameChar(c)) return false;
  }
  return true;
}

// The entries of a locked leftover folder that are ours, removed relative to
// the locked descriptor so that no renamed path can redirect them.
bool emptyFolder(int fd, bool (*ownEntry)(std::string_view)) {
  // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate. Both share
  // one open file description, and the flock lasts until fd is closed too.
  const int listing = ::dup(fd);
  if (listing < 0) return false;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return false;
  }
  // Names are gathered before the first removal, so deleting does not disturb the running listing.
  std::vector<std::string> names;
  bool foreign = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Without an ownEntry every entry counts as foreign, and the folder can go only if it is
    // already empty.
    if (ownEntry != nullptr && ownEntry(name)) {
      names.emplace_back(name);
    } else {
      foreign = true;
    }
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    // A file that someone holds (an input of a run, say) is not a leftover.
    const int file = ::openat(fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || !tryLock(file) ||
        ::unlinkat(fd, name.c_str(), 0) != 0) {
      foreign = true;
    }
    if (file >= 0) ::close(file);
  }
  return !foreign;
}

}  // namespace

// Creating and clearing must pass the same prefix and suffix to meet on one pattern. With a limit
// of 255 and a suffix of 4, the tagged prefix may take 245 characters; at 246 the total is 256,
// and the short form without the caller's prefix is used.
std::string temporaryPrefix(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  std::string tagged = std::string(prefix) + std::string(LockedTemporary::kTag);
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  if (tagged.size() + kRandomLength + suffix.size() <= nameMax(where)) return tagged;
  return "." + std::string(LockedTemporary::kTag);
}

LockedTemporary LockedTemporary::create(Kind kind, const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view suffix, std::string_view subject) {
  const std::string name =
      temporaryPrefix(folder, prefix, suffix) + std::string(kRandomLength, 'X') + std::string(suffix);
  const std::string pattern = (folder / name).string();
  // mkdtemp needs the six X at the very end of the name.
  if (kind == Kind::Folder && !suffix.empty()) throw IllegalArgumentError("A temporary folder takes no suffix");
  int error = 0;
  // An end request that comes while the file is made waits until it is registered for removal.
  const InterruptCleanup::Deferral deferral;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // mkostemps and mkdtemp overwrite the X in place, so each attempt starts from a new copy of
    // the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = -1;
    if (kind == Kind::File) {
      fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    } else if (::mkdtemp(name.data()) != nullptr) {
      fd = openLockable(kind, name.data());
      if (fd < 0) {
        // Saved before rmdir can change errno.
        error = errno;
        ::rmdir(name.data());
        break;
      }
    }
    // A creation error ends the loop at once; only an entry lost to a cleaner leads to another
    // attempt.
    if (fd < 0) {
      error = errno;
      break;
    }
    std::filesystem::path path(name.data());
    // A cleaner may have locked, unlinked and closed the entry just before; the lock then succeeds
    // on a file without a name, which sameEntry detects.
    if (tryLock(fd) && sameEntry(fd, path)) {
      InterruptCleanup cleanup = kind == Kind::File ? InterruptCleanup::file(path) : InterruptCleanup();
      return {std::move(path), fd, std::move(cleanup)};
    }
    // Taken and removed by a cleaner in the instant between; it is gone or going.
    ::close(fd);
    error = EAGAIN;
  }
  throw IoError("Could not create " + (subject.empty() ? pattern : std::string(subject)) + " (" + reason(error) + ")");
}

LockedTemporary::LockedTemporary(LockedTemporary&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), cleanup_(std::move(other.cleanup_)) {}

LockedTemporary& LockedTemporary::operator=(LockedTemporary&& other) noexcept {
  if (this != &other) {
    // Assigning over a live temporary drops its lock and leaves its entry on disk.
    unlock();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    cleanup_ = std::move(other.cleanup_);
  }
  return *this;
}

LockedTemporary::~LockedTemporary() { unlock(); }

void LockedTemporary::unlock() noexcept {
  // The signal handler removes by path, so the registration ends while the lock still guards the
  // name; after the close a cleaner may take the entry.
  cleanup_.release();
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void removeLeftovers(LockedTemporary::Kind kind, const std::filesystem::path& folder, std::string_view prefix,
                     std::string_view suffix, bool (*ownEntry)(std::string_view name)) {
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  const std::string tagged = temporaryPrefix(where, prefix, suffix);
  DIR* dir = ::opendir(where.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (matches(entry->d_name, tagged, suffix)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::filesystem::path path = where / name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) continue;
    // Checked before opening, since opening a device or FIFO can have effects of its own.
    if (kind == LockedTemporary::Kind::File ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode)) continue;
    const int fd = openLockable(kind, path);
    if (fd < 0) continue;
    // Held by a live run, or no longer the entry that was listed: not ours to touch.
    if (tryLock(fd) && sameEntry(fd, path)) {
      if (kind == LockedTemporary::Kind::File) {
        ::unlink(path.c_str());
      } else if (emptyFolder(fd, ownEntry)) {
        ::rmdir(path.c_str());
      }
    }
    ::close(fd);
  }
}

}  // namespace vaxo::core::util
