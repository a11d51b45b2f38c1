/*
 * Turns bracket markup into styled text, or into the plain text used for measuring. Both paths let
 * blank text leave early, then tokenize with the same delimiter and style context. Parsing hands
 * the tokens to the style resolver, while the plain form cuts the tagged spans out by their
 * offsets. Post-processing comes after the tokens have been used in either case.
 */
#include "clique/parser/markup_parser.hpp"

#include "clique/internal/markup/style_resolver.hpp"
#include "clique/internal/markup/tokenizer.hpp"
#include "clique/internal/utils/string_utils.hpp"
#include "clique/internal/utils/utf8_walk.hpp"

namespace vaxo::clique::parser {
namespace {

using internal::markup::MarkupPostProcessor;
using internal::markup::ParseResult;
using internal::markup::StyleResolver;
using internal::markup::Tokenizer;
using internal::utils::StringUtils;

bool isWhiteSpace(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return true;
  // Unicode space, line and paragraph separators, less the no-break spaces.
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x2028 || c == 0x2029 ||
         c == 0x205F || c == 0x3000;
}

// Empty or nothing but white space.
bool isBlank(std::string_view text) {
  // Steps by code point, not by byte, so that multi-byte spaces such as U+3000 are recognised. A
  // malformed byte reads as U+FFFD, which is not white space, so such text is not blank.
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = internal::utils::decodeUtf8(text, pos);
    if (!isWhiteSpace(decoded.codePoint)) return false;
    pos += decoded.length;
  }
  return true;
}

}  // namespace

MarkupParser::MarkupParser() : parserConfiguration_(configuration::ParserConfiguration::defaults()) {}

MarkupParser::MarkupParser(configuration::ParserConfiguration configuration)
    : parserConfiguration_(std::move(configuration)) {}

const MarkupParser& MarkupParser::defaultParser() {
  // Built on the first call and shared from then on; the returned reference stays valid until
  // static destruction at exit.
  static const MarkupParser instance;
  return instance;
}

std::string MarkupParser::parse(std::string_view text) const {
  if (isBlank(text)) return std::string(text);
  const ParseResult result = Tokenizer::tokenize(text, parserConfiguration_.delimiter(), false,
                                                 parserConfiguration_.styleContext());
  const std::string resolved =
      StyleResolver::resolve(result.tokens, text, parserConfiguration_.enableAutoReset());
  if (resolved.empty()) return resolved;
  return MarkupPostProcessor::postProcess(resolved);
}

std::string MarkupParser::getOriginalString(std::string_view text) const {
  if (isBlank(text)) return "";
  const ParseResult result = Tokenizer::tokenize(text, parserConfiguration_.delimiter(), false,
                                                 parserConfiguration_.styleContext());
  // Text without tags can still hold a backslash escape or ready-made escape sequences, so both
  // clean-up steps run here too.
  if (result.tokens.empty()) return StringUtils::stripAnsi(MarkupPostProcessor::postProcess(text));
  std::string plain;
  plain.reserve(text.size());
  std::size_t from = 0;
  // Copies the gaps between tags, relying on tokens that ascend, do not overlap and have an
  // inclusive end. With "[red]Hi[/]" and tokens 0 to 4 and 7 to 9, the gap is 2 bytes from
  // position 5, "Hi", and from ends at 10.
  for (const auto& token : result.tokens) {
    plain += text.substr(from, token.start - from);
    from = token.end + 1;
  }
  // When a tag closes the text, from equals its size; substr accepts that and returns an empty
  // view.
  plain += text.substr(from);
  // Runs after the cutting, since token offsets refer to the text as given and dropping a
  // backslash earlier would shift them.
  if (!plain.empty()) plain = MarkupPostProcessor::postProcess(plain);
  return StringUtils::stripAnsi(plain);
}

std::string MarkupParser::toString() const {
  return "MarkupParser[parserConfiguration=" + parserConfiguration_.toString() + "]";
}

}  // namespace vaxo::clique::parser
