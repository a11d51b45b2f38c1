#pragma once
// The look and animation of a progress bar: bar length in glyphs, the glyphs
// of the filled and empty parts, the line's format with its tokens (":bar",
// ":progress", ":total-units", ":total", ":percent", ":units", ":elapsed",
// ":remaining"), the markup parser of the finished line, conditional formats
// by whole percentage, the easing of large steps and the divisor of the unit
// tokens. Immutable; made with the builder; defaults() is the one the system
// uses: 40 glyphs of U+2588 / U+2591, ":bar :percent% [:elapsed/:remaining]".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clique/configuration/easing.hpp"
#include "clique/parser/markup_parser.hpp"

namespace vaxo::clique::configuration {

// A format that replaces the configured one while its test accepts the
// current whole percentage (0 to 100). Predicates compare by the identity of
// their test and the text of their format.
class ProgressBarPredicate {
 public:
  ProgressBarPredicate(std::function<bool(std::int32_t)> test, std::string format)
      : test_(std::make_shared<const std::function<bool(std::int32_t)>>(std::move(test))),
        format_(std::move(format)) {}

  bool accepts(std::int32_t percent) const { return (*test_)(percent); }
  const std::string& format() const { return format_; }

  friend bool operator==(const ProgressBarPredicate&, const ProgressBarPredicate&) = default;

 private:
  std::shared_ptr<const std::function<bool(std::int32_t)>> test_;
  std::string format_;
};

// Named glyph pairs for the bar.
enum class ProgressBarPreset : std::uint8_t { BLOCKS, LINES, BOLD, CLASSIC, DOTS };
char32_t completeGlyph(ProgressBarPreset preset);
char32_t incompleteGlyph(ProgressBarPreset preset);

class ProgressBarConfiguration {
 public:
  class ProgressBarConfigurationBuilder;

  static ProgressBarConfigurationBuilder builder();
  static const ProgressBarConfiguration& defaults();

  std::int32_t length() const { return length_; }
  char32_t complete() const { return complete_; }
  char32_t incomplete() const { return incomplete_; }
  const std::string& format() const { return format_; }
  const parser::MarkupParser& parser() const { return parser_; }
  const std::vector<ProgressBarPredicate>& styles() const { return styles_; }
  const EasingConfiguration& easingConfiguration() const { return easingConfiguration_; }
  std::int32_t ticksPerUnit() const { return ticksPerUnit_; }

  friend bool operator==(const ProgressBarConfiguration&, const ProgressBarConfiguration&) = default;
  std::int32_t hashCode() const;
  // "ProgressBarConfiguration[length=40, complete=█, incomplete=░, format='...', parser=..., styles=[],
  //  easingConfiguration=..., ticksPerUnit=1]"
  std::string toString() const;

 private:
  ProgressBarConfiguration() = default;

  std::int32_t length_ = 40;
  char32_t complete_ = U'\u2588';
  char32_t incomplete_ = U'\u2591';
  std::string format_ = ":bar :percent% [:elapsed/:remaining]";
  parser::MarkupParser parser_;
  std::vector<ProgressBarPredicate> styles_;
  EasingConfiguration easingConfiguration_;
  std::int32_t ticksPerUnit_ = 1;
};

class ProgressBarConfiguration::ProgressBarConfigurationBuilder {
 public:
  // IllegalArgumentError "Length cannot be negative" below 0.
  ProgressBarConfigurationBuilder& length(std::int32_t length);
  ProgressBarConfigurationBuilder& complete(char32_t glyph);
  ProgressBarConfigurationBuilder& incomplete(char32_t glyph);
  // Both glyphs of a preset.
  ProgressBarConfigurationBuilder& preset(ProgressBarPreset preset);
  ProgressBarConfigurationBuilder& format(std::string format);
  ProgressBarConfigurationBuilder& parser(parser::MarkupParser parser);
  // Appends a conditional format; the first that accepts a percentage wins.
  ProgressBarConfigurationBuilder& style(ProgressBarPredicate predicate);
  ProgressBarConfigurationBuilder& easingConfiguration(EasingConfiguration easing);
  // IllegalArgumentError "Ticks per unit must be at least 1" below 1.
  ProgressBarConfigurationBuilder& ticksPerUnit(std::int32_t ticksPerUnit);
  ProgressBarConfiguration build() const { return configuration_; }

 private:
  ProgressBarConfiguration configuration_;
};

}  // namespace vaxo::clique::configuration
