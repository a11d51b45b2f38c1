#include "util/output_place.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::util {

namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinks = 40;

// Whether open(2) would follow the link for this process under the
// protected-symlinks rule: in a sticky world-writable folder only a link of
// the follower's or of the folder's owner is followed.
bool mayFollow(const std::filesystem::path& link, const struct stat& linkStatus) {
  struct stat folder {};
  if (::stat(folderOf(link).c_str(), &folder) != 0) return true;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folder.st_uid;
}

int descriptorAfter(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return -1;
  const std::string_view digits = text.substr(prefix.size());
  int fd = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return -1;
  return fd;
}

}  // namespace

void failWrite(const std::filesystem::path& output, int error) {
  throw IoError("Could not write " + shown(output.native()) + " (" + std::generic_category().message(error) + ")");
}

const char* entryKindOf(mode_t mode) noexcept {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "no regular file";
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

int namedDescriptor(const std::filesystem::path& path) {
  // Only "." and repeated slashes are tidied: a ".." after a link leads
  // where the link's target lies, which only the kernel's own lookup knows.
  std::error_code error;
  const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
  if (error) return -1;
  std::string text;
  for (const std::filesystem::path& part : absolute.relative_path()) {
    if (part.empty() || part == ".") continue;
    text += '/';
    text += part.native();
  }
  if (text == "/dev/stdin") return 0;
  if (text == "/dev/stdout") return 1;
  if (text == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    const int fd = descriptorAfter(text, prefix);
    if (fd >= 0) return fd;
  }
  return -1;
}

bool isStandardOutput(const OutputPlace& place) {
  if (place.kind != OutputPlace::Kind::Stream && place.kind != OutputPlace::Kind::Descriptor) return false;
  // One inode is one file, whichever open of it: a second description of
  // the file or pipe that standard output writes would mix in the same way.
  // Only where someone reads what it gets, though: a device such as
  // /dev/null keeps nothing of either, and the lines stay where they were.
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0) return false;
  const bool read = S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode) || S_ISREG(out.st_mode) || ::isatty(STDOUT_FILENO) == 1;
  return read && out.st_dev == place.existing.st_dev && out.st_ino == place.existing.st_ino;
}

FollowedName followName(const std::filesystem::path& name) {
  FollowedName followed;
  std::filesystem::path current = name;
  for (int links = 0;; ++links) {
    followed.file = current;
    const int fd = namedDescriptor(current);
    if (fd >= 0) {
      followed.end = FollowedName::End::Descriptor;
      followed.descriptor = fd;
      return followed;
    }
    if (::lstat(current.c_str(), &followed.status) != 0) {
      followed.status = {};
      // A missing folder on the way (or a file where one belongs) is the writer's to make or refuse.
      if (errno != ENOENT && errno != ENOTDIR) {
        followed.end = FollowedName::End::Failed;
        followed.error = errno;
        return followed;
      }
      struct stat folder {};
      const bool lost = followed.followedLink &&
                        (::stat(folderOf(current).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode));
      followed.end = lost ? FollowedName::End::LinkToNoFolder : FollowedName::End::Nothing;
      return followed;
    }
    if (!S_ISLNK(followed.status.st_mode)) {
      followed.end = FollowedName::End::Entry;
      return followed;
    }
    if (links == kMaxLinks) {
      followed.end = FollowedName::End::Failed;
      followed.error = ELOOP;
      return followed;
    }
    if (!mayFollow(current, followed.status)) {
      followed.end = FollowedName::End::LinkNotFollowed;
      return followed;
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) {
      followed.end = FollowedName::End::Failed;
      followed.error = error.value();
      return followed;
    }
    current = target.is_absolute() ? target : folderOf(current) / target;
    followed.followedLink = true;
  }
}

std::filesystem::path leadPath(const std::filesystem::path& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error) return name.lexically_normal();
  // The parts still to walk, the next one last; a link's target's parts
  // take its place.
  std::vector<std::filesystem::path> pending;
  for (const std::filesystem::path& part : absolute.relative_path()) pending.push_back(part);
  std::reverse(pending.begin(), pending.end());
  std::filesystem::path reached = absolute.root_path();  // free of links: its parent is where ".." leads
  bool lost = false;                                      // a part on the way is missing: the rest is as written
  int links = 0;
  while (!pending.empty()) {
    const std::filesystem::path part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      reached = reached.parent_path();
      continue;
    }
    std::filesystem::path next = reached / part;
    struct stat status {};
    if (!lost && ::lstat(next.c_str(), &status) != 0) lost = true;
    if (lost || !S_ISLNK(status.st_mode)) {
      reached = std::move(next);
      continue;
    }
    const std::filesystem::path target = std::filesystem::read_symlink(next, error);
    if (error || ++links > kMaxLinks) return absolute.lexically_normal();
    if (target.is_absolute()) reached = target.root_path();
    const std::filesystem::path relative = target.relative_path();
    const std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  }
  return reached;
}

std::string refusalOf(const FollowedName& followed) {
  if (followed.end == FollowedName::End::LinkNotFollowed) {
    return " is a link in a sticky world-writable folder (" + shown(followed.file.native()) +
           ") that belongs to neither you nor the folder's owner: not followed";
  }
  if (followed.end == FollowedName::End::LinkToNoFolder) {
    return " is a link to " + shown(followed.file.native()) + ", whose folder does not exist";
  }
  return {};
}

OutputPlace locateOutput(const std::filesystem::path& output, OutputAccess access) {
  const std::string& given = output.native();
  if (given.empty()) failWrite(output, ENOENT);
  const std::filesystem::path last = output.filename();
  const std::string name = shown(given);
  if (given.back() == '/' || last == "." || last == "..") throw IoError("Output " + name + " names a folder");
  const auto outOfOrder = [&] {
    return IoError("Output " + name + " is not a regular file, and this format is written out of order: give a regular file");
  };
  const FollowedName followed = followName(output);
  OutputPlace place;
  place.followedLink = followed.followedLink;
  switch (followed.end) {
    case FollowedName::End::Descriptor: {
      // Checked before any input is read: a write would fail only at the end.
      const int fd = followed.descriptor;
      const int flags = ::fcntl(fd, F_GETFL);
      struct stat status {};
      if (flags < 0 || ::fstat(fd, &status) != 0) failWrite(output, errno);
      if (S_ISDIR(status.st_mode)) failWrite(output, EISDIR);
      if ((flags & O_ACCMODE) == O_RDONLY) throw IoError("Output " + name + " is not open for writing");
      if (access == OutputAccess::Seeking) {
        if (!S_ISREG(status.st_mode)) throw outOfOrder();
        throw IoError("Output " + name +
                      " is an open descriptor, and this format is written out of order into a file of its own: "
                      "give a file name");
      }
      place.kind = OutputPlace::Kind::Descriptor;
      place.descriptor = fd;
      place.existing = status;
      return place;
    }
    case FollowedName::End::Failed: failWrite(output, followed.error);
    case FollowedName::End::LinkNotFollowed:
    case FollowedName::End::LinkToNoFolder: throw IoError("Output " + name + refusalOf(followed));
    case FollowedName::End::Nothing:
      place.kind = OutputPlace::Kind::NewFile;
      place.file = followed.file;
      return place;
    case FollowedName::End::Entry: break;
  }
  const struct stat& status = followed.status;
  place.file = followed.file;
  place.existing = status;
  if (S_ISREG(status.st_mode)) {
    place.kind = OutputPlace::Kind::ReplacedFile;
    return place;
  }
  if (S_ISDIR(status.st_mode)) failWrite(output, EISDIR);
  if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
    if (access == OutputAccess::Seeking) throw outOfOrder();
    place.kind = OutputPlace::Kind::Stream;
    return place;
  }
  if (S_ISSOCK(status.st_mode) || S_ISBLK(status.st_mode)) {
    throw IoError("Output " + name + " is " + entryKindOf(status.st_mode) + ", not a file");
  }
  failWrite(output, EINVAL);
}

}  // namespace vaxo::util
