#include "core/util/interrupt_cleanup.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

#include "core/util/environment.hpp"

namespace vaxo::core::util {

namespace {

// Every signal that ends a process by default without a fault behind it:
// a request to end, a lost terminal, a closed pipe, a spent time or file
// limit. Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS)
// are left to their default.
constexpr int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr std::size_t kSignalCount = std::size(kSignals);
constexpr std::size_t kAffixSize = 16;

struct Slot {
  // Read by the handler: it acts on a slot only while active is set.
  std::atomic<bool> active{false};
  const std::atomic<std::int32_t>* files = nullptr;  // null for a file
  char path[PATH_MAX]{};
  char prefix[kAffixSize]{};
  char suffix[kAffixSize]{};
};

// Constant-initialised: zeros that the loader maps, touched only by a run
// that registers something.
constinit Slot slots[InterruptCleanup::kSlots];
std::mutex tableMutex;
int liveSlots = 0;
bool ours[kSignalCount]{};  // the handler holds this signal, over its default action

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free);

bool copyText(char* target, std::size_t capacity, std::string_view text) noexcept {
  if (text.size() + 1 > capacity || text.find('\0') != std::string_view::npos) return false;
  std::memcpy(target, text.data(), text.size());
  target[text.size()] = '\0';
  return true;
}

// Only async-signal-safe calls from here to the end of onEndSignal.
std::size_t append(char* target, std::size_t at, const char* text) noexcept {
  const std::size_t n = std::strlen(text);
  std::memcpy(target + at, text, n);
  return at + n;
}

void removeNumberedFiles(const Slot& slot) noexcept {
  const std::int32_t files = slot.files->load();
  char path[PATH_MAX + 2 * kAffixSize + 16];
  for (std::int32_t k = 0; k < files; ++k) {
    std::size_t n = append(path, 0, slot.path);
    path[n++] = '/';
    n = append(path, n, slot.prefix);
    char digits[12];
    int d = 0;
    std::int32_t rest = k;
    do {
      digits[d++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest > 0);
    while (d > 0) path[n++] = digits[--d];
    n = append(path, n, slot.suffix);
    path[n] = '\0';
    ::unlink(path);
  }
  ::rmdir(slot.path);
}

extern "C" void onEndSignal(int signal) {
  for (const Slot& slot : slots) {
    if (!slot.active.load()) continue;
    if (slot.files == nullptr) {
      ::unlink(slot.path);
    } else {
      removeNumberedFiles(slot);
    }
  }
  // Installed only over the default action: it ends the process once this
  // handler returns and the signal, blocked while it runs, is delivered.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

void installHandlers() {
  struct sigaction action {};
  action.sa_handler = &onEndSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
    const bool byDefault = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    ours[i] = byDefault && ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

void restoreHandlers() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (ours[i]) ::sigaction(kSignals[i], &fallback, nullptr);
    ours[i] = false;
  }
}

int take(std::string_view path, const std::atomic<std::int32_t>* files, std::string_view prefix,
         std::string_view suffix) noexcept {
  const std::lock_guard lock(tableMutex);
  for (int i = 0; i < InterruptCleanup::kSlots; ++i) {
    Slot& slot = slots[i];
    if (slot.active.load()) continue;
    if (!copyText(slot.path, sizeof slot.path, path) || !copyText(slot.prefix, sizeof slot.prefix, prefix) ||
        !copyText(slot.suffix, sizeof slot.suffix, suffix)) {
      return -1;
    }
    slot.files = files;
    if (liveSlots++ == 0) installHandlers();
    slot.active.store(true);
    return i;
  }
  return -1;
}

std::string absoluteText(const std::filesystem::path& path) noexcept {
  try {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::string() : absolute.string();
  } catch (...) {
    return {};
  }
}

// A test seam: with VAXO_TEST_STOP_AT_TEMPORARY set, the process stops
// itself (SIGSTOP) each time a temporary is registered, so that a test can
// send it a signal while the unfinished file certainly exists.
void stopForTest() noexcept {
  static const bool requested = [] {
    try {
      return environment::get("VAXO_TEST_STOP_AT_TEMPORARY").has_value();
    } catch (...) {
      return false;
    }
  }();
  if (requested) ::raise(SIGSTOP);
}

int afterRegistration(int slot) noexcept {
  if (slot >= 0) stopForTest();
  return slot;
}

}  // namespace

InterruptCleanup::Deferral::Deferral() noexcept {
  sigset_t ends;
  sigemptyset(&ends);
  for (const int s : kSignals) sigaddset(&ends, s);
  ::pthread_sigmask(SIG_BLOCK, &ends, &previous_);
}

InterruptCleanup::Deferral::~Deferral() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

InterruptCleanup InterruptCleanup::file(const std::filesystem::path& path) noexcept {
  const std::string text = absoluteText(path);
  if (text.empty()) return {};
  return InterruptCleanup(afterRegistration(take(text, nullptr, "", "")));
}

InterruptCleanup InterruptCleanup::folder(const std::filesystem::path& path, const std::atomic<std::int32_t>& files,
                                          std::string_view prefix, std::string_view suffix) noexcept {
  const std::string text = absoluteText(path);
  if (text.empty()) return {};
  return InterruptCleanup(afterRegistration(take(text, &files, prefix, suffix)));
}

InterruptCleanup::InterruptCleanup(InterruptCleanup&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

InterruptCleanup& InterruptCleanup::operator=(InterruptCleanup&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void InterruptCleanup::release() noexcept {
  if (slot_ < 0) return;
  const std::lock_guard lock(tableMutex);
  slots[slot_].active.store(false);
  slot_ = -1;
  if (--liveSlots == 0) restoreHandlers();
}

}  // namespace vaxo::core::util
