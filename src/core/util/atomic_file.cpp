#include "core/util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/util/errors.hpp"

namespace vaxo::core::util {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
  throw IoError(path.string() + " (" + std::strerror(error) + ")");
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  std::string temp = target.string() + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) fail(target, errno);
  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    fail(target, error);
  };
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, 0644) != 0 || ::fdatasync(fd) != 0) abandon(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(target, error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(target, error);
  }
}

}  // namespace vaxo::core::util
