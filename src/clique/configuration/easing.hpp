#pragma once
// How the progress bar animates a large step: which easing curve turns the
// fraction t of the step's time (0 to 1) into the fraction of the step shown,
// over how many frames and milliseconds, and from which tick amount on a
// step is animated at all. EASE_OUT_QUAD, 1 − (1 − t)², is the system's
// curve; the others are the standard curves of their names.

#include <cstdint>
#include <string>
#include <string_view>

namespace vaxo::clique::configuration {

enum class EasingFunction : std::uint8_t {
  LINEAR,
  EASE_IN_SINE,
  EASE_OUT_SINE,
  EASE_IN_OUT_SINE,
  EASE_IN_QUAD,
  EASE_OUT_QUAD,
  EASE_IN_OUT_QUAD,
  EASE_IN_CUBIC,
  EASE_OUT_CUBIC,
  EASE_IN_OUT_CUBIC,
};

// The curve at t, in double precision; 0 at t = 0 and 1 at t = 1.
double apply(EasingFunction function, double t);
std::string_view name(EasingFunction function);

class EasingConfiguration {
 public:
  EasingConfiguration() = default;
  EasingConfiguration(EasingFunction function, std::int32_t durationMs, std::int32_t frames, std::int32_t threshold)
      : function_(function), durationMs_(durationMs), frames_(frames), threshold_(threshold) {}

  EasingFunction function() const { return function_; }
  // Duration of one animated step.
  std::int32_t durationMs() const { return durationMs_; }
  // Frames drawn per animated step; below 1 the bar jumps to the target.
  std::int32_t frames() const { return frames_; }
  // Smallest tick amount that is animated.
  std::int32_t threshold() const { return threshold_; }

  friend bool operator==(const EasingConfiguration&, const EasingConfiguration&) = default;
  std::int32_t hashCode() const;
  // "EasingConfiguration[function=EASE_OUT_QUAD, durationMs=500, frames=20, threshold=5]"
  std::string toString() const;

 private:
  EasingFunction function_ = EasingFunction::EASE_OUT_QUAD;
  std::int32_t durationMs_ = 500;
  std::int32_t frames_ = 20;
  std::int32_t threshold_ = 5;
};

}  // namespace vaxo::clique::configuration
