#include "core/util/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/util/errors.hpp"
#include "core/util/replacing_file.hpp"

namespace vaxo::core::util {

void writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  // The target's folder must be there already; no folder is made for it.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) {
    throw IoError("Could not write " + target.string() + " (" + std::strerror(ENOENT) + ")");
  }
  ReplacingFile file(target);
  const int fd = ::open(file.temporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    throw IoError("Could not write " + target.string() + " (" + std::strerror(error) + ")");
  };
  if (fd < 0) fail(errno);
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    throw IoError("Could not write " + target.string() + " (" + std::strerror(error) + ")");
  }
  file.commit();
}

}  // namespace vaxo::core::util
