/*
 * Wraps the POSIX file calls so that a failure becomes an exception with the system's reason. The
 * functions keep no state and borrow the descriptor they are given, except that open hands out a
 * new one and close ends one. Failures other than those of open go through throwLastError, which
 * depends on errno still being that of the failed call.
 */
#include "core/io/binary/raw/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/io/binary/raw/channel_errors.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::binary::raw::file_io {

void throwLastError(std::string_view operation, std::string_view name) {
  // Read first, before the formatting below can make a call that changes errno.
  const std::string reason = std::system_category().message(errno);
  if (name.empty()) throw util::IoError(fmt::format("{} failed ({})", operation, reason));
  throw util::IoError(fmt::format("{} failed ({}): {}", operation, reason, util::shown(name)));
}

int open(const std::filesystem::path& file, int flags) {
  for (;;) {
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Linux opens a directory read-only; it is no file to read either.
      struct stat status {};
      if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        // Set after the close, which may overwrite errno; the throw below the loop builds its
        // reason from it.
        errno = EISDIR;
        break;
      }
      return fd;
    }
    if (errno != EINTR) break;
  }
  throw FileNotFoundError(fmt::format("{} ({})", util::shown(file.native()), std::system_category().message(errno)));
}

// May return fewer bytes than asked for before the end of the file, so a caller that needs an
// exact count must loop.
std::size_t readSome(int fd, std::byte* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throwLastError("Read");
  }
}

void writeAll(int fd, const std::byte* bytes, std::size_t size, std::string_view name) {
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throwLastError("Write", name);
    }
    // A write may take only part: if 4096 of 32768 bytes went out, the next round offers the
    // remaining 28672 from where it stopped.
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

void forceData(int fd, std::string_view name) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    // Devices and pipes have nothing to synchronise.
    if (errno == EINVAL || errno == EROFS) return;
    throwLastError("Force", name);
  }
}

void close(int fd, std::string_view name) {
  // Linux releases the descriptor even when close reports an error, so it
  // is never retried.
  if (::close(fd) != 0 && errno != EINTR) throwLastError("Close", name);
}

// Returns the resulting offset from the start of the file, so an offset of 0 with SEEK_CUR just
// reports the position.
std::int64_t seek(int fd, std::int64_t offset, int whence) {
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
  if (at < 0) throwLastError("Seek");
  return static_cast<std::int64_t>(at);
}

std::int64_t size(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) throwLastError("Stat");
  return static_cast<std::int64_t>(status.st_size);
}

}  // namespace vaxo::core::io::binary::raw::file_io
