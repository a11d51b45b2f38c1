// What the clean-up leaves of the signal handlers, and an end request taken
// by another thread while an entry is being made, in a child process each.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "temp_directory.hpp"
#include "util/interrupt_cleanup.hpp"

namespace {

using vaxo::util::InterruptCleanup;

// The status of a child that ran body and then exited 0.
int inChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

extern "C" void ownHandler(int /*signal*/) {}

// Releasing the last registration gives a signal back its default action
// only where the clean-up's handler is still the one installed: a handler
// set meanwhile stays.
TEST(InterruptCleanupHandlersTest, ReleaseKeepsAHandlerInstalledMeanwhile) {
  const vaxo::testing::TempDirectory dir;
  const int status = inChild([&] {
    InterruptCleanup cleanup = InterruptCleanup::file(dir.file("partial"));
    struct sigaction own {};
    own.sa_handler = &ownHandler;
    sigemptyset(&own.sa_mask);
    if (::sigaction(SIGUSR1, &own, nullptr) != 0) ::_exit(2);
    cleanup.release();
    struct sigaction usr1 {};
    struct sigaction term {};
    ::sigaction(SIGUSR1, nullptr, &usr1);
    ::sigaction(SIGTERM, nullptr, &term);
    if (usr1.sa_handler != &ownHandler) ::_exit(3);
    if (term.sa_handler != SIG_DFL) ::_exit(4);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An end request taken by another thread while this one makes an entry
// (within a Deferral, nothing registered before it) waits for the entry's
// registration, then removes it and ends the process by that signal.
TEST(InterruptCleanupHandlersTest, AnotherThreadsSignalWaitsForTheEntryBeingMade) {
  const vaxo::testing::TempDirectory dir;
  const std::filesystem::path partial = dir.file("partial");
  const int status = inChild([&] {
    std::atomic<bool> sent{false};
    std::thread other;
    InterruptCleanup cleanup;  // outlives the Deferral, as a made temporary's does
    {
      const InterruptCleanup::Deferral deferral;
      std::ofstream(partial) << "x";
      // The other thread does not block SIGTERM, so it is the one that takes it.
      other = std::thread([&] {
        ::kill(::getpid(), SIGTERM);
        sent = true;
        for (;;) ::pause();
      });
      while (!sent) std::this_thread::yield();
      ::usleep(20'000);  // the handler runs meanwhile, and must wait
      cleanup = InterruptCleanup::file(partial);
    }
    ::_exit(5);  // never reached: the process ends at the Deferral's end
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(partial));
}

}  // namespace
