#include "core/util/atomic_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "core/util/output_place.hpp"
#include "core/util/replacing_file.hpp"

namespace vaxo::core::util {

void writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  writeFileAtomically(locateOutput(target), target, content);
}

void writeFileAtomically(OutputPlace place, const std::filesystem::path& target, std::string_view content) {
  writeFileAtomically(std::move(place), target,
                      [content](const std::function<void(std::string_view)>& write) { write(content); });
}

void writeFileAtomically(OutputPlace place, const std::filesystem::path& target,
                         const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
  // The target's folder must be there already; no folder is made for it.
  ReplacingFile file(std::move(place), target, OutputFolder::Existing);
  const int fd = file.takeDescriptor();
  const auto writeAll = [&](std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        failWrite(target, errno);
      }
      done += static_cast<std::size_t>(n);
    }
  };
  constexpr std::size_t kGathered = 64 * 1024;
  try {
    std::string pending;
    produce([&](std::string_view bytes) {
      if (pending.size() + bytes.size() <= kGathered) {
        pending.append(bytes);
        return;
      }
      writeAll(pending);
      pending.clear();
      if (bytes.size() < kGathered) {
        pending.append(bytes);
      } else {
        writeAll(bytes);
      }
    });
    writeAll(pending);
    // Devices and pipes have nothing to synchronise.
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) failWrite(target, errno);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0 && errno != EINTR) failWrite(target, errno);
  file.commit();
}

}  // namespace vaxo::core::util
