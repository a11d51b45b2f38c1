#pragma once
// Turning found tags into styled text, and restoring escaped brackets.
// Nothing is added that the tags do not ask for: no reset at the end and none
// between tags, so attributes accumulate until a "[/]" resets them.

#include <string>
#include <string_view>
#include <vector>

#include "clique/internal/markup/tokenizer.hpp"

namespace vaxo::clique::internal::markup {

class StyleResolver {
 public:
  StyleResolver() = delete;
  // Each tag replaced by its codes' sequences (only while colour output is
  // on); text outside the tags copied unchanged. The auto-reset flag has no
  // effect (see ParserConfiguration).
  static std::string resolve(const std::vector<ParseToken>& tokens, std::string_view text, bool autoReset);
};

class MarkupPostProcessor {
 public:
  MarkupPostProcessor() = delete;
  // Every backslash followed by "[" becomes a single "[".
  static std::string postProcess(std::string_view text);
};

}  // namespace vaxo::clique::internal::markup
