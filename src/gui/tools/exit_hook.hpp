#pragma once
// A task run on a thread of its own when the process is asked to end
// (SIGINT or SIGTERM): the simulator closes its socket from one, the
// gateway programs end their wait from one.
//
// A program blocks the end signals in every thread, before it starts any
// (blockEndSignals() first in main, or BlockedEndSignals around the body of
// a command that serves on its thread); the hook's thread then reads them
// synchronously from a signalfd, and no handler has to break into a blocked
// receive, which a sanitizer runtime may hold back until the receive ends.
// Where a thread still has them unblocked they arrive through a handler that
// only writes one byte into a pipe the hook's thread also watches. Either
// way the task runs on the hook's thread, outside any handler, so it may
// print, lock and close sockets; it runs at most once. A further end request after the task has
// run ends the process at once with the signal's default action, so a stuck
// shutdown can still be interrupted. One hook at a time per process (a
// second one is an IllegalStateError); the destructor stops and joins its
// thread and puts the previous handlers back. A signal that is ignored when
// the hook is made (a script's background job, nohup) stays ignored.
//
//   ExitHook hook([&] { logger.printInfo("Closing server"); server.close(); });
//   server.run();

#include <signal.h>

#include <functional>
#include <thread>

namespace vaxo::gui::tools {

class ExitHook {
 public:
  // IoError when the pipes, the signalfd or the handlers cannot be set up.
  explicit ExitHook(std::function<void()> task);
  ~ExitHook();
  ExitHook(const ExitHook&) = delete;
  ExitHook& operator=(const ExitHook&) = delete;

  // Whether the task has run (or is running).
  bool triggered() const;

  // Blocks SIGINT and SIGTERM in the calling thread and so in every thread
  // it starts later; until a hook exists an end request stays pending.
  static void blockEndSignals();

  // blockEndSignals() for a scope: the thread's previous mask comes back
  // at its end.
  class BlockedEndSignals {
   public:
    BlockedEndSignals();
    ~BlockedEndSignals();
    BlockedEndSignals(const BlockedEndSignals&) = delete;
    BlockedEndSignals& operator=(const BlockedEndSignals&) = delete;

   private:
    sigset_t previous_;
  };

 private:
  void watch();

  std::function<void()> task_;
  int readFd_ = -1;       // end requests; the handler writes the other end
  int signalFd_ = -1;     // end requests of threads that block the signals
  int wakeReadFd_ = -1;   // the destructor's request to stop watching
  int wakeWriteFd_ = -1;
  std::thread thread_;
};

}  // namespace vaxo::gui::tools
