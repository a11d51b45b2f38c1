#pragma once
// Finding the tags of bracket markup. A tag is the text between the most
// recent counted "[" and the first "]" after it, and only while exactly one
// bracket is open; a "[" right after ESC or a backslash does not count.
// Nested brackets make no tag at all, and an unclosed "[" keeps later tags
// from being recognised until enough "]" close it. A candidate becomes a tag
// only when at least one of its names is a known style.
//
// Positions are byte indexes into UTF-8 text: every syntax character is
// ASCII, so they cut the text where a character-indexed reader would.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "clique/configuration/style_context.hpp"
#include "clique/spi/ansi_code.hpp"

namespace vaxo::clique::internal::markup {

// One recognised tag: the positions of its brackets and its codes in the
// order the tag names them (duplicates kept, never empty).
struct ParseToken {
  std::size_t start;
  std::size_t end;
  std::vector<spi::AnsiCode> styles;
};

// The tags of a text in text order.
struct ParseResult {
  std::vector<ParseToken> tokens;
};

// Looks a style name up: the local context first, then the foreground,
// background and attribute names of the built-in markup.
class PredefinedStyleContext {
 public:
  PredefinedStyleContext() = delete;
  static std::optional<spi::AnsiCode> get(std::string_view name, const configuration::StyleContext& context);
};

class Tokenizer {
 public:
  Tokenizer() = delete;

  static ParseResult tokenize(std::string_view text, std::string_view delimiter, bool strict,
                              const configuration::StyleContext& context);

  // The codes named by one candidate, brackets included: split at the
  // delimiter, each name lower-cased and trimmed of characters up to U+0020,
  // unknown or empty names skipped.
  static std::vector<spi::AnsiCode> getValidStyles(std::string_view candidate, std::string_view delimiter,
                                                   const configuration::StyleContext& context, bool strict);
};

}  // namespace vaxo::clique::internal::markup
