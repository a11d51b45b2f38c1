#include "clique/configuration/progress_bar_configuration.hpp"

#include "clique/internal/utils/hashing.hpp"
#include "util/errors.hpp"

namespace vaxo::clique::configuration {

using internal::utils::combineHash;
using internal::utils::encodeUtf8;
using internal::utils::hashText;

char32_t completeGlyph(ProgressBarPreset preset) {
  switch (preset) {
    case ProgressBarPreset::BLOCKS:
      return U'\u2588';  // █
    case ProgressBarPreset::LINES:
      return U'\u2501';  // ━
    case ProgressBarPreset::BOLD:
      return U'\u25B0';  // ▰
    case ProgressBarPreset::CLASSIC:
      return U'#';
    case ProgressBarPreset::DOTS:
      break;
  }
  return U'\u25CF';  // ●
}

char32_t incompleteGlyph(ProgressBarPreset preset) {
  switch (preset) {
    case ProgressBarPreset::BLOCKS:
      return U'\u2591';  // ░
    case ProgressBarPreset::LINES:
      return U'\u2500';  // ─
    case ProgressBarPreset::BOLD:
      return U'\u25B1';  // ▱
    case ProgressBarPreset::CLASSIC:
      return U'-';
    case ProgressBarPreset::DOTS:
      break;
  }
  return U'\u25CB';  // ○
}

ProgressBarConfiguration::ProgressBarConfigurationBuilder ProgressBarConfiguration::builder() { return {}; }

const ProgressBarConfiguration& ProgressBarConfiguration::defaults() {
  static const ProgressBarConfiguration instance;
  return instance;
}

std::int32_t ProgressBarConfiguration::hashCode() const {
  std::int32_t stylesHash = 1;
  for (const ProgressBarPredicate& predicate : styles_) stylesHash = combineHash(stylesHash, hashText(predicate.format()));
  std::int32_t result = 1;
  result = combineHash(result, length_);
  result = combineHash(result, static_cast<std::int32_t>(complete_));
  result = combineHash(result, static_cast<std::int32_t>(incomplete_));
  result = combineHash(result, hashText(format_));
  result = combineHash(result, parser_.hashCode());
  result = combineHash(result, stylesHash);
  result = combineHash(result, easingConfiguration_.hashCode());
  return combineHash(result, ticksPerUnit_);
}

std::string ProgressBarConfiguration::toString() const {
  std::string styles = "[";
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    if (i > 0) styles += ", ";
    styles += "ProgressBarPredicate[format='" + styles_[i].format() + "']";
  }
  styles += ']';
  return "ProgressBarConfiguration[length=" + std::to_string(length_) + ", complete=" + encodeUtf8(complete_) +
         ", incomplete=" + encodeUtf8(incomplete_) + ", format='" + format_ + "', parser=" + parser_.toString() +
         ", styles=" + styles + ", easingConfiguration=" + easingConfiguration_.toString() +
         ", ticksPerUnit=" + std::to_string(ticksPerUnit_) + "]";
}

using Builder = ProgressBarConfiguration::ProgressBarConfigurationBuilder;

Builder& Builder::length(std::int32_t length) {
  if (length < 0) throw vaxo::util::IllegalArgumentError("Length cannot be negative");
  configuration_.length_ = length;
  return *this;
}

Builder& Builder::complete(char32_t glyph) {
  configuration_.complete_ = glyph;
  return *this;
}

Builder& Builder::incomplete(char32_t glyph) {
  configuration_.incomplete_ = glyph;
  return *this;
}

Builder& Builder::preset(ProgressBarPreset preset) {
  configuration_.complete_ = completeGlyph(preset);
  configuration_.incomplete_ = incompleteGlyph(preset);
  return *this;
}

Builder& Builder::format(std::string format) {
  configuration_.format_ = std::move(format);
  return *this;
}

Builder& Builder::parser(parser::MarkupParser parser) {
  configuration_.parser_ = std::move(parser);
  return *this;
}

Builder& Builder::style(ProgressBarPredicate predicate) {
  configuration_.styles_.push_back(std::move(predicate));
  return *this;
}

Builder& Builder::easingConfiguration(EasingConfiguration easing) {
  configuration_.easingConfiguration_ = easing;
  return *this;
}

Builder& Builder::ticksPerUnit(std::int32_t ticksPerUnit) {
  // The unit tokens divide by it.
  if (ticksPerUnit < 1) throw vaxo::util::IllegalArgumentError("Ticks per unit must be at least 1");
  configuration_.ticksPerUnit_ = ticksPerUnit;
  return *this;
}

}  // namespace vaxo::clique::configuration
