#include "gui/tools/config/util/time_string.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
constexpr std::int64_t kMicrosPerHour = 60 * kMicrosPerMinute;
constexpr std::int64_t kMicrosPerDay = 24 * kMicrosPerHour;

}  // namespace

TimeString::TimeString(std::int64_t micros) : totalMicros_(micros), days_(-1), hours_(-1), minutes_(-1), seconds_(-1) {
  if (micros == -1) return;
  days_ = micros / kMicrosPerDay;
  std::int64_t rest = micros - days_ * kMicrosPerDay;
  hours_ = rest / kMicrosPerHour;
  rest -= hours_ * kMicrosPerHour;
  minutes_ = rest / kMicrosPerMinute;
  rest -= minutes_ * kMicrosPerMinute;
  seconds_ = rest / kMicrosPerSecond;
}

std::string TimeString::getString() {
  if (totalMicros_ < 1) return {};
  text_.clear();
  if (days_ >= 1) text_.append(std::to_string(days_)).append("d ");
  if (hours_ >= 1) text_.append(std::to_string(hours_)).append("h ");
  if (minutes_ >= 1) text_.append(std::to_string(minutes_)).append("m ");
  text_.append(std::to_string(seconds_)).append("s");
  return text_;
}

}  // namespace vaxo::gui::tools::config::util
