/*
 * Remembers a regular file's length and modification time and later checks the same descriptor
 * against them, so that a reader can tell when the file changed underneath it. A second part,
 * switched on by an environment variable, suspends the process at a chosen read offset. Both
 * stopAtRead and stopAtReadOf depend on requestedStop and do nothing when it holds no value.
 */
#include "core/io/binary/raw/opened_length.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <optional>
#include <string>
#include <utility>

#include "util/environment.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::binary::raw {

OpenedLength OpenedLength::of(int fd, std::filesystem::path path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  OpenedLength opened(std::move(path), static_cast<std::int64_t>(status.st_size));
  opened.modifiedSeconds_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  opened.modifiedNanoseconds_ = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return opened;
}

void OpenedLength::require(int fd) const {
  if (length_ < 0) return;
  struct stat status {};
  // When the status cannot be read there is nothing to compare, and the check passes.
  if (::fstat(fd, &status) != 0) return;
  const auto size = static_cast<std::int64_t>(status.st_size);
  if (size < length_) fail();
  // For a file opened at 100 bytes, 90 now fails as shorter, 100 with another modification time
  // fails as changed, and 120 is accepted.
  const bool modified = modifiedNanoseconds_ >= 0 && (static_cast<std::int64_t>(status.st_mtim.tv_sec) != modifiedSeconds_ ||
                                                      static_cast<std::int64_t>(status.st_mtim.tv_nsec) != modifiedNanoseconds_);
  if (size == length_ && modified) failChanged(path_);
}

void OpenedLength::fail() const {
  throw util::IoError(util::shown(path_.native()) + " became shorter while it was read");
}

void failChanged(const std::filesystem::path& path) {
  throw util::IoError(util::shown(path.native()) + " changed while it was read");
}

namespace {

// The offset the seam asks for, read once; none when unset or not a number.
const std::optional<std::int64_t>& requestedStop() noexcept {
  static const std::optional<std::int64_t> requested = []() -> std::optional<std::int64_t> {
    const std::string text = util::environment::getQuietly("VAXO_TEST_STOP_AT_READ").value_or("");
    std::int64_t at = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), at);
    // The whole text must be the number: "12x" parses as 12 but leaves end before the x, so it
    // counts as unset.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return at;
  }();
  return requested;
}

// The offset of the latest read asked about, of whichever reader.
std::atomic<std::int64_t> previousRead{-1};

}  // namespace

void stopAtRead(std::int64_t offset) noexcept {
  const std::optional<std::int64_t>& requested = requestedStop();
  if (!requested) return;
  // Swapped in one atomic step, so that concurrent readers each get a distinct predecessor. With a
  // requested stop of 100, reads at 0, 64, 128 and 192 stop once, at 128; a following read at 110
  // lies behind 192 and stops again.
  const std::int64_t before = previousRead.exchange(offset);
  // A read behind the one before starts a new pass, which stops again,
  // offset 0 included.
  if (offset >= *requested && (before < *requested || offset < before)) ::raise(SIGSTOP);
}

void stopAtReadOf(int fd) noexcept {
  if (!requestedStop()) return;
  // Moving by 0 from the current position only queries it; a pipe gives -1 and is passed over.
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  if (offset >= 0) stopAtRead(static_cast<std::int64_t>(offset));
}

}  // namespace vaxo::core::io::binary::raw
