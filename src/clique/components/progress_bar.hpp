#pragma once
// A one-line console progress bar redrawn in place: every drawing starts
// with "\r", and only the drawing that completes the bar ends with a line
// break. It counts ticks towards a total (0 to total), builds its line from
// the configuration's format and lets the markup parser style it. A large
// tickAnimated step is drawn over several frames along the easing curve,
// blocking the caller (20 frames 25 ms apart by default).
//
//   ProgressBar bar(100);
//   bar.tick(50);   // "\r████…░░░░  50% [00:00/00:00]"
//
// The bar belongs to one thread. The clock must outlive the bar; it gives
// wall-clock milliseconds and sleeps, so tests can run on a fake one.

#include <cstdint>
#include <string>

#include "clique/components/component.hpp"
#include "clique/configuration/progress_bar_configuration.hpp"

namespace vaxo::clique::components {

class ProgressClock {
 public:
  virtual ~ProgressClock() = default;
  // Milliseconds since the epoch.
  virtual std::int64_t currentTimeMillis() const = 0;
  // Pauses the calling thread.
  virtual void sleepMillis(std::int64_t millis) const = 0;

  static const ProgressClock& system();
};

class ProgressBar : public Component {
 public:
  explicit ProgressBar(std::int32_t total,
                       configuration::ProgressBarConfiguration configuration =
                           configuration::ProgressBarConfiguration::defaults(),
                       const ProgressClock& clock = ProgressClock::system());

  // Advances by n (at least 1, else IllegalArgumentError "Tick amount cannot
  // be less than 1") and redraws. Does nothing once the bar is done.
  void tick(std::int32_t n);
  // As tick, but a step of at least the easing threshold is animated.
  void tickAnimated(std::int32_t n);

  // The current line with its styling, without "\r" or line break.
  std::string get() override;
  // "\r" and the line on standard output, a line break once done.
  void render() override;

  std::int32_t total() const { return total_; }
  std::int32_t currentTick() const { return currentTick_; }
  bool isDone() const { return isDone_; }
  std::int64_t creationTime() const { return creationTime_; }
  const configuration::ProgressBarConfiguration& configuration() const { return configuration_; }

  friend bool operator==(const ProgressBar& a, const ProgressBar& b) {
    return a.total_ == b.total_ && a.creationTime_ == b.creationTime_ && a.currentTick_ == b.currentTick_ &&
           a.isDone_ == b.isDone_ && a.configuration_ == b.configuration_;
  }
  std::int32_t hashCode() const;
  // "ProgressBar[total=100, creationTime=..., configuration=..., currentTick=0, isDone=false]"
  std::string toString() const;

 private:
  // The glyph part of the line.
  std::string barText() const;
  // Spaces on the left up to width characters.
  static std::string alignRight(const std::string& text, std::size_t width);
  // "mm:ss" of a millisecond count, minutes not capped.
  static std::string interval(std::int64_t millis);
  void easeTick(std::int32_t n, const configuration::EasingConfiguration& easing);
  // value within 0 … total; IllegalArgumentError "0 > <total>" for a negative total.
  std::int32_t clampTick(std::int64_t value) const;
  std::int32_t wholePercent() const;

  std::int32_t total_;
  std::int64_t creationTime_;
  configuration::ProgressBarConfiguration configuration_;
  std::int32_t currentTick_ = 0;
  bool isDone_ = false;
  const ProgressClock* clock_;
};

}  // namespace vaxo::clique::components
