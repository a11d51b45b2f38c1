#pragma once
// Bracket markup to styled text. "[green, bold]OK[/]" becomes ESC "[32m"
// ESC "[1m" "OK" ESC "[0m" while colour output is on and "OK" while it is
// off; getOriginalString gives the plain "OK" either way, for measuring. A
// tag names style codes separated by the delimiter; unknown names are
// dropped, a tag with no known name stays in the text as written, and a "["
// after a backslash is literal ("\[" comes out as "[").
//
// A parser is an immutable value over its configuration: share it freely,
// between threads too.

#include <cstdint>
#include <string>
#include <string_view>

#include "clique/configuration/parser_configuration.hpp"

namespace vaxo::clique::parser {

class MarkupParser {
 public:
  // A parser over ParserConfiguration::defaults().
  MarkupParser();
  explicit MarkupParser(configuration::ParserConfiguration configuration);

  // The shared parser over the default configuration.
  static const MarkupParser& defaultParser();

  // Tags replaced by escape sequences; empty or blank text comes back unchanged.
  std::string parse(std::string_view text) const;
  // The text without tags and without escape sequences; "" for blank text.
  std::string getOriginalString(std::string_view text) const;

  const configuration::ParserConfiguration& parserConfiguration() const { return parserConfiguration_; }

  friend bool operator==(const MarkupParser&, const MarkupParser&) = default;
  std::int32_t hashCode() const { return parserConfiguration_.hashCode(); }
  // "MarkupParser[parserConfiguration=ParserConfiguration[...]]"
  std::string toString() const;

 private:
  configuration::ParserConfiguration parserConfiguration_;
};

}  // namespace vaxo::clique::parser
