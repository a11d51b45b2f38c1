#include "gui/tools/exit_hook.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "util/errors.hpp"

namespace vaxo::gui::tools {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 200 && !flag; ++i) std::this_thread::sleep_for(5ms);
  return flag;
}

class ExitHookTest : public ::testing::TestWithParam<int> {};

TEST_P(ExitHookTest, AnEndRequestRunsTheTaskOnItsOwnThread) {
  std::atomic<bool> ran{false};
  std::thread::id taskThread;
  {
    ExitHook hook([&] {
      taskThread = std::this_thread::get_id();
      ran = true;
    });
    EXPECT_FALSE(hook.triggered());
    ASSERT_EQ(raise(GetParam()), 0);
    ASSERT_TRUE(waitFor(ran));
    EXPECT_TRUE(hook.triggered());
  }
  EXPECT_NE(taskThread, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitHookTest, ::testing::Values(SIGINT, SIGTERM));

TEST(ExitHookOnceTest, OneHookAtATimeAndTheOldHandlersComeBack) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    ExitHook hook([] {});
    EXPECT_THROW(ExitHook([] {}), vaxo::util::IllegalStateError);
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // A new hook may follow the old one.
  std::atomic<bool> ran{false};
  ExitHook again([&] { ran = true; });
  raise(SIGTERM);
  EXPECT_TRUE(waitFor(ran));
}

// A script's background job starts with SIGINT ignored: Ctrl-C at the
// terminal must not end it, SIGTERM still does.
TEST(ExitHookIgnoredTest, ASignalIgnoredWhenTheHookCameStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  sigaction(SIGINT, &ignore, &before);
  {
    std::atomic<bool> ran{false};
    ExitHook hook([&] { ran = true; });
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    {
      const ExitHook::BlockedEndSignals blocked;  // as a serving thread has them
      raise(SIGINT);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(hook.triggered());
    raise(SIGTERM);
    EXPECT_TRUE(waitFor(ran));
  }
  struct sigaction after {};
  sigaction(SIGINT, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST(ExitHookDeathTest, ASecondRequestAfterTheTaskEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> ran{false};
        ExitHook hook([&] { ran = true; });
        raise(SIGINT);
        waitFor(ran);
        raise(SIGINT);
        std::this_thread::sleep_for(2s);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(ExitHookFailureTest, ATaskThatFailsIsReportedAndTheHookEnds) {
  ExitHook hook([] { throw vaxo::util::IoError("close failed"); });
  raise(SIGINT);
  for (int i = 0; i < 200 && !hook.triggered(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(hook.triggered());
}

}  // namespace
}  // namespace vaxo::gui::tools
