#pragma once
// A program run as a child process that the test talks to while it runs:
// its standard output and error are collected on a thread of their own, the
// test waits for a text to appear, sends signals and waits for the end.
// The destructor kills a child that is still running. Test support only.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "subprocess.hpp"

namespace vaxo::testing {

class ChildProcess {
 public:
  // Started as spawnWithPipes starts it; its exceptions pass through.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    const SpawnedProcess child = spawnWithPipes(argv, extraEnv);
    pid_ = child.pid;
    reader_ = std::thread([this, o = child.out, e = child.err] { collect(o, e); });
  }

  ~ChildProcess() {
    if (!exitCode_ && !waited_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether the text appeared on standard output within the time.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return out_.find(text) != std::string::npos || closed_; }) &&
           out_.find(text) != std::string::npos;
  }

  // Whether the text appeared on standard error within the time.
  bool waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return err_.find(text) != std::string::npos || closed_; }) &&
           err_.find(text) != std::string::npos;
  }

  void signal(int number) const { ::kill(pid_, number); }

  // The exit code (128 + signal for a child ended by a signal), or nothing
  // when it is still running after the time.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        waited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (reader_.joinable()) reader_.join();
        return exitCode_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string out() const {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::string err() const {
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  void collect(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      if (::poll(fds, 2, -1) < 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        std::lock_guard lock(mutex_);
        if (n <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        } else {
          (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        }
        changed_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool closed_ = false;
  bool waited_ = false;
  std::optional<int> exitCode_;
};

}  // namespace vaxo::testing
