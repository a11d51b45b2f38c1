#include "gui/tools/exit_hook.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/util/console.hpp"
#include "core/util/errors.hpp"

namespace vaxo::gui::tools {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// Shared with the signal handler: only lock-free atomics and plain system calls.
std::atomic<int> signalFd{-1};
std::atomic<bool> fired{false};
std::atomic<bool> hookInstalled{false};
struct sigaction previous[2];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void onEndRequest(int signal) {
  const int savedErrno = errno;
  if (fired.exchange(true)) {
    // The task already ran: the process is asked once more, so end it now.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
  } else {
    const int fd = signalFd.load();
    const char byte = 1;
    if (fd >= 0) (void)!write(fd, &byte, 1);
  }
  errno = savedErrno;
}

[[noreturn]] void fail(const char* what) {
  throw core::util::IoError(std::string(what) + " (" + std::strerror(errno) + ")");
}

}  // namespace

ExitHook::ExitHook(std::function<void()> task) : task_(std::move(task)) {
  if (hookInstalled.exchange(true)) throw core::util::IllegalStateError("An exit hook is already installed");
  int fds[2];
  int wake[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    hookInstalled = false;
    fail("Failed to create the exit hook's pipe");
  }
  if (pipe2(wake, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    hookInstalled = false;
    fail("Failed to create the exit hook's pipe");
  }
  readFd_ = fds[0];
  wakeReadFd_ = wake[0];
  wakeWriteFd_ = wake[1];
  fired = false;
  signalFd = fds[1];

  struct sigaction action {};
  action.sa_handler = &onEndRequest;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &previous[i]);

  thread_ = std::thread([this] { watch(); });
}

ExitHook::~ExitHook() {
  const char byte = 0;
  (void)!write(wakeWriteFd_, &byte, 1);
  thread_.join();
  for (std::size_t i = 0; i < 2; ++i) sigaction(kSignals[i], &previous[i], nullptr);
  const int fd = signalFd.exchange(-1);
  if (fd >= 0) ::close(fd);
  ::close(readFd_);
  ::close(wakeReadFd_);
  ::close(wakeWriteFd_);
  hookInstalled = false;
}

bool ExitHook::triggered() const { return fired.load(); }

void ExitHook::watch() {
  pollfd fds[2] = {{readFd_, POLLIN, 0}, {wakeReadFd_, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      try {
        task_();
      } catch (const std::exception& e) {
        core::util::console::writeErr(std::string(e.what()) + "\n");
      }
      return;
    }
    if (fds[1].revents != 0) return;
  }
}

}  // namespace vaxo::gui::tools
