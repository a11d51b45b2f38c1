#include "util/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "util/environment.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::util {

namespace {

// Test seams, read once: VAXO_TEST_STOP_AT_OUTPUT_OPEN stops the process
// (SIGSTOP) just before a device or FIFO at the output is opened, so that a
// test can change what stands there; VAXO_TEST_FAIL_OUTPUT=<step> or
// <step>:<text>, the step "mode" or "folder-sync", makes that step of
// commit() fail with EIO, for every output or for those whose file name
// holds the text.
void stopBeforeOpen() noexcept {
  static const bool requested = !environment::getQuietly("VAXO_TEST_STOP_AT_OUTPUT_OPEN").value_or("").empty();
  if (requested) ::raise(SIGSTOP);
}

// The step's result, or EIO where a test asks it to fail for this file.
int injected(std::string_view step, const std::filesystem::path& file, int result) noexcept {
  static const std::string failing = environment::getQuietly("VAXO_TEST_FAIL_OUTPUT").value_or("");
  const std::string_view setting = failing;
  if (!setting.starts_with(step)) return result;
  const std::string_view rest = setting.substr(step.size());
  if (!rest.empty() && !(rest.front() == ':' && file.filename().native().find(rest.substr(1)) != std::string::npos)) {
    return result;
  }
  errno = EIO;
  return -1;
}

mode_t currentUmask() {
  // Read where the kernel shows it; setting it to read it back would change
  // it for a moment under every other thread.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned int mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// What a new file made in place would get: 0666 less the umask.
mode_t newFileMode() { return static_cast<mode_t>(0666 & ~currentUmask()); }

// Whether this run has yet to sweep the folder for leftovers, marking it
// swept: a run of many outputs in one folder lists it once, not once per
// output. The set lives as long as the process, one entry per folder. A
// folder is known by its device and inode and, where the file system keeps
// one, its birth time: a folder made in the place of one deleted since,
// under the inode number the system gave back, is swept too. (Its change
// time moves with each entry made in it, so it can't tell them apart.)
bool firstInFolder(int folderFd) {
  struct statx status {};
  if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0) return true;
  const bool born = (status.stx_mask & STATX_BTIME) != 0;
  using Folder = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::int64_t, std::uint32_t>;
  static std::mutex mutex;
  static std::set<Folder> swept;
  const std::lock_guard lock(mutex);
  return swept
      .emplace(status.stx_dev_major, status.stx_dev_minor, status.stx_ino, born ? status.stx_btime.tv_sec : 0,
               born ? status.stx_btime.tv_nsec : 0U)
      .second;
}

[[noreturn]] void failChanged(const std::filesystem::path& target) {
  throw IoError("Output " + shown(target.native()) + " changed while it was opened: not written");
}

// Opens the device or FIFO at the output for writing, checking that it is
// still the entry that was examined: another file or a link put in its
// place would be written into, and a link followed with no check of whose
// it is.
int openStream(const OutputPlace& place, const std::filesystem::path& target) {
  stopBeforeOpen();
  int fd = -1;
  do {
    fd = ::open(place.file.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) failChanged(target);
  if (fd < 0) failWrite(target, errno);
  struct stat status {};
  // A freed inode number goes straight to the next new file on some file
  // systems: a regular file made in the FIFO's place may carry its number.
  if (::fstat(fd, &status) != 0 || (status.st_mode & S_IFMT) != (place.existing.st_mode & S_IFMT) ||
      status.st_dev != place.existing.st_dev || status.st_ino != place.existing.st_ino) {
    ::close(fd);
    failChanged(target);
  }
  return fd;
}

}  // namespace

int makeFolders(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  const mode_t masked = static_cast<mode_t>(0777 & ~currentUmask());
  const mode_t mode = masked | S_IWUSR | S_IXUSR;
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    if (part.empty() || part == "." || part == "..") continue;
    if (::mkdir(made.c_str(), 0777) != 0) {
      if (errno != EEXIST) return errno;
      continue;
    }
    // Only the folder just made, never through a link put in its place.
    if (mode != masked && ::fchmodat(AT_FDCWD, made.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  }
  if (::stat(folder.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

std::filesystem::path outputTarget(const std::filesystem::path& output) {
  const FollowedName followed = followName(output);
  // A descriptor, or a name whose links can't be followed, is compared as
  // it is named; locateOutput refuses the latter.
  const bool led = followed.end == FollowedName::End::Entry || followed.end == FollowedName::End::Nothing;
  return led ? leadPath(followed.file) : normalPath(output);
}

ReplacingFile::ReplacingFile(std::filesystem::path target, OutputAccess access, OutputFolder folderRule)
    : ReplacingFile(locateOutput(target, access), target, folderRule) {}

ReplacingFile::ReplacingFile(OutputPlace place, std::filesystem::path target, OutputFolder folderRule)
    : target_(std::move(target)), place_(std::move(place)) {
  if (place_.kind == OutputPlace::Kind::Descriptor) {
    direct_ = ::fcntl(place_.descriptor, F_DUPFD_CLOEXEC, 0);
    if (direct_ < 0) failWrite(target_, errno);
    return;
  }
  if (place_.kind == OutputPlace::Kind::Stream) {
    direct_ = openStream(place_, target_);
    return;
  }
  const std::filesystem::path folder = folderOf(place_.file);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    if (folderRule == OutputFolder::Existing) failWrite(target_, ENOENT);
    // Only a plain name gets its folder made: a link's target folder exists (locateOutput).
    if (makeFolders(folder) != 0) throw IoError("Could not create output directory: " + shown(folder.native()));
    madeFolder_ = true;
  }
  // The folder is opened once: the temporary is made, renamed and synced
  // there, whatever is renamed over the folder's path meanwhile. Making,
  // renaming and removing in it take only its write and search bits; a
  // folder its user may not read (0300, or one made under a umask of 0477)
  // is held by a descriptor that only names it, and can be neither listed
  // nor synced itself.
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0 && errno == EACCES) {
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    folderReadable_ = false;
  }
  if (folder_ < 0) throw IoError("Could not create " + shown(target_.native()) + " (" + std::generic_category().message(errno) + ")");
  // A folder that can't be listed has no leftovers this run can find.
  if (folderReadable_ && firstInFolder(folder_)) removeLeftoversIn(folder);
  const std::string prefix = "." + place_.file.filename().string() + ".";
  // Private until commit() gives it its final mode: no one else can open
  // it, nor hold its lock.
  temporary_ = LockedTemporary::create(LockedTemporary::Kind::File, folder, prefix, LockedTemporary::kSuffix, target_.string(), 0600,
                                       folder_);
}

ReplacingFile::~ReplacingFile() {
  if (direct_ >= 0) ::close(direct_);
  if (!committed_ && !temporary_.path().empty()) ::unlinkat(folder_, temporary_.path().filename().c_str(), 0);
  if (folder_ >= 0) ::close(folder_);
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

void ReplacingFile::setMode() const {
  const int fd = temporary_.descriptor();
  mode_t mode = newFileMode();
  if (replaces()) {
    const struct stat& old = place_.existing;
    // No output of this tool is a program: new content never runs with the
    // old file's rights, as an in-place write would have the kernel drop
    // them too. Only root may give a file away; anyone may set a group they
    // belong to; neither failing is an error.
    mode = old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (old.st_uid != ::geteuid()) (void)::fchown(fd, old.st_uid, static_cast<gid_t>(-1));
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (injected("mode", place_.file, ::fchmod(fd, mode)) != 0) failWrite(target_, errno);
}

void ReplacingFile::commit() {
  if (direct()) {
    committed_ = true;
    return;
  }
  setMode();
  const std::string temporary = temporary_.path().filename().string();
  const std::string final = place_.file.filename().string();
  if (::renameat(folder_, temporary.c_str(), folder_, final.c_str()) != 0) failWrite(target_, errno);
  committed_ = true;
  // The rename itself survives a crash only once the folder is on storage;
  // a file system with no such sync says so, which is no failure. A folder
  // that can't be read can't be opened for its own sync: its file system is
  // synced whole, through the new file's descriptor.
  const int synced = folderReadable_ ? ::fsync(folder_) : ::syncfs(temporary_.descriptor());
  const int syncError = errno;
  temporary_.unlock();
  errno = syncError;
  if (injected("folder-sync", place_.file, synced) != 0 && errno != EINVAL && errno != EROFS) {
    failWrite(target_, errno);
  }
}

}  // namespace vaxo::util
