#include "util/atomic_file.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include "util/environment.hpp"
#include "util/output_place.hpp"
#include "util/replacing_file.hpp"

namespace vaxo::util {

namespace {

// A test seam: with VAXO_TEST_STOP_IN_WRITE set, the process stops itself
// (SIGSTOP) once, just after its first bytes went into an output and before
// the rest, so that a signal sent to it then lands inside the write, the
// temporary open and not yet renamed, however fast the writer is.
void stopInWrite() noexcept {
  static const bool requested = !environment::getQuietly("VAXO_TEST_STOP_IN_WRITE").value_or("").empty();
  static std::atomic<bool> stopped{false};
  if (requested && !stopped.exchange(true)) ::raise(SIGSTOP);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  writeFileAtomically(locateOutput(target), target, content);
}

void writeFileAtomically(OutputPlace place, const std::filesystem::path& target, std::string_view content,
                         OutputFolder folder) {
  writeFileAtomically(
      std::move(place), target, [content](const std::function<void(std::string_view)>& write) { write(content); },
      folder);
}

void writeFileAtomically(OutputPlace place, const std::filesystem::path& target,
                         const std::function<void(const std::function<void(std::string_view)>&)>& produce,
                         OutputFolder folder) {
  ReplacingFile file(std::move(place), target, folder);
  const int fd = file.takeDescriptor();
  const auto writeAll = [&](std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        failWrite(target, errno);
      }
      done += static_cast<std::size_t>(n);
      stopInWrite();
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

}  // namespace vaxo::util
