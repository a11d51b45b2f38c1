#pragma once
// A user's glob-style filter, such as a module family on the command line:
// "*" stands for any run of characters (also none), "?" for exactly one, and
// every other character, "+" included, for itself. Matching is whole-text,
// case-sensitive and by Unicode code point (a byte that is not part of valid
// UTF-8 counts as one character of its own); "*" and "?" never match a line
// break (\n, \r, U+0085, U+2028, U+2029).
//
// Matching takes time proportional to pattern length times text length and
// never fails, whatever the user typed. A compiled pattern is immutable and
// may be shared between threads.
//
//   WildcardPattern::compile("X-??").matches("X-01")  // true

#include <string>
#include <string_view>
#include <vector>

namespace vaxo::util {

class WildcardPattern {
 public:
  static WildcardPattern compile(std::string_view wildcard);
  // NullArgumentError for a null wildcard.
  static WildcardPattern compile(const char* wildcard);

  // The same filter written as an anchored regular expression, for
  // messages: "^X-..$", "^a\.b$", "^ab\+c$".
  static std::string wildcardToRegexPattern(std::string_view wildcard);
  static std::string wildcardToRegexPattern(const char* wildcard);

  // True when the whole text matches.
  bool matches(std::string_view text) const;
  // The regular-expression text of this pattern.
  const std::string& pattern() const { return pattern_; }

 private:
  enum class Kind : char { Literal, AnyOne, AnyRun };
  struct Element {
    Kind kind;
    char32_t codePoint;  // for Literal
  };

  WildcardPattern(std::vector<Element> elements, std::string pattern)
      : elements_(std::move(elements)), pattern_(std::move(pattern)) {}

  std::vector<Element> elements_;  // consecutive "*" folded into one AnyRun
  std::string pattern_;
};

}  // namespace vaxo::util
