/*
 * Keeps a fixed table of slots that exports claim and a signal handler walks. A constructor takes
 * the first inactive slot, the setters copy absolute paths into it, and the destructor gives it
 * back. The handlers go in with the first registration and out with the last, both under
 * installMutex. Within a slot, atomic flags tell the handler which paths are complete.
 */
#include "core/io/mat/export_cleanup.hpp"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace vaxo::core::io::mat {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

struct Slot {
  std::atomic<bool> active{false};
  std::atomic<bool> hasFolder{false};
  std::atomic<bool> hasOutput{false};
  const std::atomic<std::int32_t>* files = nullptr;
  char folder[PATH_MAX]{};
  char output[PATH_MAX]{};
};

// Constant-initialised: zeros the loader maps, no constructor touching the
// slots' pages at every start.
constinit Slot slots[ExportCleanup::kSlots];
std::mutex installMutex;
int installed = 0;
struct sigaction previous[2];

bool copyPath(char* target, const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() + 1 > PATH_MAX) return false;
  std::memcpy(target, text.c_str(), text.size() + 1);
  return true;
}

// Only async-signal-safe calls from here on.
void removeNumberedFile(const char* folder, std::int32_t k) {
  // Room for the longest folder a slot can hold, a slash, ten digits and ".tmp" with its
  // terminator: PATH_MAX - 1 + 1 + 10 + 5 bytes.
  char path[PATH_MAX + 16];
  std::size_t n = std::strlen(folder);
  std::memcpy(path, folder, n);
  path[n++] = '/';
  char digits[12];
  int d = 0;
  // Digits come out lowest first, so 120 is held as 0, 2, 1 and copied back in reverse; the do
  // loop gives file 0 its one digit.
  do {
    digits[d++] = static_cast<char>('0' + k % 10);
    k /= 10;
  } while (k > 0);
  while (d > 0) path[n++] = digits[--d];
  std::memcpy(path + n, ".tmp", 5);
  ::unlink(path);
}

void onSignal(int signal) {
  for (Slot& slot : slots) {
    if (!slot.active.load()) continue;
    if (slot.hasFolder.load()) {
      const std::int32_t files = slot.files->load();
      for (std::int32_t k = 0; k < files; ++k) removeNumberedFile(slot.folder, k);
      ::rmdir(slot.folder);
    }
    if (slot.hasOutput.load()) ::unlink(slot.output);
  }
  // The earlier action must be back before the raise: the signal is blocked while this handler
  // runs, so the raised one stays pending until the return and then meets the restored action.
  for (std::size_t i = 0; i < 2; ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
  }
  ::raise(signal);
}

}  // namespace

ExportCleanup::ExportCleanup(const std::atomic<std::int32_t>& files) {
  std::lock_guard lock(installMutex);
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots[i];
    if (slot.active.load()) continue;
    slot.files = &files;
    slot.hasFolder.store(false);
    slot.hasOutput.store(false);
    // Set last, because the handler reads files and both flags once it finds a slot active.
    slot.active.store(true);
    slot_ = i;
    break;
  }
  if (slot_ < 0) return;
  if (installed++ == 0) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (std::size_t i = 0; i < 2; ++i) ::sigaction(kSignals[i], &action, &previous[i]);
  }
}

ExportCleanup::~ExportCleanup() {
  if (slot_ < 0) return;
  std::lock_guard lock(installMutex);
  slots[slot_].active.store(false);
  if (--installed == 0) {
    for (std::size_t i = 0; i < 2; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  }
}

void ExportCleanup::setFolder(const std::filesystem::path& folder) noexcept {
  if (slot_ < 0) return;
  Slot& slot = slots[slot_];
  // Cleared during the copy, so a handler that starts meanwhile skips the folder.
  slot.hasFolder.store(false);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (!error && copyPath(slot.folder, absolute)) slot.hasFolder.store(true);
}

void ExportCleanup::setPartialOutput(const std::filesystem::path& path) noexcept {
  if (slot_ < 0) return;
  Slot& slot = slots[slot_];
  slot.hasOutput.store(false);
  if (copyPath(slot.output, std::filesystem::absolute(path))) slot.hasOutput.store(true);
}

}  // namespace vaxo::core::io::mat
