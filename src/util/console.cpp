#include "util/console.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace vaxo::util::console {
namespace {

// The errno of the first failed write to standard output; 0 while none failed.
std::atomic<int> outError{0};
// Set once standard output is closed: later texts go nowhere.
std::atomic<bool> outFinished{false};
// Set once standard output carries an output file's data.
std::atomic<bool> outIsData{false};

bool writeWhole(std::FILE* stream, std::string_view text) {
  // One locked stdio call per text keeps a line in one piece.
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

void remember(int error) {
  int none = 0;
  outError.compare_exchange_strong(none, error != 0 ? error : EIO);
}

}  // namespace

void writeOut(std::string_view text) {
  if (outIsData.load(std::memory_order_relaxed)) {
    writeErr(text);
    return;
  }
  if (outFinished.load()) return;
  if (!writeWhole(stdout, text)) remember(errno);
}

void writeErr(std::string_view text) { (void)writeWhole(stderr, text); }

void reserveStandardOutputForData() noexcept { outIsData.store(true, std::memory_order_relaxed); }

bool outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int finishStandardOutput(int exitCode) {
  if (outFinished.exchange(true)) return exitCode;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) remember(errno);
  // Closing the descriptor itself reports what a file system only notices
  // then; a standard output that was never open has nothing to lose.
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) remember(errno);
  const int error = outError.load();
  if (error == 0) return exitCode;
  writeErr(std::string("Failed to write to standard output (") + std::strerror(error) + ")\n");
  return exitCode == 0 ? 1 : exitCode;
}

}  // namespace vaxo::util::console
