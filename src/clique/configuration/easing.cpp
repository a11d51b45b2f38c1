#include "clique/configuration/easing.hpp"

#include <cmath>
#include <numbers>

#include "clique/internal/utils/hashing.hpp"

namespace vaxo::clique::configuration {

double apply(EasingFunction function, double t) {
  constexpr double pi = std::numbers::pi;
  switch (function) {
    case EasingFunction::LINEAR:
      return t;
    case EasingFunction::EASE_IN_SINE:
      return 1.0 - std::cos(t * pi / 2.0);
    case EasingFunction::EASE_OUT_SINE:
      return std::sin(t * pi / 2.0);
    case EasingFunction::EASE_IN_OUT_SINE:
      return -(std::cos(pi * t) - 1.0) / 2.0;
    case EasingFunction::EASE_IN_QUAD:
      return t * t;
    case EasingFunction::EASE_OUT_QUAD:
      return 1.0 - (1.0 - t) * (1.0 - t);
    case EasingFunction::EASE_IN_OUT_QUAD:
      return t < 0.5 ? 2.0 * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 2.0) / 2.0;
    case EasingFunction::EASE_IN_CUBIC:
      return t * t * t;
    case EasingFunction::EASE_OUT_CUBIC:
      return 1.0 - std::pow(1.0 - t, 3.0);
    case EasingFunction::EASE_IN_OUT_CUBIC:
      break;
  }
  return t < 0.5 ? 4.0 * t * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 3.0) / 2.0;
}

std::string_view name(EasingFunction function) {
  switch (function) {
    case EasingFunction::LINEAR:
      return "LINEAR";
    case EasingFunction::EASE_IN_SINE:
      return "EASE_IN_SINE";
    case EasingFunction::EASE_OUT_SINE:
      return "EASE_OUT_SINE";
    case EasingFunction::EASE_IN_OUT_SINE:
      return "EASE_IN_OUT_SINE";
    case EasingFunction::EASE_IN_QUAD:
      return "EASE_IN_QUAD";
    case EasingFunction::EASE_OUT_QUAD:
      return "EASE_OUT_QUAD";
    case EasingFunction::EASE_IN_OUT_QUAD:
      return "EASE_IN_OUT_QUAD";
    case EasingFunction::EASE_IN_CUBIC:
      return "EASE_IN_CUBIC";
    case EasingFunction::EASE_OUT_CUBIC:
      return "EASE_OUT_CUBIC";
    case EasingFunction::EASE_IN_OUT_CUBIC:
      break;
  }
  return "EASE_IN_OUT_CUBIC";
}

std::int32_t EasingConfiguration::hashCode() const {
  using internal::utils::combineHash;
  std::int32_t result = 1;
  result = combineHash(result, durationMs_);
  result = combineHash(result, frames_);
  result = combineHash(result, threshold_);
  return combineHash(result, static_cast<std::int32_t>(function_));
}

std::string EasingConfiguration::toString() const {
  std::string text = "EasingConfiguration[function=";
  text += name(function_);
  text += ", durationMs=" + std::to_string(durationMs_) + ", frames=" + std::to_string(frames_) +
          ", threshold=" + std::to_string(threshold_) + "]";
  return text;
}

}  // namespace vaxo::clique::configuration
