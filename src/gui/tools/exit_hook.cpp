#include "gui/tools/exit_hook.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr std::size_t kSignalCount = std::size(kSignals);

// Shared with the signal handler: only lock-free atomics and plain system calls.
std::atomic<int> signalPipe{-1};
std::atomic<bool> fired{false};
std::atomic<bool> hookInstalled{false};
struct sigaction previous[kSignalCount];
// A signal ignored when the hook came is left ignored: a script's background
// job or a nohup run goes on when the terminal's signals arrive.
bool ignored[kSignalCount]{};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kSignals) sigaddset(&set, s);
  return set;
}

void setDefaultAction(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
}

// Reached only in threads that have the end signals unblocked.
extern "C" void onEndRequest(int signal) {
  const int savedErrno = errno;
  if (fired.exchange(true)) {
    // The task already ran: the process is asked once more, so end it now.
    setDefaultAction(signal);
    raise(signal);
  } else {
    const int fd = signalPipe.load();
    const char byte = 1;
    if (fd >= 0) (void)!write(fd, &byte, 1);
  }
  errno = savedErrno;
}

[[noreturn]] void fail(const char* what) {
  throw vaxo::util::IoError(std::string(what) + " (" + std::strerror(errno) + ")");
}

void closeAll(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

void ExitHook::blockEndSignals() {
  const sigset_t set = endSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ExitHook::BlockedEndSignals::BlockedEndSignals() {
  const sigset_t set = endSignals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

ExitHook::BlockedEndSignals::~BlockedEndSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

ExitHook::ExitHook(std::function<void()> task) : task_(std::move(task)) {
  if (hookInstalled.exchange(true)) throw vaxo::util::IllegalStateError("An exit hook is already installed");
  sigset_t handled;
  sigemptyset(&handled);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    ignored[i] = sigaction(kSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
                 current.sa_handler == SIG_IGN;
    if (!ignored[i]) sigaddset(&handled, kSignals[i]);
  }
  int fds[2] = {-1, -1};
  int wake[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
    const int error = errno;
    closeAll({fds[0], fds[1], wake[0], wake[1]});
    hookInstalled = false;
    errno = error;
    fail("Failed to create the exit hook's pipe");
  }
  const int signalFd = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd < 0) {
    const int error = errno;
    closeAll({fds[0], fds[1], wake[0], wake[1]});
    hookInstalled = false;
    errno = error;
    fail("Failed to create the exit hook's signal descriptor");
  }
  readFd_ = fds[0];
  signalFd_ = signalFd;
  wakeReadFd_ = wake[0];
  wakeWriteFd_ = wake[1];
  fired = false;
  signalPipe = fds[1];

  struct sigaction action {};
  action.sa_handler = &onEndRequest;
  action.sa_mask = endSignals();
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (!ignored[i]) sigaction(kSignals[i], &action, &previous[i]);
  }

  thread_ = std::thread([this] { watch(); });
}

ExitHook::~ExitHook() {
  const char byte = 0;
  (void)!write(wakeWriteFd_, &byte, 1);
  thread_.join();
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (!ignored[i]) sigaction(kSignals[i], &previous[i], nullptr);
  }
  closeAll({signalPipe.exchange(-1), readFd_, signalFd_, wakeReadFd_, wakeWriteFd_});
  hookInstalled = false;
}

bool ExitHook::triggered() const { return fired.load(); }

void ExitHook::watch() {
  pollfd fds[3] = {{readFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}, {wakeReadFd_, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, 3, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[2].revents != 0) return;
    bool requested = false;
    char byte = 0;
    if ((fds[0].revents & POLLIN) != 0 && read(readFd_, &byte, 1) == 1) requested = true;
    signalfd_siginfo info{};
    if ((fds[1].revents & POLLIN) != 0 && read(signalFd_, &info, sizeof info) == sizeof info) requested = true;
    if (requested) break;
  }
  fired = true;
  // From here on a further request takes the default action, also while
  // the task below hangs; where the signals are blocked it comes to this
  // thread.
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (!ignored[i]) setDefaultAction(kSignals[i]);
  }
  const sigset_t set = endSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  try {
    task_();
  } catch (const std::exception& e) {
    vaxo::util::console::writeErr(vaxo::util::shown(e.what()) + "\n");
  }
  // Only the destructor's wake-up is left to wait for.
  pollfd wake{wakeReadFd_, POLLIN, 0};
  while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace vaxo::gui::tools
