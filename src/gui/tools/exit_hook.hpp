#pragma once
// A task run on a thread of its own when the process is asked to end
// (SIGINT or SIGTERM): the simulator closes its socket from one, the
// gateway programs end their wait from one.
//
// The signal handler only writes one byte into a pipe; the hook's thread
// reads it and runs the task there, outside the handler, so the task may
// print, lock and close sockets. The task runs at most once. A further end
// request after the task has run ends the process at once with the
// signal's default action, so a stuck shutdown can still be interrupted.
// Before the hook is made, or after it is gone, the signals keep their
// previous handling. One hook at a time per process (a second one is an
// IllegalStateError); the destructor stops and joins its thread and puts
// the previous handlers back.
//
//   ExitHook hook([&] { logger.printInfo("Closing server"); server.close(); });
//   server.run();

#include <functional>
#include <thread>

namespace vaxo::gui::tools {

class ExitHook {
 public:
  // IoError when the pipe or the handlers cannot be set up.
  explicit ExitHook(std::function<void()> task);
  ~ExitHook();
  ExitHook(const ExitHook&) = delete;
  ExitHook& operator=(const ExitHook&) = delete;

  // Whether the task has run (or is running).
  bool triggered() const;

 private:
  void watch();

  std::function<void()> task_;
  int readFd_ = -1;       // end requests; the handler writes the other end
  int wakeReadFd_ = -1;   // the destructor's request to stop watching
  int wakeWriteFd_ = -1;
  std::thread thread_;
};

}  // namespace vaxo::gui::tools
