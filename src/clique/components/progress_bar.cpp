#include "clique/components/progress_bar.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "clique/internal/utils/hashing.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"

namespace vaxo::clique::components {
namespace {

using internal::utils::boolText;
using internal::utils::combineHash;
using internal::utils::encodeUtf8;
using internal::utils::hashBool;

class SystemProgressClock final : public ProgressClock {
 public:
  std::int64_t currentTimeMillis() const override {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  }
  void sleepMillis(std::int64_t millis) const override {
    if (millis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(millis));
  }
};

void replaceAll(std::string& text, std::string_view token, std::string_view value) {
  for (std::size_t pos = text.find(token); pos != std::string::npos; pos = text.find(token, pos + value.size())) {
    text.replace(pos, token.size(), value);
  }
}

std::string repeated(char32_t glyph, std::int64_t count) {
  const std::string one = encodeUtf8(glyph);
  std::string out;
  for (std::int64_t i = 0; i < count; ++i) out += one;
  return out;
}

}  // namespace

const ProgressClock& ProgressClock::system() {
  static const SystemProgressClock instance;
  return instance;
}

ProgressBar::ProgressBar(std::int32_t total, configuration::ProgressBarConfiguration configuration,
                         const ProgressClock& clock)
    : total_(total),
      creationTime_(clock.currentTimeMillis()),
      configuration_(std::move(configuration)),
      clock_(&clock) {}

std::int32_t ProgressBar::clampTick(std::int64_t value) const {
  if (total_ < 0) throw vaxo::util::IllegalArgumentError("0 > " + std::to_string(total_));
  if (value < 0) return 0;
  if (value > total_) return total_;
  return static_cast<std::int32_t>(value);
}

std::int32_t ProgressBar::wholePercent() const {
  if (total_ < 1) return 0;
  return static_cast<std::int32_t>(static_cast<double>(currentTick_) / static_cast<double>(total_) * 100.0);
}

std::string ProgressBar::barText() const {
  const std::int64_t length = configuration_.length();
  const std::int64_t filled =
      total_ < 1 ? 0
                 : static_cast<std::int64_t>(static_cast<double>(currentTick_) / static_cast<double>(total_) *
                                             static_cast<double>(length));
  return repeated(configuration_.complete(), filled) +
         repeated(configuration_.incomplete(), std::max<std::int64_t>(0, length - filled));
}

std::string ProgressBar::alignRight(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

std::string ProgressBar::interval(std::int64_t millis) {
  return fmt::format("{:02}:{:02}", millis / 60000, (millis / 1000) % 60);
}

std::string ProgressBar::get() {
  const std::int32_t percent = wholePercent();
  std::string line = configuration_.format();
  for (const configuration::ProgressBarPredicate& predicate : configuration_.styles()) {
    if (predicate.accepts(percent)) {
      line = predicate.format();
      break;
    }
  }
  const std::int32_t perUnit = configuration_.ticksPerUnit();
  const std::string totalText = std::to_string(total_);
  replaceAll(line, ":bar", barText());
  replaceAll(line, ":progress", alignRight(std::to_string(currentTick_), totalText.size()));
  replaceAll(line, ":total-units", std::to_string(total_ / perUnit));
  replaceAll(line, ":total", totalText);
  replaceAll(line, ":percent", fmt::format("{:3}", percent));
  replaceAll(line, ":units", std::to_string(currentTick_ / perUnit));
  replaceAll(line, ":elapsed", interval(clock_->currentTimeMillis() - creationTime_));
  std::string remaining = "--:--";
  if (currentTick_ >= 1 && total_ >= 1) {
    const auto elapsed = static_cast<double>(clock_->currentTimeMillis() - creationTime_);
    const double fraction = static_cast<double>(currentTick_) / static_cast<double>(total_);
    remaining = interval(static_cast<std::int64_t>(elapsed / fraction - elapsed));
  }
  replaceAll(line, ":remaining", remaining);
  return configuration_.parser().parse(line);
}

void ProgressBar::render() {
  std::string text = "\r" + get();
  if (isDone_) text += '\n';
  vaxo::util::console::writeOut(text);
}

void ProgressBar::tick(std::int32_t n) {
  if (isDone_) return;
  if (n < 1) throw vaxo::util::IllegalArgumentError("Tick amount cannot be less than 1");
  currentTick_ = clampTick(static_cast<std::int64_t>(currentTick_) + n);
  if (currentTick_ >= total_) isDone_ = true;
  render();
}

void ProgressBar::tickAnimated(std::int32_t n) {
  if (isDone_) return;
  const configuration::EasingConfiguration& easing = configuration_.easingConfiguration();
  if (n < easing.threshold()) {
    tick(n);
  } else {
    easeTick(n, easing);
  }
}

void ProgressBar::easeTick(std::int32_t n, const configuration::EasingConfiguration& easing) {
  const std::int32_t start = currentTick_;
  const std::int32_t target = clampTick(static_cast<std::int64_t>(start) + n);
  const std::int32_t frames = easing.frames();
  if (frames >= 1) {
    const std::int32_t delta = target - start;
    const std::int64_t pause = easing.durationMs() / frames;
    for (std::int32_t i = 1; i <= frames; ++i) {
      const double f = configuration::apply(easing.function(), static_cast<double>(i) / static_cast<double>(frames));
      currentTick_ = clampTick(start + static_cast<std::int64_t>(f * static_cast<double>(delta)));
      render();
      clock_->sleepMillis(pause);
    }
  }
  currentTick_ = target;
  if (target >= total_ && !isDone_) {
    isDone_ = true;
    render();
  }
}

std::int32_t ProgressBar::hashCode() const {
  std::int32_t result = 1;
  result = combineHash(result, configuration_.hashCode());
  result = combineHash(result, static_cast<std::int32_t>(creationTime_ ^ (creationTime_ >> 32)));
  result = combineHash(result, total_);
  result = combineHash(result, currentTick_);
  return combineHash(result, hashBool(isDone_));
}

std::string ProgressBar::toString() const {
  return "ProgressBar[total=" + std::to_string(total_) + ", creationTime=" + std::to_string(creationTime_) +
         ", configuration=" + configuration_.toString() + ", currentTick=" + std::to_string(currentTick_) +
         ", isDone=" + std::string(boolText(isDone_)) + "]";
}

}  // namespace vaxo::clique::components
