// The removal of a run's unfinished files on an end signal, in a child
// process each: every end signal removes what is registered and ends the
// process by that signal; a signal ignored at start stays ignored and
// removes nothing; a released registration removes nothing; a fault signal
// is left to its default.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>

#include "temp_directory.hpp"
#include "util/interrupt_cleanup.hpp"

namespace {

using vaxo::util::InterruptCleanup;

// The status of a child that ran body and then exited 0.
int inChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // SIGQUIT, SIGXCPU and SIGXFSZ and the faults would dump a core.
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

class InterruptCleanupTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptCleanupTest, AHandledSignalRemovesTheFilesAndEndsTheProcessByIt) {
  const int signal = GetParam();
  const vaxo::testing::TempDirectory dir;
  std::ofstream(dir.file("partial")) << "x";
  std::ofstream(dir.file("kept")) << "x";
  std::filesystem::create_directory(dir.file("pool"));
  for (const char* name : {"pool/vaxo~0.tmp", "pool/vaxo~1.tmp"}) std::ofstream(dir.file(name)) << "x";
  const int status = inChild([&] {
    static std::atomic<std::int32_t> files{2};
    InterruptCleanup released = InterruptCleanup::file(dir.file("kept"));
    released.release();
    const InterruptCleanup file = InterruptCleanup::file(dir.file("partial"));
    const InterruptCleanup folder = InterruptCleanup::folder(dir.file("pool"), files, "vaxo~", ".tmp");
    ::raise(signal);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_FALSE(std::filesystem::exists(dir.file("partial")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("pool")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("kept")));
}

TEST_P(InterruptCleanupTest, ASignalIgnoredAtStartStaysIgnored) {
  const int signal = GetParam();
  const vaxo::testing::TempDirectory dir;
  std::ofstream(dir.file("partial")) << "x";
  const int status = inChild([&] {
    ::signal(signal, SIG_IGN);
    const InterruptCleanup file = InterruptCleanup::file(dir.file("partial"));
    ::raise(signal);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_TRUE(std::filesystem::exists(dir.file("partial")));
}

TEST_P(InterruptCleanupTest, WithNothingRegisteredTheDefaultActionIsBack) {
  const int signal = GetParam();
  const vaxo::testing::TempDirectory dir;
  std::ofstream(dir.file("committed")) << "x";
  const int status = inChild([&] {
    { const InterruptCleanup file = InterruptCleanup::file(dir.file("committed")); }
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    if (current.sa_handler != SIG_DFL) ::_exit(3);
    ::raise(signal);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_TRUE(std::filesystem::exists(dir.file("committed")));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptCleanupTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                                           SIGXFSZ, SIGVTALRM, SIGPROF));

class FaultSignalTest : public ::testing::TestWithParam<int> {};

// A fault means the process can't be trusted to remove anything: its file
// stays for the next run's clean-up.
TEST_P(FaultSignalTest, IsLeftToItsDefault) {
  const int signal = GetParam();
  const vaxo::testing::TempDirectory dir;
  std::ofstream(dir.file("partial")) << "x";
  const int status = inChild([&] {
    const InterruptCleanup file = InterruptCleanup::file(dir.file("partial"));
    ::raise(signal);
  });
  // Ended by the signal, or by a sanitizer's report of it.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::filesystem::exists(dir.file("partial")));
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultSignalTest,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS));

}  // namespace
