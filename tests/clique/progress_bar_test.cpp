/*
 * Drives ProgressBar with a fake clock and compares the exact bytes it writes to standard output.
 * A test moves the clock by hand or lets tickAnimated move it by sleeping, so elapsed and
 * remaining times come out the same on every run. Drawn output starts with a carriage return,
 * which the helpers use to cut an animation into frames, while get() returns the current line
 * without it. Several tests wrap a tick in drawn() merely to keep its output off the console.
 */
#include "clique/components/progress_bar.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "color_mode.hpp"
#include "util/errors.hpp"

namespace vaxo::clique::components {
namespace {

using clique::testing::ifColor;
using configuration::ProgressBarConfiguration;

// Time stands still unless a test moves it; sleeping moves it.
class FakeClock final : public ProgressClock {
 public:
  std::int64_t currentTimeMillis() const override { return now; }
  void sleepMillis(std::int64_t millis) const override {
    sleeps.push_back(millis);
    now += millis;
  }

  // Mutable because the clock's methods are const yet sleeping has to advance the time and record
  // the call. The starting value also appears as creationTime in the toString test.
  mutable std::int64_t now = 1'700'000'000'000;
  mutable std::vector<std::int64_t> sleeps;
};

// The block glyphs take several bytes in UTF-8, so the string constructor that repeats a single
// char cannot build these bars.
std::string repeat(std::string_view glyph, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += glyph;
  return out;
}

const std::string kFull = "\u2588";
const std::string kEmpty = "\u2591";

// What the bar writes to standard output while action runs.
template <class Action>
std::string drawn(Action action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

ProgressBarConfiguration withFormat(std::string format) {
  return ProgressBarConfiguration::builder().format(std::move(format)).build();
}

// The frames of an output, split at the carriage returns.
std::vector<std::string> frames(const std::string& output) {
  // Text before the first carriage return is dropped, and a newline stays with its frame:
  // "\r9\r10\n" gives "9" and "10\n".
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = output.find('\r', pos)) != std::string::npos) {
    const std::size_t next = output.find('\r', pos + 1);
    out.push_back(output.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
    pos = pos + 1;
  }
  return out;
}

// Remaining time is elapsed time scaled by work left over work done, cut to whole seconds. At 75%
// after 10 s that is 10 * 25 / 75 = 3.33, shown as 00:03. Before the first tick there is no rate
// to scale, so the bar shows --:--.
TEST(ProgressBarTest, DefaultLines) {
  FakeClock clock;
  ProgressBar bar(100, ProgressBarConfiguration::defaults(), clock);
  EXPECT_EQ(drawn([&] { bar.render(); }), "\r" + repeat(kEmpty, 40) + "   0% [00:00/--:--]");
  clock.now += 999;
  EXPECT_EQ(drawn([&] { bar.tick(50); }), "\r" + repeat(kFull, 20) + repeat(kEmpty, 20) + "  50% [00:00/00:00]");
  clock.now += 9001;  // 10 s for half the work
  EXPECT_EQ(bar.get(), repeat(kFull, 20) + repeat(kEmpty, 20) + "  50% [00:10/00:10]");
  drawn([&] { bar.tick(25); });
  EXPECT_EQ(bar.get(), repeat(kFull, 30) + repeat(kEmpty, 10) + "  75% [00:10/00:03]");
  // Brings the elapsed time to 125 min 7 s, taking off the 10 s already passed. A third of 7507 s
  // is 2502 s, or 41:42. Minutes run past 59 because there is no hour field.
  clock.now += 125 * 60000 + 7000 - 10000;
  EXPECT_EQ(bar.get().substr(bar.get().find('[')), "[125:07/41:42]");
}

TEST(ProgressBarTest, PercentageAndBarAreTruncatedFromDoubles) {
  struct PercentCase {
    std::int32_t ticks;
    const char* percent;
    int filled;
  };
  // The fraction is a double and is truncated, not rounded: 0.29 * 100 comes to just under 29 and
  // prints 28, and 0.29 * 40 = 11.6 fills 11 cells. Integer arithmetic or rounding would change
  // these rows.
  const PercentCase cases[] = {{29, " 28", 11}, {57, " 56", 22}, {58, " 57", 23}, {100, "100", 40}, {1, "  1", 0}};
  FakeClock clock;
  for (const PercentCase& c : cases) {
    ProgressBar bar(100, withFormat(":percent|:bar"), clock);
    drawn([&] { bar.tick(c.ticks); });
    EXPECT_EQ(bar.get(), std::string(c.percent) + "|" + repeat(kFull, c.filled) + repeat(kEmpty, 40 - c.filled))
        << c.ticks;
  }
}

// :percent is padded to three characters and :progress to the width of the total, so 5 of 100
// prints as "  5". Units are whole divisions by ticksPerUnit, without padding: 250 / 100 gives 2.
TEST(ProgressBarTest, CountTokens) {
  FakeClock clock;
  ProgressBar seven(7, withFormat("[:progress/:total] :percent"), clock);
  drawn([&] { seven.tick(4); });
  EXPECT_EQ(seven.get(), "[4/7]  57");
  drawn([&] { seven.tick(1); });
  EXPECT_EQ(seven.get(), "[5/7]  71");
  ProgressBar hundred(100, withFormat(":progress"), clock);
  drawn([&] { hundred.tick(5); });
  EXPECT_EQ(hundred.get(), "  5");
  ProgressBar units(1000, ProgressBarConfiguration::builder().format(":units/:total-units MB").ticksPerUnit(100).build(),
                    clock);
  drawn([&] { units.tick(250); });
  EXPECT_EQ(units.get(), "2/10 MB");
  EXPECT_THROW(ProgressBarConfiguration::builder().ticksPerUnit(0), vaxo::util::IllegalArgumentError);
}

TEST(ProgressBarTest, CompletionEndsTheLineOnce) {
  FakeClock clock;
  ProgressBar bar(100, withFormat(":progress"), clock);
  // The tick count is capped at the total, so 150 lands on 100, and completion adds the newline
  // that ends the line.
  EXPECT_EQ(drawn([&] { bar.tick(150); }), "\r100\n");
  EXPECT_EQ(bar.currentTick(), 100);
  EXPECT_TRUE(bar.isDone());
  // Once the bar is done, ticks return before their argument is checked: tick(0) neither throws
  // nor draws here, though it throws on an unfinished bar. An explicit render still draws, newline
  // included.
  EXPECT_EQ(drawn([&] {
              bar.tick(5);
              bar.tick(0);
              bar.tickAnimated(50);
            }),
            "");
  EXPECT_EQ(drawn([&] { bar.render(); }), "\r100\n");
}

TEST(ProgressBarTest, BadTicks) {
  FakeClock clock;
  ProgressBar bar(100, ProgressBarConfiguration::defaults(), clock);
  try {
    bar.tick(0);
    ADD_FAILURE();
  } catch (const vaxo::util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Tick amount cannot be less than 1");
  }
  EXPECT_THROW(bar.tickAnimated(-3), vaxo::util::IllegalArgumentError);
  EXPECT_EQ(bar.currentTick(), 0);
  // A negative total is accepted by the constructor and rejected at the first tick, which must
  // leave the count at 0.
  ProgressBar negative(-5, ProgressBarConfiguration::defaults(), clock);
  try {
    negative.tick(1);
    ADD_FAILURE();
  } catch (const vaxo::util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "0 > -5");
  }
  EXPECT_THROW(negative.tickAnimated(10), vaxo::util::IllegalArgumentError);
  EXPECT_EQ(negative.currentTick(), 0);
}

// The tick is capped at the total of 0, which already means done. The percentage must come out as
// 0 instead of a division by zero, and no remaining time is estimated.
TEST(ProgressBarTest, ZeroTotalIsDoneAtTheFirstTick) {
  FakeClock clock;
  ProgressBar bar(0, ProgressBarConfiguration::defaults(), clock);
  EXPECT_EQ(drawn([&] { bar.tick(1); }), "\r" + repeat(kEmpty, 40) + "   0% [00:00/--:--]\n");
  EXPECT_TRUE(bar.isDone());
}

TEST(ProgressBarTest, AnimatedSteps) {
  FakeClock clock;
  ProgressBar small(100, withFormat(":progress"), clock);
  // A step of 4 is under the default threshold of 5, so it is drawn once, without frames or
  // sleeps.
  EXPECT_EQ(drawn([&] { small.tickAnimated(4); }), "\r  4");
  EXPECT_TRUE(clock.sleeps.empty());

  ProgressBar bar(100, withFormat(":units"), clock);
  // The default curve is 1 - (1 - t)^2 over 20 frames, truncated to whole ticks: frame 5 has t =
  // 0.25, so 10 * 0.4375 = 4.375 shows 4. The 500 ms are split into 20 sleeps of 25 ms.
  const std::vector<std::string> expected = {"0", "1", "2", "3", "4", "5", "5", "6", "6", "7",
                                             "7", "8", "8", "9", "9", "9", "9", "9", "9", "10"};
  EXPECT_EQ(frames(drawn([&] { bar.tickAnimated(10); })), expected);
  EXPECT_EQ(clock.sleeps, std::vector<std::int64_t>(20, 25));
  EXPECT_EQ(bar.currentTick(), 10);

  ProgressBar whole(100, withFormat(":units"), clock);
  const std::vector<std::string> drawings = frames(drawn([&] { whole.tickAnimated(100); }));
  // Twenty frames and one closing drawing that carries the newline. The step that stopped at 10 of
  // 100 above had no such extra drawing.
  ASSERT_EQ(drawings.size(), 21U);
  EXPECT_EQ(drawings[19], "100");
  EXPECT_EQ(drawings[20], "100\n");
  EXPECT_TRUE(whole.isDone());

  // With zero frames the count moves straight to its target and nothing is drawn, unless the step
  // completes the bar: then the final line still appears.
  const auto noFrames = ProgressBarConfiguration::builder()
                            .format(":units")
                            .easingConfiguration({configuration::EasingFunction::LINEAR, 500, 0, 5})
                            .build();
  ProgressBar jump(100, noFrames, clock);
  EXPECT_EQ(drawn([&] { jump.tickAnimated(50); }), "");
  EXPECT_EQ(jump.currentTick(), 50);
  EXPECT_EQ(drawn([&] { jump.tickAnimated(50); }), "\r100\n");
}

TEST(ProgressBarTest, MarkupAndConditionalFormats) {
  FakeClock clock;
  ProgressBar plain(10, withFormat("[bold]Working[/] [x]"), clock);
  EXPECT_EQ(plain.get(), ifColor("\x1b[1m") + "Working" + ifColor("\x1b[0m") + " [x]");
  // Conditional formats are tried in the order they were added, and the first match wins. At 90%
  // both conditions hold, so the stricter one has to come first; below 50% the plain format
  // applies.
  const auto config = ProgressBarConfiguration::builder()
                          .format("low :percent")
                          .style({[](std::int32_t p) { return p >= 90; }, "almost"})
                          .style({[](std::int32_t p) { return p >= 50; }, "high :percent"})
                          .build();
  ProgressBar bar(10, config, clock);
  EXPECT_EQ(bar.get(), "low   0");
  drawn([&] { bar.tick(5); });
  EXPECT_EQ(bar.get(), "high  50");
  drawn([&] { bar.tick(4); });
  EXPECT_EQ(bar.get(), "almost");
}

TEST(ProgressBarTest, EasingCurvesRunFromZeroToOne) {
  using configuration::EasingFunction;
  // The bound is the last curve covered, so a curve declared after EASE_IN_OUT_CUBIC needs it
  // moved.
  for (int i = 0; i <= static_cast<int>(EasingFunction::EASE_IN_OUT_CUBIC); ++i) {
    const auto function = static_cast<EasingFunction>(i);
    EXPECT_NEAR(configuration::apply(function, 0.0), 0.0, 1e-12) << configuration::name(function);
    EXPECT_NEAR(configuration::apply(function, 1.0), 1.0, 1e-12) << configuration::name(function);
  }
  // 1 - 0.75^2 = 0.4375 is exact in binary, which allows comparing without a tolerance.
  EXPECT_EQ(configuration::apply(EasingFunction::EASE_OUT_QUAD, 0.25), 0.4375);
}

TEST(ProgressBarTest, ValueSemantics) {
  FakeClock clock;
  const ProgressBar a(100, ProgressBarConfiguration::defaults(), clock);
  ProgressBar b(100, ProgressBarConfiguration::builder().build(), clock);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  // Progress is part of the value: one tick makes otherwise equal bars differ.
  drawn([&] { b.tick(1); });
  EXPECT_FALSE(a == b);
  EXPECT_EQ(configuration::EasingConfiguration().toString(),
            "EasingConfiguration[function=EASE_OUT_QUAD, durationMs=500, frames=20, threshold=5]");
  EXPECT_EQ(a.toString(),
            "ProgressBar[total=100, creationTime=1700000000000, configuration=ProgressBarConfiguration[length=40, "
            "complete=\u2588, incomplete=\u2591, format=':bar :percent% [:elapsed/:remaining]', "
            "parser=MarkupParser[parserConfiguration=ParserConfiguration[delimiter=',', enableStrictParsing=false, "
            "enableAutoReset=false]], styles=[], easingConfiguration=EasingConfiguration[function=EASE_OUT_QUAD, "
            "durationMs=500, frames=20, threshold=5], ticksPerUnit=1], currentTick=0, isDone=false]");
}

}  // namespace
}  // namespace vaxo::clique::components
