#include "util/interrupt_cleanup.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <utility>

#include "util/environment.hpp"

namespace vaxo::util {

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
int liveSlots = 0;  // registrations and Deferrals alive: the handlers are installed while there are any
bool ours[kSignalCount]{};  // the handler holds this signal, over its default action
// Deferrals alive in any thread: entries being made and not yet registered.
// An end signal taken by another thread waits for them in its handler, so
// that what they make is registered, then removed, before the process ends.
std::atomic<int> making{0};
// Set by the first handler that runs: the process is ending, so no Deferral
// begins another entry.
std::atomic<bool> ending{false};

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

void pauseBriefly() noexcept {
  const timespec pause{0, 1'000'000};
  ::nanosleep(&pause, nullptr);
}

// The Deferrals this thread is within.
thread_local int deferralDepth = 0;

// Lets the ending handler go on, this thread's Deferrals done with, and
// waits for the end it brings.
[[noreturn]] void awaitEnd() noexcept {
  making.fetch_sub(std::exchange(deferralDepth, 0));
  for (;;) pauseBriefly();
}

extern "C" void onEndSignal(int signal) {
  ending.store(true);
  // A Deferral holds the end signals in its own thread, so it is another
  // thread that runs this; the entry it makes is registered very soon.
  while (making.load() > 0) pauseBriefly();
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
    // A handler installed since, over ours, is its installer's to keep.
    struct sigaction current {};
    const bool stillOurs = ::sigaction(kSignals[i], nullptr, &current) == 0 &&
                           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == &onEndSignal;
    if (ours[i] && stillOurs) ::sigaction(kSignals[i], &fallback, nullptr);
    ours[i] = false;
  }
}

sigset_t endSignals() noexcept {
  sigset_t ends;
  sigemptyset(&ends);
  for (const int s : kSignals) sigaddset(&ends, s);
  return ends;
}

// The table's lock, taken with the end signals held in this thread: a
// handler that waits for a Deferral must never run in a thread that holds
// the lock the Deferral's registration needs.
class TableLock {
 public:
  TableLock() noexcept {
    const sigset_t ends = endSignals();
    ::pthread_sigmask(SIG_BLOCK, &ends, &previous_);
    tableMutex.lock();
  }
  ~TableLock() {
    tableMutex.unlock();
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  sigset_t previous_;
};

int take(std::string_view path, const std::atomic<std::int32_t>* files, std::string_view prefix,
         std::string_view suffix) noexcept {
  const TableLock lock;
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
  static const bool requested = environment::getQuietly("VAXO_TEST_STOP_AT_TEMPORARY").has_value();
  if (requested) ::raise(SIGSTOP);
}

int afterRegistration(int slot) noexcept {
  if (slot >= 0) stopForTest();
  return slot;
}

}  // namespace

InterruptCleanup::Deferral::Deferral() noexcept {
  const sigset_t ends = endSignals();
  ::pthread_sigmask(SIG_BLOCK, &ends, &previous_);
  {
    // The handler is in place before the entry is made: an end request that
    // comes meanwhile must wait for it, not end the process by default.
    const TableLock lock;
    if (liveSlots++ == 0) installHandlers();
  }
  making.fetch_add(1);
  ++deferralDepth;
  // The process is ending in another thread's handler, which has swept the
  // table or is about to: nothing is begun that it would miss.
  if (ending.load()) awaitEnd();
}

InterruptCleanup::Deferral::~Deferral() {
  --deferralDepth;
  making.fetch_sub(1);
  // The entry is registered, and the handler that waited for it removes it
  // and ends the process: nothing more is done, no output put in place.
  if (ending.load()) awaitEnd();
  {
    const TableLock lock;
    if (--liveSlots == 0) restoreHandlers();
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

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
  const TableLock lock;
  slots[slot_].active.store(false);
  slot_ = -1;
  if (--liveSlots == 0) restoreHandlers();
}

}  // namespace vaxo::util
