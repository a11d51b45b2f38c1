/*
 * Checks where reports go: to their console streams while no sink is installed, and otherwise to
 * the sink installed last. The current sink is shared by the whole process, so the tests install
 * nullptr first or rely on scopes to put the previous one back. Console text is read through
 * gtest's capture functions, and what a sink receives is recorded and compared once the scopes
 * have ended. The last test runs reporting threads against a sink that is installed and removed
 * over and over.
 */
#include "util/report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vaxo::util::report {
namespace {

// Every write as it was handed over, from whichever thread.
class Recorder final : public Sink {
 public:
  void write(Stream stream, std::string_view text) override {
    // Reporting threads call this at the same time, so the vector grows under the lock. The text
    // is copied, which leaves the record independent of the caller's buffer.
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.emplace_back(stream, std::string(text));
  }
  std::vector<std::pair<Stream, std::string>> writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<Stream, std::string>> writes_;
};

using Writes = std::vector<std::pair<Stream, std::string>>;

TEST(ReportTest, WithoutASinkReportsGoToTheirConsoleStreams) {
  // install returns the sink it replaces, so nullptr here also shows that no earlier test left one
  // behind.
  ASSERT_EQ(install(nullptr), nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  out("Starting UDP server on port: 7\n");
  err("No ack received. Retry 1\n");
  err("two\nlines\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Starting UDP server on port: 7\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No ack received. Retry 1\ntwo\nlines\n");
}

// A report shows the control characters of what it carries, to the console
// and to a sink alike; its line feeds end its lines.
TEST(ReportTest, ControlCharactersAreShownOnTheWayOut) {
  const std::string_view warning = "[Warning]: image x\x1b]0;pwned\x07\x1b[31mRED.png not loaded\n";
  const std::string seen = "[Warning]: image x\\e]0;pwned\\a\\e[31mRED.png not loaded\n";
  ASSERT_EQ(install(nullptr), nullptr);
  ::testing::internal::CaptureStderr();
  err(warning);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), seen);
  Recorder sink;
  {
    const ScopedSink scope(sink);
    err(warning);
    out("del\x7f\ncsi\xc2\x9b\n");
  }
  EXPECT_EQ(sink.writes(), (Writes{{Stream::Err, seen}, {Stream::Out, "del\\x7f\ncsi\\u009b\n"}}));
}

TEST(ReportTest, AScopedSinkTakesTheReportsUntilItEndsAndRestoresTheOneBefore) {
  Recorder outer;
  Recorder inner;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  {
    const ScopedSink outerScope(outer);
    err("a\n");
    {
      const ScopedSink innerScope(inner);
      out("b\n");
      err("c\n");
    }
    out("d\n");
    // Swaps the sinks by hand inside the outer scope. The second call puts outer back before that
    // scope ends.
    EXPECT_EQ(install(&inner), &outer);
    EXPECT_EQ(install(&outer), &inner);
  }
  err("e\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "e\n");
  EXPECT_EQ(outer.writes(), (Writes{{Stream::Err, "a\n"}, {Stream::Out, "d\n"}}));
  EXPECT_EQ(inner.writes(), (Writes{{Stream::Out, "b\n"}, {Stream::Err, "c\n"}}));
  EXPECT_EQ(install(nullptr), nullptr);
}

// Reports from several threads while a sink comes and goes: each one arrives
// once, whole, either at the sink or on the console.
TEST(ReportTest, ConcurrentReportsAllArriveWholeOnceWhileSinksChange) {
  constexpr int kThreads = 6;
  constexpr int kReports = 400;
  Recorder sink;
  std::atomic<int> finished{0};
  ::testing::internal::CaptureStderr();
  {
    // The threads join when this block closes, so no report is still on its way when the capture
    // is read. The counter lives outside the block because the threads hold a reference to it.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &finished] {
        for (int i = 0; i < kReports; ++i) {
          err("report " + std::to_string(i) + " of thread " + std::to_string(t) + "\n");
        }
        ++finished;
      });
    }
    while (finished.load() < kThreads) {
      const ScopedSink scope(sink);
      std::this_thread::yield();
    }
  }
  const std::string console = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> arrived;
  for (const auto& [stream, text] : sink.writes()) {
    EXPECT_EQ(stream, Stream::Err);
    arrived.push_back(text);
  }
  // Cuts the console text after each line feed and keeps the feed, so a piece equals the report it
  // came from: "a\nb\n" gives "a\n" and "b\n".
  for (std::size_t begin = 0; begin < console.size();) {
    const std::size_t end = console.find('\n', begin);
    ASSERT_NE(end, std::string::npos) << "a torn last line";
    arrived.push_back(console.substr(begin, end + 1 - begin));
    begin = end + 1;
  }
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kReports; ++i) {
      expected.push_back("report " + std::to_string(i) + " of thread " + std::to_string(t) + "\n");
    }
  }
  // The order between threads is not fixed, so both lists are sorted. Their equality then rules
  // out a lost, doubled or torn report among the 2400.
  std::sort(arrived.begin(), arrived.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(arrived, expected);
}

}  // namespace
}  // namespace vaxo::util::report
