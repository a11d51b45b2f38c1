#include "gui/tools/config/util/time_string.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vaxo::gui::tools::config::util {
namespace {

TEST(TimeStringTest, SplitsIntoDaysHoursMinutesAndSeconds) {
  struct Case {
    std::int64_t micros;
    const char* text;
  };
  constexpr Case kCases[] = {
      {0, ""},
      {-1, ""},
      {-5'000'000, ""},
      {std::numeric_limits<std::int64_t>::min(), ""},
      {1, "0s"},
      {999'999, "0s"},
      {1'000'000, "1s"},
      {59'999'999, "59s"},
      {60'000'000, "1m 0s"},
      {3'600'000'000, "1h 0s"},
      {86'400'000'000, "1d 0s"},
      {86'461'000'000, "1d 1m 1s"},
      {93'784'000'000, "1d 2h 3m 4s"},
      {std::numeric_limits<std::int64_t>::max(), "106751991d 4h 54s"},
  };
  for (const Case& c : kCases) {
    TimeString time(c.micros);
    EXPECT_EQ(time.getString(), c.text) << c.micros;
    EXPECT_EQ(time.getString(), c.text) << "second call, " << c.micros;
  }
}

}  // namespace
}  // namespace vaxo::gui::tools::config::util
