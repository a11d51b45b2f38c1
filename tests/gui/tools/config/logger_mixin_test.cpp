#include "gui/tools/config/mixin/logger_mixin.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "captured_streams.hpp"
#include "gui/tools/config/mixin/loggable_mixin.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

using ::vaxo::testing::captured;
using ::vaxo::testing::Streams;

LoggerMixin levels(bool verbose, bool debug) {
  LoggerMixin logger;
  logger.verbose = verbose;
  logger.debug = debug;
  return logger;
}

TEST(LoggerMixinTest, EachLevelGoesToItsStreamWhenOpen) {
  struct Case {
    bool verbose;
    bool debug;
    bool allToStandardError;
    const char* out;
    const char* err;
  };
  constexpr Case kCases[] = {
      {false, false, false, "i1\ni2\ni3\n", "e1\ne2\ne3\n"},
      {true, false, false, "i1\nv1\ni2\nv2\ni3\nv3\n", "e1\ne2\ne3\n"},
      {false, true, false, "i1\nd1\ni2\nd2\ni3\nd3\n", "e1\ne2\ne3\n"},
      {true, true, false, "i1\nv1\nd1\ni2\nv2\nd2\ni3\nv3\nd3\n", "e1\ne2\ne3\n"},
      {false, false, true, "", "i1\ne1\ni2\ne2\ni3\ne3\n"},
      {true, true, true, "", "i1\nv1\nd1\ne1\ni2\nv2\nd2\ne2\ni3\nv3\nd3\ne3\n"},
  };
  for (const Case& c : kCases) {
    LoggerMixin logger = levels(c.verbose, c.debug);
    logger.allToStandardError = c.allToStandardError;
    const Streams s = captured([&] {
      // The text, deferred and format forms of every level, in call order.
      logger.printInfo("i1");
      logger.printVerbose("v1");
      logger.printDebug("d1");
      logger.printError("e1");
      logger.printInfo([] { return "i2"; });
      logger.printVerbose([] { return std::string("v2"); });
      logger.printDebug([] { return "d2"; });
      logger.printError([] { return "e2"; });
      logger.printInfo("i%d", 3);
      logger.printVerbose("v%s", 3);
      logger.printDebug("%c%d", 'd', 3);
      logger.printError("e%s", "3");
    });
    EXPECT_EQ(s.out, c.out) << c.verbose << c.debug << c.allToStandardError;
    EXPECT_EQ(s.err, c.err) << c.verbose << c.debug << c.allToStandardError;
  }
}

TEST(LoggerMixinTest, ClosedLevelsNeitherCallNorFormat) {
  const LoggerMixin logger = levels(false, false);
  int calls = 0;
  const Streams s = captured([&] {
    logger.printVerbose([&] { return std::to_string(++calls); });
    logger.printDebug([&] { return std::to_string(++calls); });
    // Would not fit: nothing is formatted, so nothing fails.
    logger.printVerbose("%d", "text");
    logger.printDebug("%s %s", 1);
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(s.out, "");
}

TEST(LoggerMixinTest, MessagesAsGiven) {
  const LoggerMixin logger = levels(true, false);
  const Streams s = captured([&] {
    logger.printError([] { return std::optional<std::string>(); });
    logger.printInfo([] { return std::optional<std::string>("present"); });
    logger.printInfo("two\nlines");
    logger.printInfo("100% as written");
    logger.printInfo("");
  });
  EXPECT_EQ(s.err, "null\n");
  EXPECT_EQ(s.out, "present\ntwo\nlines\n100% as written\n\n");
}

// Every level, in every form, shows what a message took from outside; only
// JSON handed over as data keeps its own bytes.
TEST(LoggerMixinTest, ControlCharactersOfAMessageAreShown) {
  const LoggerMixin logger = levels(true, true);
  const std::string name = "x\x1b]0;pwned\x07\x1b[31mRED\r\xc2\x9b.png";
  const std::string seen = "x\\e]0;pwned\\a\\e[31mRED\\r\\u009b.png";
  const Streams s = captured([&] {
    logger.printInfo("image " + name);
    logger.printVerbose([&] { return "image " + name; });
    logger.printDebug("image %s", name);
    logger.printError("image " + name + "\nsecond line");
    logger.printInfo(DataText{"{\"name\":\"\xc2\x9b\"}\n{}"});
    logger.printVerbose(DataText{"[\t]"});
  });
  EXPECT_EQ(s.out, "image " + seen + "\nimage " + seen + "\nimage " + seen + "\n{\"name\":\"\xc2\x9b\"}\n{}\n[\t]\n");
  EXPECT_EQ(s.err, "image " + seen + "\nsecond line\n");
}

TEST(LoggerMixinTest, FormatThatDoesNotFitPrintsNothing) {
  const LoggerMixin logger = levels(true, true);
  const Streams s = captured([&] {
    EXPECT_THROW(logger.printVerbose("%d", "text"), fmt::format_error);
    EXPECT_THROW(logger.printError("%s %s", 1), fmt::format_error);
  });
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err, "");
}

TEST(LoggerMixinTest, LinesOfSeveralThreadsStayWhole) {
  const LoggerMixin logger = levels(false, false);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  const std::string body(100, 'x');
  const Streams s = captured([&] {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) logger.printInfo("%d:%s", t, body);
      });
    }
  });
  std::size_t lines = 0;
  for (std::size_t from = 0; from < s.out.size();) {
    const std::size_t end = s.out.find('\n', from);
    ASSERT_NE(end, std::string::npos);
    const std::string line = s.out.substr(from, end - from);
    ASSERT_EQ(line.size(), 2 + body.size()) << line;
    EXPECT_EQ(line.substr(2), body);
    ++lines;
    from = end + 1;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kThreads * kLines));
}

struct Printing final : LoggableMixin {
  void declareOptions(cli::parser::Options&) override {}
  void say(std::string_view text) const { logger().printVerbose(text); }
};

TEST(LoggableMixinTest, PrintsThroughTheLevelsHandedOver) {
  Printing group;
  try {
    group.say("early");
    FAIL();
  } catch (const vaxo::util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "[Mixin] logger not initialized - call setLogger() first");
  }
  LoggerMixin first;
  LoggerMixin second;
  second.verbose = true;
  group.setLogger(first);
  group.setLogger(second);
  const Streams s = captured([&] { group.say("late"); });
  EXPECT_EQ(s.out, "late\n");
}

}  // namespace
}  // namespace vaxo::gui::tools::config::mixin
