#include "core/util/atomic_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/util/output_place.hpp"
#include "core/util/replacing_file.hpp"

namespace vaxo::core::util {

void writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  writeFileAtomically(locateOutput(target), target, content);
}

void writeFileAtomically(OutputPlace place, const std::filesystem::path& target, std::string_view content) {
  // The target's folder must be there already; no folder is made for it.
  ReplacingFile file(std::move(place), target, OutputFolder::Existing);
  const int fd = file.takeDescriptor();
  auto fail = [&](int error) {
    ::close(fd);
    failWrite(target, error);
  };
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Devices and pipes have nothing to synchronise.
  if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
  if (::close(fd) != 0 && errno != EINTR) failWrite(target, errno);
  file.commit();
}

}  // namespace vaxo::core::util
