#include "util/locked_temporary.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "util/environment.hpp"
#include "util/errors.hpp"
#include "util/run_inputs.hpp"
#include "util/shown.hpp"

namespace vaxo::util {

namespace {

constexpr std::size_t kRandomLength = 6;
// A cleaner of another run may take a fresh entry's lock before its creator
// does, or anyone able to open it may hold it; the creator then removes it
// (unless the cleaner did) and makes another one.
constexpr int kAttempts = 64;

std::string reason(int error) { return std::generic_category().message(error); }

// The entry name (relative to at, or a whole path for AT_FDCWD) is the one
// open at fd.
bool sameEntry(int fd, int at, const std::filesystem::path& name) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool sameEntry(int fd, const std::filesystem::path& path) { return sameEntry(fd, AT_FDCWD, path); }

int openLockable(LockedTemporary::Kind kind, const std::filesystem::path& path) {
  const int flags = kind == LockedTemporary::Kind::Folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK;
  return ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

enum class Lock { Taken, Held, Unsupported, Failed };

// The exclusive lock, at once or not at all.
Lock lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    switch (errno) {
      case EINTR: continue;
      case EWOULDBLOCK: return Lock::Held;
      // What a file system without locks answers.
      case ENOLCK:
      case EOPNOTSUPP:
      case ENOSYS:
      case EINVAL: return Lock::Unsupported;
      default: return Lock::Failed;
    }
  }
  return Lock::Taken;
}

bool tryLock(int fd) { return lock(fd) == Lock::Taken; }

// Six letters or digits, from the kernel's random source.
std::string randomPart() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kRandomLength];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string part(kRandomLength, 'a');
  for (std::size_t i = 0; i < kRandomLength; ++i) part[i] = kAlphabet[bytes[i] % kAlphabet.size()];
  return part;
}

// Removes an entry just made that can't be used: -1, errno kept.
int failMade(LockedTemporary::Kind kind, int at, const std::filesystem::path& name, int fd) {
  const int error = errno;
  if (fd >= 0) ::close(fd);
  ::unlinkat(at, name.c_str(), kind == LockedTemporary::Kind::Folder ? AT_REMOVEDIR : 0);
  errno = error;
  return -1;
}

// Makes a new entry under a fresh name in the folder open at `at` (or named
// by folder, for AT_FDCWD); -1 with errno set when the folder takes none.
// Its name goes to name, relative to at, and its path to path.
int makeEntry(LockedTemporary::Kind kind, int at, const std::filesystem::path& folder, const std::string& head,
              std::string_view suffix, mode_t mode, std::filesystem::path& name, std::filesystem::path& path) {
  for (;;) {
    const std::string entry = head + randomPart() + std::string(suffix);
    path = folder / entry;
    name = at == AT_FDCWD ? path : std::filesystem::path(entry);
    // The umask takes bits off what is made; the run needs them all, so
    // the mode is set again on the entry once it is open.
    if (kind == LockedTemporary::Kind::File) {
      const int fd = ::openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0 && ::fchmod(fd, mode) != 0) return failMade(kind, at, name, fd);
      return fd;
    }
    if (::mkdirat(at, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A umask without the owner's read leaves a folder that can't be
    // opened: its mode is set by name, never through a link, first.
    if (fd < 0 && errno == EACCES && ::fchmodat(at, name.c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0) {
      fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0 || ::fchmod(fd, 0700) != 0) return failMade(kind, at, name, fd);
    return fd;
  }
}

void removeEntry(LockedTemporary::Kind kind, int at, const std::filesystem::path& name) {
  ::unlinkat(at, name.c_str(), kind == LockedTemporary::Kind::Folder ? AT_REMOVEDIR : 0);
}

// A test seam: with VAXO_TEST_STOP_AT_LOCK set, the process stops itself
// (SIGSTOP) each time it has made a temporary whose name holds that text
// and before it takes its lock, so that a test can act in that instant.
void stopBeforeLock(const std::filesystem::path& path) noexcept {
  static const std::string requested = environment::getQuietly("VAXO_TEST_STOP_AT_LOCK").value_or("");
  if (!requested.empty() && path.filename().native().find(requested) != std::string::npos) ::raise(SIGSTOP);
}

std::size_t nameMax(const std::filesystem::path& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : 255;
}

bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool matches(std::string_view name, std::string_view prefix, std::string_view suffix) {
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
  const int listing = ::dup(fd);
  if (listing < 0) return false;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return false;
  }
  std::vector<std::string> names;
  bool foreign = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (ownEntry != nullptr && ownEntry(name)) {
      names.emplace_back(name);
    } else {
      foreign = true;
    }
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    // A file that someone holds, or an input of this run, is not a leftover.
    const int file = ::openat(fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || isRunInput(status) ||
        !tryLock(file) || ::unlinkat(fd, name.c_str(), 0) != 0) {
      foreign = true;
    }
    if (file >= 0) ::close(file);
  }
  return !foreign;
}

}  // namespace

std::string temporaryPrefix(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  std::string tagged = std::string(prefix) + std::string(LockedTemporary::kTag);
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  if (tagged.size() + kRandomLength + suffix.size() <= nameMax(where)) return tagged;
  return "." + std::string(LockedTemporary::kTag);
}

LockedTemporary LockedTemporary::create(Kind kind, const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view suffix, std::string_view subject, mode_t mode,
                                        int folderFd) {
  if (kind == Kind::Folder && !suffix.empty()) throw IllegalArgumentError("A temporary folder takes no suffix");
  const std::string head = temporaryPrefix(folder, prefix, suffix);
  const auto failure = [&](int error) {
    const std::string pattern = (folder / (head + std::string(kRandomLength, 'X') + std::string(suffix))).string();
    return IoError("Could not create " + shown(subject.empty() ? std::string_view(pattern) : subject) + " (" + reason(error) + ")");
  };
  // An end request that comes while the entry is made waits until it is registered for removal.
  const InterruptCleanup::Deferral deferral;
  const int at = folderFd >= 0 ? folderFd : AT_FDCWD;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::filesystem::path name;
    std::filesystem::path path;
    const int fd = makeEntry(kind, at, folder, head, suffix, mode, name, path);
    if (fd < 0) throw failure(errno);
    stopBeforeLock(path);
    const Lock taken = lock(fd);
    const int lockError = errno;
    // Held by someone else in the instant between: a cleaner of another run
    // removes it, anyone else leaves it to its maker, which is this run.
    const bool same = sameEntry(fd, at, name);
    if (taken != Lock::Taken && taken != Lock::Unsupported) {
      if (same) removeEntry(kind, at, name);
      ::close(fd);
      if (taken == Lock::Failed) throw failure(lockError);
      continue;
    }
    if (!same) {
      ::close(fd);
      continue;
    }
    InterruptCleanup cleanup = kind == Kind::File ? InterruptCleanup::file(path) : InterruptCleanup();
    return {std::move(path), fd, std::move(cleanup)};
  }
  throw failure(EAGAIN);
}

LockedTemporary::LockedTemporary(LockedTemporary&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), cleanup_(std::move(other.cleanup_)) {}

LockedTemporary& LockedTemporary::operator=(LockedTemporary&& other) noexcept {
  if (this != &other) {
    unlock();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    cleanup_ = std::move(other.cleanup_);
  }
  return *this;
}

LockedTemporary::~LockedTemporary() { unlock(); }

void LockedTemporary::unlock() noexcept {
  cleanup_.release();
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

namespace {

// Removes from the folder the entries whose names the matcher takes, as
// the kind it gives (none for a name not taken), and whose lock is free;
// the rules of removeLeftovers.
template <class Matcher>
void sweep(const std::filesystem::path& where, const Matcher& matcher, bool (*ownEntry)(std::string_view name)) {
  DIR* dir = ::opendir(where.c_str());
  if (dir == nullptr) return;
  std::vector<std::pair<std::string, LockedTemporary::Kind>> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (const std::optional<LockedTemporary::Kind> kind = matcher(std::string_view(entry->d_name))) {
      names.emplace_back(entry->d_name, *kind);
    }
  }
  ::closedir(dir);
  for (const auto& [name, kind] : names) {
    const std::filesystem::path path = where / name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) continue;
    if (kind == LockedTemporary::Kind::File ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode)) continue;
    // An input of the run that carries a leftover's name, given back to salvage it.
    if (isRunInput(status)) continue;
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

// Whether the name is "." + tag + six + suffix, or "." + name + "." + tag +
// six + suffix: a hidden name whose tag follows a dot.
bool isAnyTemporary(std::string_view name, std::string_view suffix) {
  const std::string_view tag = LockedTemporary::kTag;
  const std::size_t tail = tag.size() + kRandomLength + suffix.size();
  if (name.size() < tail + 1 || name.front() != '.') return false;
  const std::size_t head = name.size() - tail;
  if (name[head - 1] != '.') return false;
  return matches(name.substr(head), tag, suffix);
}

}  // namespace

void removeLeftovers(LockedTemporary::Kind kind, const std::filesystem::path& folder, std::string_view prefix,
                     std::string_view suffix, bool (*ownEntry)(std::string_view name)) {
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  const std::string tagged = temporaryPrefix(where, prefix, suffix);
  sweep(
      where,
      [&](std::string_view name) {
        return matches(name, tagged, suffix) ? std::optional<LockedTemporary::Kind>(kind) : std::nullopt;
      },
      ownEntry);
}

bool isFolderFile(std::string_view name) noexcept {
  constexpr std::string_view kTag = LockedTemporary::kTag;
  constexpr std::string_view kSuffix = LockedTemporary::kSuffix;
  if (name.size() <= kTag.size() + kSuffix.size() || !name.starts_with(kTag) || !name.ends_with(kSuffix)) {
    return false;
  }
  for (const char c : name.substr(kTag.size(), name.size() - kTag.size() - kSuffix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void removeLeftoversIn(const std::filesystem::path& folder) {
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  sweep(
      where,
      [](std::string_view name) -> std::optional<LockedTemporary::Kind> {
        if (isAnyTemporary(name, LockedTemporary::kSuffix)) return LockedTemporary::Kind::File;
        if (isAnyTemporary(name, "")) return LockedTemporary::Kind::Folder;
        return std::nullopt;
      },
      &isFolderFile);
}

}  // namespace vaxo::util
